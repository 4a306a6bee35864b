#pragma once
// For tests of the built program under Xvfb: running a helper program (xdotool, xwd) on the
// test's display, an xwd dump of a window as an image, the program itself on a display and a
// home of its own, and what the tests look for in the dumps.

#include "platform/Process.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace marlix::test {

// Runs `program` with `env` (its DISPLAY is the test's) and waits up to 30 s for it.
inline ProcessResult runOnDisplay(const QProcessEnvironment& env, const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProcessResult r;
    r.started = p.waitForStarted(10000);
    if (!r.started)
        return r;
    p.waitForFinished(30000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.output = p.readAllStandardOutput();
    return r;
}

// The window of an xwd dump (24 or 32 bits a pixel, BGRX); a null image for anything else.
inline QImage imageFromXwd(const QByteArray& dump)
{
    if (dump.size() < 100)
        return {};
    const auto field = [&](int i) { return qFromBigEndian<quint32>(dump.constData() + 4 * i); };
    const int width = int(field(4)), height = int(field(5)), line = int(field(12)), bytes = int(field(11) / 8);
    const qint64 offset = qint64(field(0)) + qint64(field(19)) * 12;
    if (bytes < 3 || width <= 0 || height <= 0 || offset + qint64(line) * height > dump.size())
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const auto* p = reinterpret_cast<const uchar*>(dump.constData()) + offset + qint64(y) * line;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, p += bytes)
            out[x] = qRgb(p[2], p[1], p[0]);
    }
    return image;
}

// The built program on an Xvfb display of its own (2400 x 1000 at 96 dpi) with a fresh home in a
// temporary folder. Whatever assertion ends the test, the program and the display end with this.
class ProgramOnXvfb {
public:
    QTemporaryDir root;
    // The screen's size, set before startDisplay().
    QString screenSize = QStringLiteral("2400x1000");
    // The display's environment (DISPLAY set): for helper programs.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess xvfb;
    QProcess marlix;
    // A program that starts the built one (with its arguments before it), e.g. setpriv to run it
    // as another user; empty: the program itself.
    QStringList launcher;

    ProgramOnXvfb() = default;
    // The fresh home in a folder made from `rootTemplate` (QTemporaryDir's form): a program run as
    // another user needs one that user can reach.
    explicit ProgramOnXvfb(const QString& rootTemplate) : root(rootTemplate) {}
    ProgramOnXvfb(const ProgramOnXvfb&) = delete;
    ProgramOnXvfb& operator=(const ProgramOnXvfb&) = delete;
    ~ProgramOnXvfb() { finish(); }

    // Why such a test cannot run here (the program not built, or Xvfb, xdotool or xwd missing,
    // which fails the test as well under CI); nothing when it can.
    static std::optional<std::string> unavailable()
    {
        const QString program = binaryPath("marlix");
        if (!QFileInfo(program).isExecutable())
            return "marlix not built: " + program.toStdString();
        for (const char* peer : {"Xvfb", "xdotool", "xwd"}) {
            ProcessResult probe;
            probe.started = !Process::findExecutable(QLatin1String(peer)).isEmpty();
            if (peerMissing(probe, peer))
                return std::string(peer) + " missing";
        }
        return std::nullopt;
    }

