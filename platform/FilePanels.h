#pragma once
// Every file panel of the program runs through here. A test answers a panel in place of the
// user: it gets the real QFileDialog as the window configured it (title, mode, filters, extra
// widgets) and says which paths were chosen. The panel is never shown then, so nothing waits for
// its folder listing, which Qt fills on a thread of its own.

#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;

namespace marlix {

// Runs `panel` modally and answers the chosen paths, or an empty list when cancelled. `chosen`
// reads the paths off an accepted panel (by default its selected files).
QStringList runFilePanel(QFileDialog& panel, const std::function<QStringList(QFileDialog&)>& chosen = {});

// Answers every panel run through runFilePanel with `answer` (an empty list cancels) until it is
// set back to an empty function. Main thread only.
using FilePanelAnswer = std::function<QStringList(QFileDialog& panel)>;
void setFilePanelAnswer(FilePanelAnswer answer);

// A save panel opening in `folder` with `fileName` proposed; the path keeps `extension`.
QString runSavePanel(const QString& title, const QString& prompt, const QString& folder, const QString& fileName,
                     const QString& extension);

// An open panel for one existing file.
QString runOpenPanel(const QString& title, const QString& prompt);

} // namespace marlix
