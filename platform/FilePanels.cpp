#include "platform/FilePanels.h"

#include <QFileDialog>

namespace marlix {

QString runSavePanel(const QString& title, const QString& prompt, const QString& folder, const QString& fileName,
                     const QString& extension)
{
    QFileDialog dialog(nullptr, title, folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    dialog.setDefaultSuffix(extension);
    dialog.setNameFilter(QStringLiteral("*.%1").arg(extension));
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString runOpenPanel(const QString& title, const QString& prompt)
{
    QFileDialog dialog(nullptr, title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, prompt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace marlix
