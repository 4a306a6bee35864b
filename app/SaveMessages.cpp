#include "app/SaveMessages.h"

#include "core/Alert.h"
#include "core/OldSettings.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace marlix {

namespace {

QString localized(const char* key)
{
    return Alert::localizedStringWithKey(QString::fromLatin1(key));
}

// A window of ours the user is at, for a sheet; none while only a free window would do.
QWidget* activeWindow()
{
    QWidget* window = QApplication::activeWindow();
    return window && window->isVisible() && !window->isModal() ? window : nullptr;
}

} // namespace

QString SaveMessages::lines(const std::vector<SaveFailure>& failures)
{
    QStringList lines;
    for (const SaveFailure& failure : failures) {
        const QString line = failure.line();
        if (!lines.contains(line))
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

void SaveMessages::install()
{
    SaveReports::setPresenter([](const std::vector<SaveFailure>& failures) {
        // A quit closes the windows: what it could not save it asks about itself.
        if (failures.empty() || MainQueue::isQuitting())
            return;
        Alert::showMessage(activeWindow(), localized("NSFilesNotSaved"), lines(failures), Alert::Icon::warning);
    });
}

std::optional<SaveFailure> SaveMessages::checkDataFolder()
{
    const QString folder = Paths::preferencesDir();
    SaveFailure failure{folder, 0, {}};
    QString why;
    int errorNumber = 0;
    if (!Paths::ensureDir(folder, &why, &errorNumber)) {
        failure.errorNumber = errorNumber;
        failure.detail = why;
    } else {
        // A folder that is there may still take no file (another user's, a read-only disk): a
        // new file is made and taken away again, as every save makes its own.
        AtomicFile probe;
        if (probe.create(QFile::encodeName(folder + QStringLiteral("/.marlix-write-check")).toStdString())) {
            probe.discard();
            return std::nullopt;
        }
        failure.errorNumber = probe.errorNumber();
        failure.detail = QString::fromStdString(probe.error());
    }
    qCWarning(lcApp).noquote() << "nothing will be saved in this run:" << failure.detail;
    // Everything the program keeps lies under the library folder: the settings, the lists, the
    // chart library and the object store.
    SaveReports::sayFolder(Paths::libraryDir(), failure.cause());
    Alert::showMessage(nullptr, localized("NSNothingWillBeSaved"),
                       Alert::localizedStringWithKey(QStringLiteral("NSDataFolderCannotBeWritten"))
                           .arg(Paths::libraryDir(), failure.reason()),
                       Alert::Icon::warning);
    return failure;
}

void SaveMessages::tellOpenDataFolder(int mode)
{
    // Kept with the settings: the mode last told, so a start says it once, not every time.
    const QString told = QStringLiteral("dataFolderOpenModeTold");
    if (mode == 0) {
        if (OldSettings::hasItem(told))
            OldSettings::removeItem(told);
        return;
    }
    if (OldSettings::integerItem(told, 0) == mode)
        return;
    OldSettings::setItem(told, qint64(mode));
    qCWarning(lcApp).noquote() << "the data folder" << Paths::libraryDir() << "may be written by others, mode"
                               << QString::number(mode, 8);
    Alert::showMessage(nullptr, localized("NSDataFolderOpenToOthers").arg(Paths::libraryDir(), QString::number(mode, 8)),
                       QString(), Alert::Icon::warning);
}

void SaveMessages::tellLastRun()
{
    const std::vector<SaveFailure> failures = SaveReports::takeLastRunFailures();
    if (failures.empty())
        return;
    QStringList lines;
    for (const SaveFailure& failure : failures) {
        const QString line = failure.line() + QStringLiteral(" (")
                             + QLocale::c().toString(failure.when.toLocalTime(), QStringLiteral("yyyy-MM-dd HH:mm"))
                             + QLatin1Char(')');
        if (!lines.contains(line))
            lines << line;
    }
    Alert::showMessage(nullptr, localized("NSNotSavedLastTime"), lines.join(QLatin1Char('\n')), Alert::Icon::warning);
}

Lifecycle::SaveFailedAnswer SaveMessages::askAtQuit(const std::vector<SaveFailure>& failures)
{
    QMessageBox box(activeWindow());
    box.setWindowTitle(localized("CFBundleName"));
    box.setIcon(QMessageBox::Warning);
    box.setText(localized("NSQuitNotSaved"));
    box.setInformativeText(lines(failures));
    QPushButton* again = box.addButton(localized("NSTryAgain"), QMessageBox::AcceptRole);
    QPushButton* quit = box.addButton(localized("NSQuitWithoutSaving"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(localized("NSCancel"), QMessageBox::RejectRole);
    box.setDefaultButton(again);
    box.setEscapeButton(cancel);
    // Application-modal: the message stack keeps it above the free messages (the start's "nothing
    // will be saved"), one of which over the question could not even be closed while it blocks it.
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (box.clickedButton() == again)
        return Lifecycle::SaveFailedAnswer::tryAgain;
    if (box.clickedButton() == quit)
        return Lifecycle::SaveFailedAnswer::quitWithoutSaving;
    return Lifecycle::SaveFailedAnswer::cancel;
}

} // namespace marlix
