#pragma once
// An older helper of the chart account for its folders and files (Paths::chartsFolderPath and
// dodFolderPath, see Derovoz::makeFolders for the start-up's own). Nothing in the program
// makes one. What fails is said on standard output; nothing is returned.

#include <QString>
#include <QUrl>

namespace marlix {

class FinderHelper {
public:
    FinderHelper() = default;

    // Makes the folder with its missing parents; when that fails prints
    // "Cannot create folder at <file URL> | with error <why>".
    void createFolderAtPath(const QString& path);
    // Makes an empty file at `path` (an existing file there is emptied, whole or not at all).
    void createEmptyFileAtPath(const QString& path);
    // Makes the chart folder, then the DOD folder, unless anything (a folder or not) exists
    // at the chart folder's path.
    void checkAppDirectory();
    // Makes the chart folder, then the DOD folder, whether they exist or not.
    void initAppDirectory();
    // Prints the creation (birth) time of the file at `url` as "MM/dd/yy" in the local time
    // zone; nothing when it cannot be read or the file system keeps none.
    void checkCreatedDateWithFile(const QUrl& url);
};

} // namespace marlix
