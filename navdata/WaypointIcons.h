#pragma once
// The waypoint icon table. A waypoint stores its icon as an index into this table (in the
// waypoints file too), so the order of the entries is part of the file format: entries are
// only ever appended. Each entry names its image file (in the resources folder "waypoints",
// drawn by tools/waypoint-icons) and the string-table key of its label. An icon's name is its
// file name without the extension ("TIDESTATION"); the GPX and KML readers find icons by it.

#include <QString>

class QImage;

#include <array>
#include <cstddef>

namespace marlix {

struct WaypointIconEntry {
    int index;
    const char* fileName;
    const char* labelKey;
};

class WaypointIcons {
public:
    WaypointIcons() = delete;

    static constexpr std::size_t kCount = 70;
    // Entry 0 is the empty symbol ("no icon").
    static const std::array<WaypointIconEntry, kCount>& entries();

    // The resources folder that holds the image files.
    static QString subdirectory() { return QStringLiteral("waypoints"); }
    // The file name without its extension.
    static QString imageName(const char* fileName);
    // The group folder image of the groups table, in the same folder.
    static QString folderFileName() { return QStringLiteral("folder.tif"); }
    // That image at `side` x `side` points; null when the resource is missing.
    static QImage folderImage(int side);
};

} // namespace marlix