    // Starts Xvfb on a display it picks itself (-displayfd: the server writes the number it bound
    // once it accepts clients), so suites running at once never share a display: a display
    // chosen here could be taken by another suite's server, and this suite would then talk to a
    // server that ends under it. Waits up to 20 s for the number.
    bool startDisplay()
    {
        // A server that ends as it starts (one of another suite leaving the same number can take
        // its lock or socket with it) is replaced by a fresh one, at most three times.
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (startDisplayOnce())
                return true;
            if (xvfb.state() != QProcess::NotRunning) {
                xvfb.kill();
                xvfb.waitForFinished(10000);
            }
        }
        return false;
    }
    bool startDisplayOnce()
    {
        // Its messages go to a file: a pipe nobody reads while the test waits on other programs
        // fills, and the server then stops in a write, answering no client.
        xvfb.setStandardErrorFile(root.filePath("xvfb.log"), QIODevice::Append);
        // -noreset: the server resets whenever its last client leaves, and the display check
        // below is such a client, with the program the next to connect.
        xvfb.start(QStringLiteral("Xvfb"),
                   {"-displayfd", "1", "-noreset", "-screen", "0", screenSize + "x24", "-dpi", "96", "-nolisten", "tcp"});
        if (!xvfb.waitForStarted(10000))
            return false;
        QByteArray number;
        QElapsedTimer clock;
        clock.start();
        while (!number.contains('\n') && clock.elapsed() < test::kHangBoundMs && xvfb.state() == QProcess::Running) {
            xvfb.waitForReadyRead(500);
            number += xvfb.readAllStandardOutput();
        }
        bool ok = false;
        const int display = number.trimmed().toInt(&ok);
        if (!number.contains('\n') || !ok)
            return false;
        display_ = QStringLiteral(":%1").arg(display);
        env.insert("DISPLAY", display_);
        // The server said it accepts clients: a client must reach it too, or the failure is the
        // display's and is said as such rather than as a program that did not show.
        return run(QStringLiteral("xdotool"), {"getdisplaygeometry"}).exitCode == 0;
    }
    std::string displayName() const { return display_.toStdString(); }

    // The folders of the fresh home: data holds Marlix/Preferences; the runtime folder is its
    // owner's alone, as the session's is.
    bool makeHome()
    {
        for (const char* d : {"home", "data/Marlix/Preferences", "config", "cache", "runtime"})
            if (!QDir(root.path()).mkpath(d))
                return false;
        return QFile::setPermissions(root.filePath("runtime"),
                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString preferencesFolder() const { return root.filePath("data/Marlix/Preferences"); }
    // Writes the program's preferences file with `entries`, the keys and values of its dictionary.
    bool writePreferences(const QString& entries)
    {
        QFile prefs(preferencesFolder() + "/com.marlix.Marlix.plist");
        if (!prefs.open(QIODevice::WriteOnly))
            return false;
        const QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
                                entries.toUtf8() + "</dict></plist>\n";
        return prefs.write(text) == text.size() && prefs.flush();
    }
    // The preferences' entries that open the chart at `latitude`, `longitude` and scale step `scaleIndex`.
    static QString chartPlace(double latitude, double longitude, int scaleIndex)
    {
        return QStringLiteral("<key>lastChartPositionLatitude</key><real>%1</real>"
                              "<key>lastChartPositionLongitude</key><real>%2</real>"
                              "<key>scaleIndex</key><integer>%3</integer>")
            .arg(latitude)
            .arg(longitude)
            .arg(scaleIndex);
    }

    // Starts the program on the display and the home, opening the bundled ECDIS Chart 1 exchange
    // set (or the files given); it quits by itself after `quitAfterMs` should the test not end it.
    bool startProgram(int quitAfterMs)
    {
        return startProgram(quitAfterMs, {dataPath(QStringLiteral("ecdis-chart1/ENC_ROOT/CATALOG.031"))});
    }
    // The same, handing it `files` as the system hands files over.
    bool startProgram(int quitAfterMs, const QStringList& files)
    {
        QProcessEnvironment programEnv = env;
        programEnv.insert("HOME", root.filePath("home"));
        programEnv.insert("XDG_DATA_HOME", root.filePath("data"));
        programEnv.insert("XDG_CONFIG_HOME", root.filePath("config"));
        programEnv.insert("XDG_CACHE_HOME", root.filePath("cache"));
        programEnv.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
        programEnv.insert("QT_QPA_PLATFORM", "xcb");
        // libxkbcommon-x11 reads a keymap name past its end under strict string checks (a
        // sanitizer report in a library we do not build): the sanitizer tree's program runs
        // without them.
        if (programEnv.contains("ASAN_OPTIONS"))
            programEnv.insert("ASAN_OPTIONS", programEnv.value("ASAN_OPTIONS")
                                                  .replace("strict_string_checks=1", "strict_string_checks=0"));
        programEnv.insert("MARLIX_QUIT_AFTER_MS", QString::number(quitAfterMs));
        // The start-up marks, so a test can wait for the library to be read (startOnChart).
        programEnv.insert("MARLIX_STARTUP_TRACE", root.filePath("startup-trace"));
        marlix.setProcessEnvironment(programEnv);
        if (launcher.isEmpty())
            marlix.start(binaryPath("marlix"), files);
        else
            marlix.start(launcher.front(), launcher.mid(1) + QStringList{binaryPath("marlix")} + files);
        return marlix.waitForStarted(30000);
    }

    // The whole start: the home (made here unless made already) with the preferences `entries`,
    // a display of its own, the program quitting by itself after `quitAfterMs`, and its
    // chart window placed at `frame`. The chart window's id in `chart`, or a failure saying what
    // did not come up.
    ::testing::AssertionResult startOnChart(const QString& entries, int quitAfterMs, const QRect& frame,
                                            QString* chart)
    {
        if (!makeHome() || !writePreferences(entries))
            return ::testing::AssertionFailure() << "cannot make the home in " << root.path().toStdString();
        if (!startDisplay())
            return ::testing::AssertionFailure() << "Xvfb did not come up";
        if (!startProgram(quitAfterMs))
            return ::testing::AssertionFailure() << "the program did not start";
        *chart = chartWindow();
        if (chart->isEmpty())
            return ::testing::AssertionFailure() << "no chart window: " << finishedErrors();
        // The chart is centred on its last position once the library's catalogues are read (off
        // the main thread, after the windows show): placed after that, the view is the one the
        // window's first size centred, as a window manager restoring the window would leave it.
        if (!startupMark("catalogs read", 90000))
            return ::testing::AssertionFailure() << "the library was not read: " << finishedErrors();
        // The account window of a fresh home is offered beside the chart window by the account's
        // start-up steps, whenever they come to it: placed before, the chart window lay under it.
        // The mark is written when the program has asked for the window; the display maps and
        // raises it once the program's requests reach it, so the window itself is waited for.
        const char* account = startupMarks({"account offered", "account not offered"}, 90000);
        if (!account)
            return ::testing::AssertionFailure() << "the account's start did not end: " << finishedErrors();
        if (std::string_view(account) == "account offered") {
            if (!visibleWindow("Kelvara Chart Account", 30000))
                return ::testing::AssertionFailure() << "the account window did not show: " << finishedErrors();
            // Then set aside: the account's later steps raise it again whenever they come round,
            // over whatever a test looks at. An unmapped window stays unmapped when raised.
            for (const QString& id : xdotool({"search", "--onlyvisible", "--name", "Kelvara Chart Account"})
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                xdotool({"windowunmap", "--sync", id});
        }
        place(*chart, frame);
        return ::testing::AssertionSuccess();
    }

    // Waits up to `timeoutMs` for the program's start-up mark `name` (platform/StartupTrace).
    bool startupMark(const char* name, int timeoutMs) { return startupMarks({name}, timeoutMs) != nullptr; }
    // The first of `names` the program marked, waited for up to `timeoutMs`; null when none. A
    // program that ended marks nothing more: the wait ends with it, not at the bound.
    const char* startupMarks(std::initializer_list<const char*> names, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Seen before the trace is read, so a mark written just before the end still counts.
            const bool ended = programEnded();
            QFile trace(root.filePath("startup-trace"));
            if (trace.open(QIODevice::ReadOnly))
                for (const QByteArray& line : trace.readAll().split('\n'))
                    for (const char* name : names)
                        if (line.startsWith(QByteArray(name) + ' '))
                            return name;
            if (ended || clock.elapsed() >= timeoutMs)
                return nullptr;
            QThread::msleep(100);
        }
    }
    // Whether the program has ended. QProcess learns of it only in its own waits (the test runs
    // no event loop): a wait of no time looks.
    bool programEnded() { return marlix.state() == QProcess::NotRunning || marlix.waitForFinished(0); }
    // Whether a window of that name is visible on the display, waited for up to `timeoutMs`.
    bool visibleWindow(const char* name, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs) {
            if (!xdotool({"search", "--onlyvisible", "--name", QString::fromUtf8(name)}).isEmpty())
                return true;
            QThread::msleep(100);
        }
        return false;
    }

    // The chart window, the first visible window named "Soundings", waited for up to the hang bound;
    // empty when none showed.
    QString chartWindow()
    {
        QString chart;
        QElapsedTimer clock;
        clock.start();
        while (chart.isEmpty() && clock.elapsed() < test::kHangBoundMs) {
            const bool ended = programEnded();
            chart = xdotool({"search", "--onlyvisible", "--name", "Soundings"}).section(QLatin1Char('\n'), 0, 0);
            if (chart.isEmpty() && ended)
                break;
            if (chart.isEmpty())
                QThread::msleep(250);
        }
        return chart;
    }
    // Without a window manager every window opens at (0, 0): `window` is sized, moved to `frame`
    // and raised.
    void place(const QString& window, const QRect& frame)
    {
        xdotool({"windowsize", window, QString::number(frame.width()), QString::number(frame.height())});
        xdotool({"windowmove", window, QString::number(frame.x()), QString::number(frame.y())});
        xdotool({"windowraise", window});
    }

    ProcessResult run(const QString& program, const QStringList& args) { return runOnDisplay(env, program, args); }
    QString xdotool(const QStringList& args)
    {
        return QString::fromUtf8(run(QStringLiteral("xdotool"), args).output).trimmed();
    }
    // The xwd dump of the root window, or of one window by its id.
    QByteArray xwd(const QString& window = {})
    {
        return run(QStringLiteral("xwd"),
                   window.isEmpty() ? QStringList{"-root", "-silent"} : QStringList{"-id", window, "-silent"})
            .output;
    }
    QImage image(const QString& window = {}) { return imageFromXwd(xwd(window)); }
    // The mapped top-level windows (in xdotool's decimal ids) from the bottom of the stack to
    // the top, as the X server has them: without a window manager they are the root's children.
    QStringList stackingOrder()
    {
        QStringList bottomFirst;
        const QString tree = QString::fromUtf8(run(QStringLiteral("xwininfo"), {"-root", "-children"}).output);
        // xwininfo lists the root's children top-most first.
        for (const QString& line : tree.split(QLatin1Char('\n'))) {
            const QString t = line.trimmed();
            if (!t.startsWith(QLatin1String("0x")))
                continue;
            bool ok = false;
            const qulonglong id = t.section(QLatin1Char(' '), 0, 0).toULongLong(&ok, 16);
            if (ok)
                bottomFirst.prepend(QString::number(id));
        }
        const QStringList shown = windows();
        bottomFirst.removeIf([&shown](const QString& id) { return !shown.contains(id); });
        return bottomFirst;
    }
    // The program's shown windows from the bottom of the stack to the top as a window manager
    // says it stacks its clients (_NET_CLIENT_LIST_STACKING); without one, as the X server does.
    QStringList stackingOrder(bool managed)
    {
        if (!managed)
            return stackingOrder();
        QStringList bottomFirst;
        const QString list = QString::fromUtf8(run(QStringLiteral("xprop"), {"-root", "_NET_CLIENT_LIST_STACKING"}).output);
        for (const QString& item : list.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool ok = false;
            const qulonglong id = item.trimmed().toULongLong(&ok, 16);
            if (ok)
                bottomFirst << QString::number(id);
        }
        const QStringList shown = windows();
        bottomFirst.removeIf([&shown](const QString& id) { return !shown.contains(id); });
        return bottomFirst;
    }

    // The ids of the visible windows, the program's menus and dialogs among them.
    QStringList windows()
    {
        QStringList ids = xdotool({"search", "--onlyvisible", "--class", ""}).split(QLatin1Char('\n'));
        ids.removeAll(QString());
        return ids;
    }
    // Where the inside of `window` lies on the screen, as the X server has it (xdotool's answer
    // is off by the frame under a window manager).
    QRect insideOf(const QString& window)
    {
        const QString info = QString::fromUtf8(run(QStringLiteral("xwininfo"), {"-id", window}).output);
        auto value = [&info](const char* label) {
            const qsizetype at = info.indexOf(QLatin1String(label));
            return at < 0 ? 0 : info.mid(at + qsizetype(qstrlen(label))).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
        };
        return QRect(value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:"));
    }
    QRect geometry(const QString& window)
    {
        int x = 0, y = 0, width = 0, height = 0;
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", window}).split(QLatin1Char('\n'))) {
            const int value = line.section(QLatin1Char('='), 1).toInt();
            if (line.startsWith(QLatin1String("X=")))
                x = value;
            else if (line.startsWith(QLatin1String("Y=")))
                y = value;
            else if (line.startsWith(QLatin1String("WIDTH=")))
                width = value;
            else if (line.startsWith(QLatin1String("HEIGHT=")))
                height = value;
        }
        return QRect(x, y, width, height);
    }

    // Quits from `window` with Ctrl+Q; the questions that follow ("save the waypoints?", and the
    // routes') are answered with their default button, Save, for up to 60 s. They are the
    // windows named like the program, taller than the mode strip (27). Whether the program ended.
    bool quitAnsweringSave(const QString& window)
    {
        xdotool({"windowfocus", "--sync", window});
        xdotool({"key", "ctrl+q"});
        QElapsedTimer clock;
        clock.start();
        while (marlix.state() != QProcess::NotRunning && clock.elapsed() < test::kHangBoundMs) {
            for (const QString& id : windows()) {
                if (xdotool({"getwindowname", id}) != QLatin1String("Marlix") || geometry(id).height() < 40)
                    continue;
                xdotool({"windowfocus", "--sync", id});
                xdotool({"key", "Return"});
            }
            marlix.waitForFinished(500);
        }
        return marlix.state() == QProcess::NotRunning;
    }

    // Ends the program (terminated, killed after a minute) and the display.
    void finish()
    {
        if (marlix.state() != QProcess::NotRunning) {
            marlix.terminate();
            if (!marlix.waitForFinished(60000))
                marlix.kill();
        }
        if (xvfb.state() != QProcess::NotRunning) {
            xvfb.terminate();
            xvfb.waitForFinished(10000);
        }
    }
    // Ends the program and the display; for a failure's message, how the program stood (ended with
    // its status, or still running with its threads' stacks) and what it wrote to its error output.
    std::string finishedErrors()
    {
        const bool displayRan = xvfb.state() == QProcess::Running;
        std::string program;
        if (marlix.state() == QProcess::NotRunning || marlix.waitForFinished(0))
            program = marlix.exitStatus() == QProcess::CrashExit
                          ? "the program had ended by signal " + std::to_string(marlix.exitCode())
                          : "the program had ended with exit code " + std::to_string(marlix.exitCode());
        else
            program = "the program was still running; its threads:\n" + threadStacks();
        finish();
        return program + "\n" + marlix.readAllStandardError().toStdString() + "\n(Xvfb on " + displayName() +
               (displayRan ? " was running" : " had ended") + "; its errors: " +
               xvfbLog() + ")";
    }
    // The running program's threads as gdb shows them: where a start that stalled waits.
    std::string threadStacks()
    {
        if (Process::findExecutable(QStringLiteral("gdb")).isEmpty())
            return "(no gdb to show them)";
        QProcess gdb;
        gdb.start(QStringLiteral("gdb"), {"-p", QString::number(marlix.processId()), "-batch", "-nx", "-ex",
                                          "set pagination off", "-ex", "thread apply all bt"});
        if (!gdb.waitForStarted(10000) || !gdb.waitForFinished(120000)) {
            gdb.kill();
            gdb.waitForFinished(10000);
            return "(gdb did not answer)";
        }
        return gdb.readAllStandardOutput().toStdString();
    }

private:
    std::string xvfbLog() const
    {
        QFile log(root.filePath("xvfb.log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string();
    }
    QString display_;
};

// One xwd dump of the root window or of one window; null when the dump failed.
struct Screen {
    QImage image;
    bool valid() const { return !image.isNull(); }
    int width() const { return image.width(); }
    int height() const { return image.height(); }
    quint32 at(int x, int y) const { return image.pixel(x, y) & 0xffffffu; }
    bool operator==(const Screen& o) const { return image == o.image; }
};

// Points of `area` (clipped to the screen) matching `test`, every pixel.
inline int countWhere(const Screen& screen, const QRect& area, const std::function<bool(quint32)>& test)
{
    const QRect in = area.intersected(screen.image.rect());
    int found = 0;
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            found += test(screen.at(x, y)) ? 1 : 0;
    return found;
}

// The bounding box of the points of `area` (clipped to the screen) matching `test`.
inline QRect boundsWhere(const Screen& screen, const QRect& area, const std::function<bool(quint32)>& test)
{
    QRect box;
    const QRect in = area.intersected(screen.image.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            if (test(screen.at(x, y)))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

// Chart ink: not the light grey of the background and its grid (which stay where they are).
inline bool ink(quint32 p)
{
    const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
    const bool grey = std::abs(r - g) < 10 && std::abs(g - b) < 10;
    return !(grey && r > 150);
}

// The fill of a waypoint's label.
inline bool labelYellow(quint32 p)
{
    return (p >> 16 & 0xff) > 200 && (p >> 8 & 0xff) > 200 && (p & 0xff) < 90;
}

// The top-left corner of a `size` area inside `within` with no chart ink at all, or nothing.
inline std::optional<QPoint> emptyArea(const Screen& screen, const QRect& within, const QSize& size)
{
    for (int y = within.top(); y + size.height() <= within.bottom(); y += 10)
        for (int x = within.left(); x + size.width() <= within.right(); x += 10)
            if (countWhere(screen, QRect(QPoint(x, y), size), ink) == 0)
                return QPoint(x, y);
    return std::nullopt;
}

// Runs of rows (`alongRows`) or columns of `area` that hold a pixel passing `test`, each run
// ended by more than `gap` lines without one: the text lines of a menu, the titles of a menu bar.
inline QList<std::pair<int, int>> inkRuns(const QImage& image, const QRect& area, bool alongRows, int gap,
                                          const std::function<bool(QRgb)>& test)
{
    QList<std::pair<int, int>> runs;
    const QRect in = area.intersected(image.rect());
    const int first = alongRows ? in.top() : in.left(), last = alongRows ? in.bottom() : in.right();
    int start = -1, end = -1;
    for (int a = first; a <= last; ++a) {
        bool hit = false;
        const int from = alongRows ? in.left() : in.top(), to = alongRows ? in.right() : in.bottom();
        for (int b = from; b <= to && !hit; ++b)
            hit = test(alongRows ? image.pixel(b, a) : image.pixel(a, b));
        if (!hit)
            continue;
        if (start >= 0 && a - end > gap) {
            runs.append({start, end});
            start = -1;
        }
        if (start < 0)
            start = a;
        end = a;
    }
    if (start >= 0)
        runs.append({start, end});
    return runs;
}

// The menus of a window's menu bar, clicked and chosen as a user does, read off the screen
// (the test has no other way into a menu of the real program).
struct MenuBarOnScreen {
    ProgramOnXvfb& display;
    QString window;

    // The screen points of the menu bar's titles, left to right: the words of its first rows.
    QList<QPoint> titles()
    {
        const QRect inside = display.insideOf(window);
        const QImage image = display.image(window);
        QList<QPoint> found;
        const auto dark = [](QRgb p) { return std::max({qRed(p), qGreen(p), qBlue(p)}) < 110; };
        for (const auto& [left, right] : inkRuns(image, QRect(0, 2, std::min(image.width(), 700), 20), false, 8, dark))
            found << inside.topLeft() + QPoint((left + right) / 2, 12);
        return found;
    }

    // Clicks the menu `index` of the bar open; its window's id, or empty when none opened.
    QString open(int index)
    {
        const QList<QPoint> points = titles();
        if (index >= points.size())
            return {};
        const QStringList before = display.windows();
        display.xdotool({"mousemove", QString::number(points[index].x()), QString::number(points[index].y())});
        display.xdotool({"click", "1"});
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < kHangBoundMs && !display.programEnded()) {
            for (const QString& id : display.windows())
                if (!before.contains(id)) {
                    // Drawn once two reads of its rows agree.
                    QList<QPoint> last;
                    for (int look = 0; look < 50; ++look) {
                        QThread::msleep(100);
                        const QList<QPoint> now = rows(id);
                        if (now.size() > 1 && now == last)
                            return id;
                        last = now;
                    }
                    return id;
                }
            QThread::msleep(50);
        }
        return {};
    }

    // The screen points of an open menu's entries, top to bottom (enabled or not; separators
    // are no entries).
    QList<QPoint> rows(const QString& menu)
    {
        const QRect inside = display.insideOf(menu);
        const QImage image = display.image(menu);
        QList<QPoint> found;
        const auto ink = [](QRgb p) { return std::max({qRed(p), qGreen(p), qBlue(p)}) < 225; };
        for (const auto& [top, bottom] :
             inkRuns(image, QRect(28, 2, std::min(image.width() - 38, 200), image.height() - 4), true, 3, ink))
            if (bottom - top >= 5)
                found << inside.topLeft() + QPoint(60, (top + bottom) / 2);
        return found;
    }

    // Opens the menu `index` and clicks its entry `entry`; false when either is not there.
    bool choose(int index, int entry)
    {
        const QString menu = open(index);
        if (menu.isEmpty())
            return false;
        // A menu still being drawn shows fewer lines: read again for a while.
        QList<QPoint> entries = rows(menu);
        for (int look = 0; entry >= entries.size() && look < 50; ++look) {
            QThread::msleep(200);
            entries = rows(menu);
        }
        if (entry >= entries.size()) {
            display.xdotool({"key", "Escape"});
            return false;
        }
        display.xdotool({"mousemove", QString::number(entries[entry].x()), QString::number(entries[entry].y())});
        display.xdotool({"click", "1"});
        // Until the menu has gone.
        QElapsedTimer clock;
        clock.start();
        while (display.windows().contains(menu) && clock.elapsed() < kHangBoundMs)
            QThread::msleep(50);
        return true;
    }
};

// Three chart files a start refuses, a message each, written under `root`: the sample's harbour
// cell cut at half, a CATALOG.031 of random bytes and an empty cell. Their paths, or none when one
// could not be written.
inline QStringList brokenChartFiles(const QTemporaryDir& root)
{
    const QByteArray whole = fileBytes(dataPath(QStringLiteral("s57/maui/US5HA24M_ENC_ROOT/US5HA24M/US5HA24M.000")));
    QByteArray noise(4000, '\0');
    QRandomGenerator rng(124);
    for (char& c : noise)
        c = char(rng.bounded(256));
    const QStringList files = {
        writtenFile(root.filePath(QStringLiteral("cut")), QStringLiteral("US5HA24M.000"), whole.left(whole.size() / 2)),
        writtenFile(root.filePath(QStringLiteral("noise")), QStringLiteral("CATALOG.031"), noise),
        writtenFile(root.filePath(QStringLiteral("empty")), QStringLiteral("EMPTY.000"), QByteArray()),
    };
    return whole.isEmpty() || files.contains(QString()) ? QStringList() : files;
}

} // namespace marlix::test
