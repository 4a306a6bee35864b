#pragma once
// Shared helpers for every test executable: event-loop spinning, data paths, and the
// modal-dialog watchdog's answer hook.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <cstddef>
#include <functional>

class QWidget;

namespace marlix {
struct ProcessResult;
}

namespace marlix::test {

// How long a wait for something that must happen may last before the test calls it lost. It only
// ends a broken run and is never a speed expectation: beside a full parallel run and busy loops a
// sanitizer build takes many seconds for what takes milliseconds alone (a transponder's two mail
// processes took over 10 s so, and five-second waits of the account tests ran out). A passing
// wait returns as soon as its condition holds.
inline constexpr int kHangBoundMs = 120000;
inline constexpr std::chrono::milliseconds kHangBound{kHangBoundMs};

// Runs the Qt event loop until `condition` holds or `timeoutMs` passes; returns whether it held.
bool spinUntil(const std::function<bool()>& condition, int timeoutMs = kHangBoundMs);

// Runs the event loop until `progress()` reaches `target`, failing only when it stays put for
// `stallMs`: a loaded machine works through a long log slowly, a broken one stops.
bool spinUntilReached(const std::function<std::size_t()>& progress, std::size_t target, int stallMs = 20000);

// Collects the messages logged while it lives.
class LogCapture {
public:
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        lines().clear();
    }
    static QStringList& lines()
    {
        static QStringList captured;
        return captured;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); }
    QtMessageHandler previous_ = nullptr;
};

// Runs the event loop for `ms` milliseconds.
void spinFor(int ms);

// Absolute path of a file under tests/data.
QString dataPath(const QString& relative);

// Absolute path under ../shared/testdata or ../../shared/testdata (empty when neither is there).
QString sharedDataPath(const QString& relative);

// The Python that scripts/setup installs (/usr/bin/python3) before any other python3 on PATH:
// a version manager's shim there can take seconds to start, which a loaded machine turns into
// a peer timeout. Empty when there is none.
QString python3();

// Whether the peer program `name` failed to start (`run` is its outcome). Under CI=true, where
// scripts/setup has installed every peer, a missing one also fails the test.
bool peerMissing(const ProcessResult& run, const char* name);

// The source tree's root.
QString sourcePath(const QString& relative);

// A file of the build tree (tools/, the program itself).
QString binaryPath(const QString& relative);

// The de_DE.UTF-8 locale, made once by localedef and kept in the build tree (making it takes
// seconds). Answers the folder to hand a child as LOCPATH, or empty with `why` said.
QString germanLocaleFolder(QString* why);

// Runs this test program again under de_DE.UTF-8 (from `localeFolder`) with
// MARLIX_LOCALE_CHILD=1 and only the tests `filter` names; answers what went wrong, or empty
// when exactly one test ran and passed.
QString germanLocaleChildFailure(const QString& localeFolder, const QString& filter);

// A modal dialog in a test fails it, unless a test installs an answerer: the watchdog hands it
// every modal widget it finds, and the answerer closes it (accept/reject/click a button).
// Destroying the guard restores the failing behaviour.
class ModalAnswerer {
public:
    explicit ModalAnswerer(std::function<void(QWidget*)> answer);
    ~ModalAnswerer();
    ModalAnswerer(const ModalAnswerer&) = delete;
    ModalAnswerer& operator=(const ModalAnswerer&) = delete;
    int count() const;
};

} // namespace marlix::test
