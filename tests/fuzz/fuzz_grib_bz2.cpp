// The bzip2 road of a GRIB file (".bz2"): arbitrary bytes unpacked in memory, as the GRIB
// window does, and to a file, then every message decoded. Checks: no crash; a refused input
// says why and leaves the result untouched (in memory) or absent (on disk); both roads agree;
// the cap holds; the decoder keeps its row promise.

#include "FuzzCheck.h"

#include "platform/Bzip2.h"
#include "weather/Grib1Decoder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdlib>

using marlix::fuzz::check;
using marlix::fuzz::privateFolder;

namespace {

// Small, so a bomb costs the fuzzer little; the program's own cap runs the same code.
constexpr qint64 kCap = qint64(8) << 20;
QString folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string place = privateFolder("fuzz_grib_bz2");
    folder = QString::fromStdString(place);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray unpacked("untouched");
    QString error;
    const bool inMemory = marlix::Bzip2::decompress(input, unpacked, &error, kCap);
    if (!inMemory) {
        check(!error.isEmpty() && unpacked == "untouched");
    } else {
        check(unpacked.size() <= kCap);
    }

    const QString in = folder + QStringLiteral("/in.grb.bz2"), out = folder + QStringLiteral("/in.grb");
    {
        QFile file(in);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(input) == input.size());
    }
    QFile::remove(out);
    QString fileError;
    const bool onDisk = marlix::Bzip2::decompressFile(in, out, &fileError, kCap);
    check(onDisk == inMemory);
    if (onDisk) {
        QFile file(out);
        check(file.open(QIODevice::ReadOnly) && file.readAll() == unpacked);
    } else {
        check(!fileError.isEmpty() && !QFileInfo::exists(out));
    }
    // Nothing but the two files: no temporary is left behind.
    check(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size() == (onDisk ? 2 : 1));
    if (!inMemory)
        return 0;

    marlix::Grib1Input grib(reinterpret_cast<const std::uint8_t*>(unpacked.constData()), std::size_t(unpacked.size()));
    marlix::Grib1Message message;
    for (int index = 0; index < 10000 && marlix::grib1ReadMessage(grib, message) == marlix::grib1MessageRead; ++index)
        check(message.values.size() == std::size_t(message.ni) * message.rowCount);
    return 0;
}
