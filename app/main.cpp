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

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMainWindow>
#include <QSessionManager>
#include <QTimer>

#include <clocale>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    marlix::StartupTrace::mark("main");
    // The banner is the first thing on standard output, before Qt can print anything.
    marlix::Banner::write(stdout);

    QApplication app(argc, argv);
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

    // The data folder is made (private) first: the lock that keeps one program per data folder
    // lives in it.
    (void)marlix::Paths::makeLibraryDirPrivate();

    // A second launch on the same data folder hands its files to the running program and ends;
    // one that cannot says so and ends before it reads or writes anything there.
    marlix::SingleInstance instance;
    switch (instance.start(files)) {
    case marlix::SingleInstance::Role::secondary:
        return 0;
    case marlix::SingleInstance::Role::failed:
        std::fprintf(stderr, "Marlix: %s\n", qPrintable(instance.errorString()));
        marlix::Alert::showMessage(marlix::Alert::localizedStringWithKey(
            QStringLiteral("Marlix is already running on this data folder but did not answer. Nothing was opened.")));
        return 1;
    case marlix::SingleInstance::Role::primary:
        break;
    }

    marlix::Lifecycle& lifecycle = marlix::Lifecycle::shared();
    lifecycle.installSignalHandlers();

    // A data folder that takes no file is said before anything tries to save there; then every
    // save that fails is said as it happens.
    (void)marlix::SaveMessages::checkDataFolder();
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
