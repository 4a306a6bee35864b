/*
 * Runs a program to its end and gathers its output, or launches one without waiting. The waiting
 * run fills one result stage by stage, so a failed start returns with only the error text set.
 */
#include "platform/Process.h"

#include <QProcess>
#include <QStandardPaths>

namespace marlix {

ProcessResult Process::run(const QString& program, const QStringList& args, const ProcessOptions& options)
{
    ProcessResult result;
    QProcess process;
    // No stdin: close it so a program that reads never waits for us.
    if (options.input.isEmpty())
        process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, args, QIODevice::ReadWrite);
    // The limit counts once for starting and again for finishing, so 30000 allows up to 60 seconds
    // in these two waits; 0 or less becomes -1, Qt's endless wait.
    if (!process.waitForStarted(options.timeoutMs > 0 ? options.timeoutMs : -1)) {
        result.errorString = process.errorString();
        return result;
    }
    result.started = true;
    if (!options.input.isEmpty()) {
        process.write(options.input);
        process.closeWriteChannel();
    }
    if (!process.waitForFinished(options.timeoutMs > 0 ? options.timeoutMs : -1)) {
        // The wait also answers false when the program has already ended, so only one still
        // running counts as timed out.
        if (process.state() != QProcess::NotRunning) {
            result.timedOut = true;
            result.errorString = QStringLiteral("%1 did not finish within %2 ms and was killed")
                                     .arg(program)
                                     .arg(options.timeoutMs);
            process.kill();
            // Lets the kill take effect before the output and exit status are read.
            process.waitForFinished(-1);
        }
    }
    result.output = process.readAllStandardOutput();
    result.errorOutput = process.readAllStandardError();
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    // After a crash exitCode stays -1; a timeout keeps its own message.
    if (!result.crashed)
        result.exitCode = process.exitCode();
    else if (!result.timedOut)
        result.errorString = process.errorString();
    return result;
}

bool Process::startDetached(const QString& program, const QStringList& args, qint64* pid)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached(pid);
}

QString Process::findExecutable(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

} // namespace marlix
