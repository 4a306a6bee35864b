#pragma once
// Property lists (XML and binary) as QVariant trees:
//   bool        <true/> <false/>
//   qint64      <integer>         (an integer outside the signed 64-bit range is an error)
//   double      <real>
//   QString     <string>
//   QDateTime   <date>            (UTC, whole seconds in XML; the binary form counts seconds
//                                  from 2001-01-01 UTC and is read for 1932-12-13 .. 2069-01-19)
//   QByteArray  <data>
//   QVariantList <array>
//   QVariantMap <dict>
// Writing also accepts the other Qt integer types, float, QStringList and QVariantHash.
//
// Reading checks what the underlying parser lets through silently (malformed XML, values
// that do not parse, integers that overflow, dates out of range, empty or non-plist data)
// and gives a reason; a damaged file is never returned as a partial value. Numbers are read
// and written without regard to the C locale.

#include "platform/SaveReports.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <functional>

namespace marlix {

class PropertyList {
public:
    // Asked every few thousand values of an XML read, and between its steps; true gives up the
    // read: false, "stopped", `out` unchanged. libplist's own pass over the text (see the
    // source) reads a large text a piece at a time and is asked between pieces.
    using Stopped = std::function<bool()>;

    // About how many bytes of XML libplist's pass reads at a time (256 KiB). Small values cut
    // small texts too (for tests); it changes nothing in what is accepted.
    static void setCheckPieceBytes(qsizetype bytes);

    // Reads an XML or binary property list. On failure `out` is left unchanged and `error`
    // (when given) says what is wrong, naming the file.
    static bool readFile(const QString& path, QVariant& out, QString* error = nullptr, const Stopped& stopped = {});
    // As readFile, from bytes in memory.
    static bool fromData(const QByteArray& data, QVariant& out, QString* error = nullptr, const Stopped& stopped = {});

    // Writes `value` as an XML property list, whole or not at all (the old file stays as it
    // was when anything fails: platform/WholeFile). False with a reason for a value that has no
    // plist form and for a write that failed; `failure` then also names the system's error.
    static bool writeFile(const QString& path, const QVariant& value, QString* error = nullptr,
                          SaveFailure* failure = nullptr);

    // Writes `value` as a binary property list (libplist's writer), whole or not at all, with
    // the checks of writeFile; dates only within what the binary form is read for (above).
    static bool writeBinaryFile(const QString& path, const QVariant& value, QString* error = nullptr,
                                SaveFailure* failure = nullptr);
    static bool toBinary(const QVariant& value, QByteArray& out, QString* error = nullptr);

    // The XML text of `value`; empty when `value` (or something inside it) has no plist form.
    static QByteArray toXml(const QVariant& value);
    static bool toXml(const QVariant& value, QByteArray& out, QString* error);
};

} // namespace marlix
