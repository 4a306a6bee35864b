/*
 * Offers to copy the running executable into the applications folder, and carries the copy out.
 * displayInstaller looks up the disk image the program was started from, returns silently where
 * there is no reason to ask, and calls installApp on a yes. installApp asks nothing itself and
 * tells its result in a message box.
 */
#include "app/InstallController.h"

#include "core/Alert.h"
#include "core/NSWorkspace_QuellinAdditions.h"
#include "core/OSXUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>


namespace marlix {

namespace {

QString applicationName()
{
    return Alert::localizedStringWithKey(QStringLiteral("CFBundleName"));
}

} // namespace

void InstallController::displayInstaller()
{
    const auto properties = NSWorkspace_QuellinAdditions::propertiesForPath(QCoreApplication::applicationFilePath());
    if (!properties)
        return;
    const QString image = properties->value(NSWorkspace_QuellinAdditions::imageFilePathKey).toString();
    if (image.isEmpty())
        return;
    const QString user = QString::fromLocal8Bit(qgetenv("USER"));
    // One image is exempt, the one named after the user: arg fills both places, so with USER set
    // to "skipper" the path is "/Users/.skipper/skipper.sparseimage", and no offer is made.
    if (image == QStringLiteral("/Users/.%1/%1.sparseimage").arg(user))
        return;

    QMessageBox box;
    box.setWindowTitle(applicationName());
    box.setText(QStringLiteral("%1 Has Been Launched From A Disk Image").arg(applicationName()));
    box.setInformativeText(QStringLiteral("Install In The Applications Folder?"));
    QAbstractButton* install = box.addButton(QStringLiteral("Yes, Install"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Do Not Install"), QMessageBox::RejectRole);
    box.exec();
    // Closing the box without choosing a button counts as a refusal.
    if (box.clickedButton() == install)
        installApp();
}

void InstallController::installApp()
{
    const QFileInfo running(QCoreApplication::applicationFilePath());
    const QString target = OSXUtil::systemPath(OSXUtil::applicationsFolder, running.fileName());
    // Without a target path nothing is touched and no message shows.
    if (target.isEmpty())
        return;
    // QFile::copy does not overwrite an existing file, so an older copy has to go first.
    if (QFileInfo::exists(target))
        QFile::remove(target);
    const bool ok = QFile::copy(running.absoluteFilePath(), target);
    QMessageBox box;
    box.setWindowTitle(applicationName());
    if (ok) {
        box.setText(QStringLiteral("Installed Successfully"));
        // Both values go into one arg call, so a "%2" inside the name would not be taken for the
        // folder's place.
        box.setInformativeText(QStringLiteral("%1 Installed In %2 Folder")
                                   .arg(applicationName(), QFileInfo(target).absolutePath()));
    } else {
        box.setText(QStringLiteral("Could Not Install"));
        box.setInformativeText(QStringLiteral("An Error Occurred When Installing %1").arg(applicationName()));
    }
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace marlix
