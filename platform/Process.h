#pragma once
// Runs outside programs with an argument list: never through a shell, so no argument is ever
// interpreted as shell syntax.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace marlix {

struct ProcessOptions {
    QByteArray input;          // written to the program's standard input, which is then closed
    int timeoutMs = 30000;     // the program is killed after this long; <= 0 waits forever
};

struct ProcessResult {
    bool started = false;      // false when the program could not be started at all
    bool timedOut = false;     // killed because the timeout passed
    bool crashed = false;      // ended by a signal (including our kill on timeout)
    int exitCode = -1;         // meaningful only when it exited normally
    QByteArray output;         // standard output
    QByteArray errorOutput;    // standard error
    QString errorString;       // why it failed to start / was killed

    // Started, ran to its end and exited with status 0.
    bool ok() const { return started && !timedOut && !crashed && exitCode == 0; }
};

class Process {
public:
    // Runs `program` (a path, or a name looked up in PATH) with `args` and waits for it.
    // Safe to call from any thread; it blocks that thread, so the main thread should hand
    // anything slow to a queue rather than freeze the window until the timeout.
    static ProcessResult run(const QString& program, const QStringList& args,
                             const ProcessOptions& options = {});

    // Starts `program` with `args` and does not wait. True when it started.
    static bool startDetached(const QString& program, const QStringList& args,
                              qint64* pid = nullptr);

    // The full path of an executable named `name` in PATH; empty when there is none.
    static QString findExecutable(const QString& name);
};

} // namespace marlix
