#pragma once
// Shows a file or folder in the desktop's file manager: the freedesktop FileManager1 service's
// ShowItems on the given bus selects it in a file-manager window; without a bus, or when the
// service does not answer, the folder that holds it is opened with the desktop's default
// application instead. The call does not wait for the file manager. Main thread only.

#include <QDBusConnection>
#include <QString>

namespace marlix {

class ChartManagerReveal {
public:
    ChartManagerReveal() = delete;

    // False when nothing exists at the path (nothing is shown).
    static bool reveal(const QString& path, const QDBusConnection& bus);
    // The folder opened when the file manager cannot select the item: the folder itself, or
    // the folder that holds a file.
    static QString folderToOpen(const QString& path);
};

} // namespace marlix
