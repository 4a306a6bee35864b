#include "platform/FilePanels.h"

#include <QFileDialog>

namespace marlix {

namespace {

FilePanelAnswer& answerer()
{
    static FilePanelAnswer answer;
    return answer;
}

QString first(const QStringList& paths) { return paths.isEmpty() ? QString() : paths.constFirst(); }

} // namespace

QStringList runFilePanel(QFileDialog& panel, const std::function<QStringList(QFileDialog&)>& chosen)
{
    if (answerer())
        return answerer()(panel);
    if (panel.exec() != QDialog::Accepted)
        return {};
    return chosen ? chosen(panel) : panel.selectedFiles();
}

void setFilePanelAnswer(FilePanelAnswer answer) { answerer() = std::move(answer); }

QString runSavePanel(const QString& title, const QString& prompt, const QString& folder, const QString& fileName,
                     const QString& extension)
{
    QFileDialog dialog(nullptr, title, folder);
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
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    return first(runFilePanel(dialog));
}

} // namespace marlix
