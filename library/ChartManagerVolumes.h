#pragma once
// File-system questions of adding an exchange set: finding a folder's catalogue whatever the
// letter case of its name (exchange sets name it "CATALOG.031", the library writes
// "Catalog.031", and this file system tells them apart), recognising an exchange set on
// a DOD_ROOT volume (a chart CD or USB stick named DOD_ROOT), which must be copied before use,
// and where the catalogue of loose cells goes when their folder takes no file.

#include "platform/SaveReports.h"

#include <QString>

#include <optional>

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

    // Why no file can be saved at `path` (a new file beside it is made and taken away again, as
    // a save makes one); none when one can.
    static std::optional<SaveFailure> cannotWrite(const QString& path);

    // The link in a kept catalogue's folder through which its FILE entries reach the cells.
    static constexpr const char* kCellsLink = "cells";
    // Where the library keeps the catalogue of loose cells whose folder takes no file (a
    // write-protected stick, a disc, another user's folder): a folder of its own under the data
    // folder, "<library>/Catalogues/<name>-<key>", keyed by the cells' folder's absolute path,
    // which holds "CATALOG.031" and the link `kCellsLink` to the cells' folder.
    static QString keptCatalogueFolder(const QString& cellFolder);
    // Whether the set or folder listed at `path` is there to be read: its path exists, and for a
    // kept catalogue, the cells' folder its link leads to holds at least one of the cells the
    // catalogue lists (an unplugged stick, a disc taken out, an unmounted medium whose mount
    // point is left empty: not present).
    static bool isPresent(const QString& path);
    // Makes that folder with its link to `cellFolder` (a link to another folder is replaced).
    // False with the reason when it cannot.
    static bool prepareKeptCatalogueFolder(const QString& cellFolder, SaveFailure* failure);
};

} // namespace marlix
