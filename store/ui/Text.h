#pragma once
// Text helpers shared by the object store and the windows over it. Every offset, count and
// position counts user-perceived characters (grapheme clusters): "e" with a combining accent,
// a flag or a family emoji is one character, whatever its UTF-16 length.
//
// Offsets outside the text are the caller's error: a debug build stops on an assertion, a
// release build answers the empty text (or none); nothing ever reads outside the text.
// Searches are literal: case-sensitive, no locale, no regular expressions, and a match must
// start and end between characters (a bare "e" is not found inside "é" written as e + accent).

#include <QByteArray>
#include <QString>

#include <optional>

namespace marlix::text {

// Number of characters in `text`.
qsizetype characterCount(const QString& text);

// The text of `key` in the application's string table; the key itself when it has no entry.
QString localized(const QString& key);

// The first character; none for the empty text.
std::optional<QString> firstCharacter(const QString& text);

// The character at offset i (0 <= i < count).
QString character(const QString& text, qsizetype i);

// Characters i through j, both included (0 <= i <= j < count).
QString substring(const QString& text, qsizetype from, qsizetype through);

// Characters 0 through i, included: i + 1 characters (0 <= i < count).
QString prefix(const QString& text, qsizetype through);

// The first n characters; n below 1 gives the empty text (n <= count).
QString substringTo(const QString& text, qsizetype n);

// The text after the first n characters (0 <= n <= count).
QString substringFrom(const QString& text, qsizetype n);

// The offset from the start of the whole text of the first occurrence of `needle` at or after
// offset `from` (0 <= from <= count); none when absent or `needle` is empty.
std::optional<qsizetype> index(const QString& text, const QString& needle, qsizetype from = 0);

// The offset of the start of the last occurrence of `needle`; none when absent or empty.
std::optional<qsizetype> lastIndex(const QString& text, const QString& needle);

// The first character upper- or lower-cased (locale-free), the rest unchanged.
QString capitalizingFirstLetter(const QString& text);
QString lowercasingFirstLetter(const QString& text);

// The text as UTF-8 bytes; constData() is NUL-terminated for as long as the array lives.
// None when the text holds an unpaired surrogate (it has no UTF-8 form).
std::optional<QByteArray> utf8Pointer(const QString& text);

// The text as UTF-8 bytes with the terminating NUL as the array's last byte (size() counts
// it). None when the text holds an unpaired surrogate.
std::optional<QByteArray> utf8CString(const QString& text);

// A new random UUID as 36 characters: upper-case hexadecimal digits 8-4-4-4-12 with hyphens.
QString uuid();

// Prints `line` and a line end on standard output in one write, so that lines printed by two
// threads do not interleave.
void printLine(const QString& line);

} // namespace marlix::text
