// Process entry: the banner, then the application loop.

#include "platform/Lifecycle.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QLocale>
#include <QMainWindow>

#include <clocale>
#include <cstdio>

int main(int argc, char** argv)
{
    // The banner is the first thing on standard output, before Qt can print anything.
    std::fputs("=== [ Marlix ] ", stdout);
    for (int i = 0; i < 76; ++i)
        std::fputc('=', stdout);
    std::fputs("\n\n", stdout);
    std::fflush(stdout);

    QApplication app(argc, argv);
    // QApplication takes LC_NUMERIC from the environment; files and the wire use ".".
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    QApplication::setApplicationName(QStringLiteral("Marlix"));
    QGuiApplication::setDesktopFileName(QStringLiteral("marlix"));
    // Quitting goes through the quit path (save, join every thread), not the last window.
    QApplication::setQuitOnLastWindowClosed(false);

    // A second launch hands its files to the running program and ends.
    marlix::SingleInstance instance;
    switch (instance.start(QApplication::arguments().mid(1))) {
    case marlix::SingleInstance::Role::secondary:
        return 0;
    case marlix::SingleInstance::Role::failed:
        std::fprintf(stderr, "Marlix: %s\n", qPrintable(instance.errorString()));
        return 1;
    case marlix::SingleInstance::Role::primary:
        break;
    }

    marlix::Lifecycle& lifecycle = marlix::Lifecycle::shared();
    lifecycle.installSignalHandlers();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Marlix"));
    window.resize(1024, 700);
    lifecycle.quitWhenClosed(&window);
    QObject::connect(&instance, &marlix::SingleInstance::filesReceived, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
    });
    window.show();
    return app.exec();
}
