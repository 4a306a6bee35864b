// Process entry: the banner, then the application loop with the main interface.

#include "app/AppController.h"
#include "app/Banner.h"
#include "app/FirstPaintPacer.h"
#include "app/MainInterface.h"
#include "app/SaveMessages.h"
#include "app/ScriptingBridge.h"
#include "app/SystemSleepMonitor.h"
#include "chartwindow/ChartController.h"
#include "core/Alert.h"
#include "platform/Lifecycle.h"
#include "platform/MemoryTrim.h"
#include "platform/Paths.h"
#include "platform/SingleInstance.h"
#include "platform/StartupTrace.h"
#include "platform/WholeFile.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMainWindow>
#include <QScopeGuard>
#include <QSessionManager>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

// What a start that may not run says: the data folder, why, and the files it could not open.
QString notStartedMessage(const marlix::SingleInstance& instance)
{
    using marlix::Alert;
    using Failure = marlix::SingleInstance::Failure;
    QString text;
    switch (instance.failure()) {
    case Failure::cannotLock:
        text = Alert::localizedStringWithKey(QStringLiteral("NSDataFolderCannotBeLocked"))
                   .arg(instance.dataDirectory(), instance.errorString());
        break;
    case Failure::notConfirmed:
        text = Alert::localizedStringWithKey(QStringLiteral("NSDataFolderInUseNotConfirmed")).arg(instance.dataDirectory());
        break;
    case Failure::noAnswer:
    case Failure::none:
        text = Alert::localizedStringWithKey(QStringLiteral("NSDataFolderInUseNoAnswer")).arg(instance.dataDirectory());
        break;
    }
    if (!instance.files().isEmpty())
        text += QStringLiteral("\n\n")
                + Alert::localizedStringWithKey(instance.failure() == Failure::notConfirmed ? QStringLiteral("NSFilesPerhapsNotOpened")
                                                                                            : QStringLiteral("NSFilesNotOpened"))
                + QLatin1Char('\n') + instance.files().join(QLatin1Char('\n'));
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    marlix::StartupTrace::mark("main");
    // The banner is the first thing on standard output, before Qt can print anything.
    marlix::Banner::write(stdout);

    // Qt asks for the runtime folder while it picks its platform and, without one, makes the fixed
    // "<tmp>/runtime-<user>", a name another user can take first: it is given the program's own,
    // made for this process, and goes at a clean end. Children get the environment as it was.
    const bool runtimeGiven = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    const QByteArray runtimeValue = qgetenv("XDG_RUNTIME_DIR");
    if (marlix::Paths::lastingRuntimeDir().isEmpty())
        if (const QString own = marlix::Paths::runtimeDir(); !own.isEmpty())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(own));
    const auto madeRuntimeGoes = qScopeGuard([] { marlix::Paths::removeMadeRuntimeDir(); });
    QApplication app(argc, argv);
    if (runtimeGiven)
        qputenv("XDG_RUNTIME_DIR", runtimeValue);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    marlix::StartupTrace::mark("application");
    // QApplication takes LC_NUMERIC from the environment; files and the wire use ".".
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    QApplication::setApplicationName(QStringLiteral("Marlix"));
    QGuiApplication::setDesktopFileName(QStringLiteral("marlix"));
    // Quitting goes through the quit path (save, join every thread), not the last window.
    QApplication::setQuitOnLastWindowClosed(false);

    // The files the system hands over are the arguments; paths are kept absolute.
    QStringList files;
    for (const QString& arg : QApplication::arguments().mid(1))
        files << QFileInfo(arg).absoluteFilePath();

    // The data folder is made first (private when new): the lock that keeps one program per data
    // folder is taken on it.
    int openMode = 0;
    (void)marlix::Paths::makeLibraryDir(nullptr, &openMode);

    // A second launch on the same data folder hands its files to the running program and ends;
    // one that cannot says so, naming the folder and the files not opened, and ends before it
    // reads or writes anything there.
    marlix::SingleInstance instance;
    switch (instance.start(files)) {
    case marlix::SingleInstance::Role::secondary:
        return 0;
    case marlix::SingleInstance::Role::failed:
        std::fprintf(stderr, "Marlix: %s\n", qPrintable(instance.errorString()));
        marlix::Alert::showMessage(notStartedMessage(instance));
        return 1;
    case marlix::SingleInstance::Role::primary:
        break;
    }
    // The one program on this data folder: what saves stopped by a kill left there, and the
    // runtime folders of this user's programs that are gone, go before anything is written.
    marlix::WholeFile::removeLeftovers(instance.dataDirectory());
    marlix::Paths::removeDeadRuntimeDirs();

    marlix::Lifecycle& lifecycle = marlix::Lifecycle::shared();
    lifecycle.installSignalHandlers();

    // Files handed over while the quit saves would be opened after it, or never: the later
    // launch is told, and waits to run on its own.
    instance.setRefusing([&lifecycle] { return lifecycle.isQuitInProgress(); });

    // A data folder that takes no file is said before anything tries to save there; then every
    // save that fails is said as it happens. One others may write into is said once.
    (void)marlix::SaveMessages::checkDataFolder();
    marlix::SaveMessages::tellOpenDataFolder(openMode);
    marlix::SaveMessages::install();

    // The windows the last session left open are shown together; each paints in a turn of its own.
    marlix::FirstPaintPacer firstPaints;
    marlix::MainInterface ui;
    ui.load();
    marlix::StartupTrace::mark("interface");
    marlix::AppController* delegate = ui.appController();
    delegate->connectToLifecycle(lifecycle);
    lifecycle.quitWhenClosed(delegate->chart()->window());

    marlix::ScriptingBridge scripting(delegate);
    marlix::SystemSleepMonitor sleepMonitor;

    // Files of a later launch; none means "reopen".
    QObject::connect(&instance, &marlix::SingleInstance::filesReceived, delegate, [delegate](const QStringList& handed) {
        if (handed.isEmpty()) {
            delegate->applicationShouldHandleReopen(true);
            return;
        }
        for (const QString& path : handed)
            delegate->openFile(path);
    });

    // The desktop's session is ending: ask once; the user may keep the program running.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, delegate, [delegate, &lifecycle](QSessionManager& session) {
        if (session.allowsInteraction()) {
            const bool quit = delegate->sessionEnding();
            session.release();
            if (!quit) {
                session.cancel();
                return;
            }
        }
        lifecycle.quit();
    });

    // What the last run, ended by a signal, could not save.
    marlix::SaveMessages::tellLastRun();

    for (const QString& path : files)
        delegate->openFile(path);
    QTimer::singleShot(0, delegate, [delegate] {
        marlix::StartupTrace::mark("event loop");
        marlix::StartupTrace::watchEventLoop();
        delegate->applicationDidFinishLaunching();
        // What the start freed (the windows' builds, the libraries read, the first pictures)
        // goes back to the system once it has settled; later chart loads ask again.
        marlix::MemoryTrim::soon();
    });

    // For scripted runs and tests: quit through the quit path after so many milliseconds.
    if (const char* after = std::getenv("MARLIX_QUIT_AFTER_MS"); after && *after) {
        const int ms = std::atoi(after);
        QTimer::singleShot(ms > 0 ? ms : 0, &app, [&lifecycle] { lifecycle.quit(); });
    }

    return app.exec();
}
