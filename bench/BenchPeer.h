#pragma once
// Running the peer program a bench is measured against. A peer's run is never cut short by a
// clock: beside eight busy loops python3's plistlib took longer than the process layer's default
// 30 s over 50,000 track points, and the bench then reported the peer as missing. A peer that
// hangs is ended by ctest's guard, or by the person running the bench.

#include "platform/Process.h"

#include <QString>
#include <QStringList>

#include <string>

namespace marlix::bench {

inline ProcessResult runPeer(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    ProcessOptions options;
    options.input = input;
    options.timeoutMs = 0;
    return Process::run(program, args, options);
}

// Why a peer's run gave nothing to measure, for the bench's error line.
inline std::string peerFailure(const QString& program, const ProcessResult& r)
{
    const std::string name = program.toStdString();
    if (!r.started)
        return name + " could not be started: " + r.errorString.toStdString();
    if (r.crashed)
        return name + " was ended by a signal";
    if (r.exitCode != 0) {
        const QByteArray first = r.errorOutput.trimmed().split('\n').value(0);
        return name + " exited with status " + std::to_string(r.exitCode) + (first.isEmpty() ? "" : ": " + first.toStdString());
    }
    return name + " gave an answer the bench cannot read";
}

} // namespace marlix::bench
