/*
 * Works on text by grapheme cluster while QString stores UTF-16 units. Most functions first build
 * the table of cluster start positions, check the caller's offsets against its size, then cut with
 * slice() or translate a found position back with characterAt(). The table is rebuilt on each
 * call, so a loop over character() walks the whole text every time. Range checks must come before
 * slice(), which indexes the table unchecked.
 */
#include "store/ui/Text.h"

#include "platform/Bundle.h"

#include <QTextBoundaryFinder>
#include <QUuid>

#include <cstdio>
#include <vector>

namespace marlix::text {

namespace {

// The UTF-16 positions where characters start, and the text's length last: a text of n
// characters gives n + 1 positions.
std::vector<qsizetype> boundaries(const QString& text)
{
    // Position 0 is there even for the empty text, so size() - 1 is the character count in every
    // case. "e" + accent + "x" gives 0, 2, 3: two characters.
    std::vector<qsizetype> result{0};
    if (text.isEmpty())
        return result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary() answers -1 once it is past the end, which ends the loop.
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
        result.push_back(p);
    if (result.back() != text.size())  // the finder always ends at the length; be sure anyway
        result.push_back(text.size());
    return result;
}

// The characters [from, to) of a text with boundaries `b`.
QString slice(const QString& text, const std::vector<qsizetype>& b, qsizetype from, qsizetype to)
{
    return text.mid(b[from], b[to] - b[from]);
}

// Returns a value only so that it can stand before the comma in a return statement; the callers
// discard it and answer what follows the comma.
bool callerError(const char* what)
{
    Q_ASSERT_X(false, "marlix::text", what);
    Q_UNUSED(what);
    return false;
}

// The character offset of UTF-16 position `pos`, or -1 when a character does not start there.
qsizetype characterAt(const std::vector<qsizetype>& b, qsizetype pos)
{
    // The binary search relies on the positions ascending. With 0, 2, 3 position 2 gives character
    // 1, while position 1 lands on the entry 2, differs from it and gives -1.
    const auto it = std::lower_bound(b.begin(), b.end(), pos);
    return it != b.end() && *it == pos ? it - b.begin() : -1;
}

bool onBoundaries(const std::vector<qsizetype>& b, qsizetype pos, qsizetype length)
{
    return characterAt(b, pos) >= 0 && characterAt(b, pos + length) >= 0;
}

// Cases the whole first cluster, so an accent stays with its letter. The result may be longer than
// the input: "ß" upper-cased is "SS".
QString changeFirst(const QString& text, bool upper)
{
    if (text.isEmpty())
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    const QString first = text.left(end);
    return (upper ? first.toUpper() : first.toLower()) + text.mid(end);
}

} // namespace

qsizetype characterCount(const QString& text) { return qsizetype(boundaries(text).size()) - 1; }

QString localized(const QString& key) { return Bundle::localizedString(key); }

std::optional<QString> firstCharacter(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const auto b = boundaries(text);
    return slice(text, b, 0, 1);
}

QString character(const QString& text, qsizetype i)
{
    const auto b = boundaries(text);
    const qsizetype count = qsizetype(b.size()) - 1;
    if (i < 0 || i >= count)
        return callerError("character offset outside the text"), QString();
    return slice(text, b, i, i + 1);
}

QString substring(const QString& text, qsizetype from, qsizetype through)
{
    const auto b = boundaries(text);
    const qsizetype count = qsizetype(b.size()) - 1;
    // through may be at most count - 1, because the slice ends at entry through + 1 and the last
    // entry is count. In "abcd", 1 through 2 gives "bc".
    if (from < 0 || through < from || through >= count)
        return callerError("substring offsets outside the text or out of order"), QString();
    return slice(text, b, from, through + 1);
}

QString prefix(const QString& text, qsizetype through)
{
    const auto b = boundaries(text);
    const qsizetype count = qsizetype(b.size()) - 1;
    if (through < 0 || through >= count)
        return callerError("prefix offset outside the text"), QString();
    return slice(text, b, 0, through + 1);
}

QString substringTo(const QString& text, qsizetype n)
{
    // Tested before the upper bound, so zero and negative counts are ordinary input here and not a
    // caller error.
    if (n < 1)
        return QString();
    const auto b = boundaries(text);
    const qsizetype count = qsizetype(b.size()) - 1;
    if (n > count)
        return callerError("substring count beyond the text"), QString();
    return slice(text, b, 0, n);
}

QString substringFrom(const QString& text, qsizetype n)
{
    const auto b = boundaries(text);
    const qsizetype count = qsizetype(b.size()) - 1;
    // n equal to count is allowed and gives the empty text.
    if (n < 0 || n > count)
        return callerError("substring count beyond the text"), QString();
    return slice(text, b, n, count);
}

std::optional<qsizetype> index(const QString& text, const QString& needle, qsizetype from)
{
    const auto b = boundaries(text);
    const qsizetype count = qsizetype(b.size()) - 1;
    if (from < 0 || from > count)
        return callerError("search start outside the text"), std::nullopt;
    if (needle.isEmpty())
        return std::nullopt;
    // A hit inside a cluster is passed over and the search resumes one UTF-16 unit later. In "e" +
    // accent + "e", looking for "e" rejects position 0, since its end at 1 is no boundary, then
    // accepts position 2 and answers offset 1.
    for (qsizetype pos = text.indexOf(needle, b[from], Qt::CaseSensitive); pos >= 0;
         pos = text.indexOf(needle, pos + 1, Qt::CaseSensitive)) {
        if (onBoundaries(b, pos, needle.size()))
            return characterAt(b, pos);
    }
    return std::nullopt;
}

std::optional<qsizetype> lastIndex(const QString& text, const QString& needle)
{
    if (needle.isEmpty() || needle.size() > text.size())
        return std::nullopt;
    const auto b = boundaries(text);
    // Position 0 has to end the loop by hand: pos - 1 would be -1, which lastIndexOf() reads as
    // the end of the text, and the search would start over.
    for (qsizetype pos = text.lastIndexOf(needle, -1, Qt::CaseSensitive); pos >= 0;
         pos = pos > 0 ? text.lastIndexOf(needle, pos - 1, Qt::CaseSensitive) : -1) {
        if (onBoundaries(b, pos, needle.size()))
            return characterAt(b, pos);
    }
    return std::nullopt;
}

QString capitalizingFirstLetter(const QString& text) { return changeFirst(text, true); }

QString lowercasingFirstLetter(const QString& text) { return changeFirst(text, false); }

std::optional<QByteArray> utf8Pointer(const QString& text)
{
    // toUtf8() would put a replacement character for a lone surrogate and report nothing, so the
    // check comes first.
    if (!text.isValidUtf16())
        return std::nullopt;
    return text.toUtf8();
}

std::optional<QByteArray> utf8CString(const QString& text)
{
    std::optional<QByteArray> bytes = utf8Pointer(text);
    if (bytes)
        bytes->append('\0');
    return bytes;
}

QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

void printLine(const QString& line)
{
    // The line end joins the bytes before the single fwrite; the flush makes the line appear at
    // once even when stdout is a buffered pipe.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace marlix::text
