#pragma once
// File-system questions of adding an exchange set: finding a folder's catalogue whatever the
// letter case of its name (exchange sets name it "CATALOG.031", the library writes
// "Catalog.031", and this file system tells them apart), and recognising an exchange set on
// a DOD_ROOT volume (a chart CD or USB stick named DOD_ROOT), which must be copied before use.

#include <QString>

namespace marlix {

class ChartManagerVolumes {
public:
    // The folder's file whose name is "catalog.031" without regard to case; empty when none.
    // With several, "CATALOG.031", then "Catalog.031", then the first by name.
    static QString catalogInFolder(const QString& folder);

    // The path lies on a volume labelled DOD_ROOT (letter case ignored), or under a mount
    // point or a "/Volumes" folder of that name.
    static bool isOnDodRootVolume(const QString& path);
    // The same from the facts of the mount that holds the path: its root and its label.
    static bool isDodRoot(const QString& path, const QString& mountRoot, const QString& label);
};

} // namespace marlix
