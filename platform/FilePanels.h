#pragma once
// The plain modal file panels the windows offer by default; tests answer through the windows'
// own Panels instead. Each answers the chosen path, or an empty string when cancelled.

#include <QString>

namespace marlix {

// A save panel opening in `folder` with `fileName` proposed; the path keeps `extension`.
QString runSavePanel(const QString& title, const QString& prompt, const QString& folder, const QString& fileName,
                     const QString& extension);

// An open panel for one existing file.
QString runOpenPanel(const QString& title, const QString& prompt);

} // namespace marlix
