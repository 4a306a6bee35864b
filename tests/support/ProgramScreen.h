#pragma once
// For tests of the built program under Xvfb: running a helper program (xdotool, xwd) on the
// test's display, and an xwd dump of a window as an image.

#include "platform/Process.h"

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtEndian>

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

} // namespace marlix::test
