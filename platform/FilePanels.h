#pragma once
// Every file panel of the program runs through here. A test answers a panel in place of the
// user: it gets the real QFileDialog as the window configured it (title, mode, filters, extra
// widgets, start folder) and says which paths were chosen. The panel is never shown then, so
// nothing waits for its folder listing, which Qt fills on a thread of its own.
//
// Where a panel opens: in the folder its window chose for it (setPanelFolder), else in the folder
// of the last path chosen in a panel of the same kind during this run, else in the user's home
// folder; never in the process's working folder, which is wherever the program was started from.
// A panel's kind is its object name, or its title when it has none.

#include <QString>
#include <QStringList>

#include <functional>

class QFileDialog;

namespace marlix {

// Runs `panel` modally and answers the chosen paths, or an empty list when cancelled. `chosen`
// reads the paths off an accepted panel (by default its selected files).
QStringList runFilePanel(QFileDialog& panel, const std::function<QStringList(QFileDialog&)>& chosen = {});

// Opens `panel` in `folder`, which its window chose (the folder a field names, the documents
// folder of a save). An empty folder chooses none: the panel opens where its kind was last used.
void setPanelFolder(QFileDialog& panel, const QString& folder);

// Forgets the folders remembered for every kind (tests; a new run starts with none).
void forgetPanelFolders();

// Answers every panel run through runFilePanel with `answer` (an empty list cancels) until it is
// set back to an empty function. Main thread only.
using FilePanelAnswer = std::function<QStringList(QFileDialog& panel)>;
void setFilePanelAnswer(FilePanelAnswer answer);

// A save panel with `fileName` proposed; the path keeps `extension`. It opens where the last save
// of its kind (its title) went, or in `folder` before the first one.
QString runSavePanel(const QString& title, const QString& prompt, const QString& folder, const QString& fileName,
                     const QString& extension);

// An open panel for one existing file.
QString runOpenPanel(const QString& title, const QString& prompt);

} // namespace marlix
