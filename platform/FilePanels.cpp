#include "platform/FilePanels.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>

namespace marlix {

namespace {

// The dynamic property that marks a folder the panel's window chose.
constexpr char kChosenFolder[] = "marlixPanelFolderChosen";

FilePanelAnswer& answerer()
{
    static FilePanelAnswer answer;
    return answer;
}

// Kind to the folder of the last path chosen in a panel of that kind. Main thread only.
QHash<QString, QString>& lastFolders()
{
    static QHash<QString, QString> folders;
    return folders;
}

QString kindOf(const QFileDialog& panel)
{
    return panel.objectName().isEmpty() ? panel.windowTitle() : panel.objectName();
}

void chooseStartFolder(QFileDialog& panel, const QString& kind)
{
    if (panel.property(kChosenFolder).toBool() && panel.directory().exists())
        return;
    // A name proposed by a save panel stays proposed in the folder it now opens in.
    QString proposed;
    if (panel.acceptMode() == QFileDialog::AcceptSave && !panel.selectedFiles().isEmpty()) {
        const QFileInfo typed(panel.selectedFiles().constFirst());
        if (!typed.isDir())
            proposed = typed.fileName();
    }
    const QString last = lastFolders().value(kind);
    panel.setDirectory(!last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath());
    if (!proposed.isEmpty())
        panel.selectFile(proposed);
}

void rememberFolder(const QString& kind, const QStringList& paths)
{
    if (paths.isEmpty() || paths.constFirst().isEmpty())
        return;
    // The folder that holds what was chosen (for a chosen folder, the one beside which it lies):
    // the next panel of this kind shows the choice and its neighbours.
    lastFolders().insert(kind, QFileInfo(paths.constFirst()).absolutePath());
}

QString first(const QStringList& paths) { return paths.isEmpty() ? QString() : paths.constFirst(); }

} // namespace

QStringList runFilePanel(QFileDialog& panel, const std::function<QStringList(QFileDialog&)>& chosen)
{
    const QString kind = kindOf(panel);
    chooseStartFolder(panel, kind);
    QStringList paths;
    if (answerer())
        paths = answerer()(panel);
    else if (panel.exec() == QDialog::Accepted)
        paths = chosen ? chosen(panel) : panel.selectedFiles();
    rememberFolder(kind, paths);
    return paths;
}

void setPanelFolder(QFileDialog& panel, const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    panel.setDirectory(folder);
    panel.setProperty(kChosenFolder, true);
}

void forgetPanelFolders() { lastFolders().clear(); }

void setFilePanelAnswer(FilePanelAnswer answer) { answerer() = std::move(answer); }

QString runSavePanel(const QString& title, const QString& prompt, const QString& folder, const QString& fileName,
                     const QString& extension)
{
    QFileDialog dialog(nullptr, title);
    // Its kind is its title (a changed mode may give the dialog a title of Qt's own).
    dialog.setObjectName(title);
    // The folder given is where a save of this kind goes until the user saved one elsewhere.
    if (!lastFolders().contains(kindOf(dialog)))
        setPanelFolder(dialog, folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setDefaultSuffix(extension);
    dialog.setNameFilter(QStringLiteral("*.%1").arg(extension));
    dialog.selectFile(fileName);
    return first(runFilePanel(dialog));
}

QString runOpenPanel(const QString& title, const QString& prompt)
{
    QFileDialog dialog(nullptr, title);
    dialog.setObjectName(title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    return first(runFilePanel(dialog));
}

} // namespace marlix
