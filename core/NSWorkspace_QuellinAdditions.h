#pragma once
// What the system says about the volume that holds a path: its file-system type, its mount
// point and, for a volume mounted from a disk image, the image file. This system mounts no
// disk images for applications, so the image key is never present and the installer offer
// is never made.

#include <QString>
#include <QVariantMap>

#include <optional>

namespace marlix {

class NSWorkspace_QuellinAdditions {
public:
    NSWorkspace_QuellinAdditions() = delete;

    static const QString fsTypeNameKey;        // "NSWorkspace_Quellinfstypename"
    static const QString mountOnNameKey;       // "NSWorkspace_Quellinmntonname"
    static const QString imageFilePathKey;     // "NSWorkspace_Quellinimagefilepath"
    static const QString connectionTypeKey;    // "NSWorkspace_Quellinconnectiontype"
    static const QString partitionSchemeKey;   // "NSWorkspace_Quellinpartitionscheme"
    static const QString deviceInfoKey;        // "NSWorkspace_Quellindeviceinfo"

    // The properties of the volume holding `path`; nothing when it cannot be examined.
    static std::optional<QVariantMap> propertiesForPath(const QString& path);

    // Merges `text` into `accumulated` ("; " between parts, no part twice ignoring case).
    static QString join(const QString& accumulated, const QString& text);
};

} // namespace marlix
