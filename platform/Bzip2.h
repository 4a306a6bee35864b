#pragma once
// bzip2 decompression in process (files of several concatenated streams too). Damaged or
// truncated input is an error, never a short result.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace marlix {

class Bzip2 {
public:
    static constexpr qint64 defaultMemoryLimit = qint64(1) << 30;   // bytes out, in memory
    static constexpr qint64 defaultFileLimit = qint64(16) << 30;    // bytes out, to a file

    // Decompresses `in` into `out`. Fails (with `out` unchanged) on damaged, truncated or empty
    // input, or when the result would exceed `maxBytes`.
    static bool decompress(const QByteArray& in, QByteArray& out, QString* error = nullptr,
                           qint64 maxBytes = defaultMemoryLimit);

    // Decompresses the file `inPath` to `outPath`, written whole or not at all (a private
    // temporary file beside it, renamed into place).
    static bool decompressFile(const QString& inPath, const QString& outPath,
                               QString* error = nullptr, qint64 maxBytes = defaultFileLimit);
};

} // namespace marlix
