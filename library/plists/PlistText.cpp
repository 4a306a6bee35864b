/*
 * Holds the text rules for chart lists: reading a number at the start of a text, expanding home
 * paths and dropping characters XML cannot carry. Both number readers share one clean-up step and
 * answer 0 for text without a number and for a value out of range. Nothing here keeps state.
 */
#include "library/plists/PlistText.h"

#include "platform/Paths.h"

#include <QDir>

#include <charconv>

namespace marlix::plists {

namespace {

QByteArray numberStart(const QString& text)
{
    QByteArray bytes = text.trimmed().toLatin1();
    // std::from_chars accepts a minus but no plus sign, so "+12" would otherwise read as 0.
    if (bytes.startsWith('+'))
        bytes.remove(0, 1);
    return bytes;
}

} // namespace

double leadingDouble(const QString& text)
{
    const QByteArray bytes = numberStart(text);
    double value = 0;
    const auto result = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    return result.ec == std::errc() ? value : 0.0;
}

qint64 leadingInteger(const QString& text)
{
    const QByteArray bytes = numberStart(text);
    long long value = 0;
    const auto result = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), value);
    return result.ec == std::errc() ? qint64(value) : 0;
}

QString expandTilde(const QString& path)
{
    // Tested before the plain "~/" rule, which would match as well. Index 9 is just past
    // "~/Desktop", so the slash that follows is kept.
    if (path == QLatin1String("~/Desktop") || path.startsWith(QLatin1String("~/Desktop/")))
        return Paths::desktopDir() + path.mid(9);
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString withoutXmlForbidden(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                out += c;
                out += text[++i];
            }
            continue;
        }
        if (c.isLowSurrogate() || u == 0xFFFE || u == 0xFFFF || (u < 0x20 && u != '\t' && u != '\n' && u != '\r'))
            continue;
        out += c;
    }
    return out;
}

} // namespace marlix::plists
