// Process entry: the banner, then the application loop.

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

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Marlix"));
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
