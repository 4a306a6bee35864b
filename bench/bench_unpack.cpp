// Installing a downloaded chart package: a 200 MB package of 2,000 files (100 KB each, deflated,
// about half compressible like chart cells) unpacked over the installed edition by
// DownloadManagerCatalogItem::unpack (every entry checked, unpacked beside the content folder,
// swapped in, the old edition removed), against libzip's plain extraction of the same archive in
// the same run, after removing the old edition the way a plain update does. The window waits
// while a package unpacks on the main thread; goal: at most 10 % more than the plain extraction.

#include "BenchPackage.h"

#include "library/downloads/DownloadManagerCatalog.h"
#include "library/downloads/DownloadManagerCatalogItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <zip.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

using marlix::DownloadManagerCatalog;
using marlix::DownloadManagerCatalogItem;

constexpr int kFiles = 2000;
constexpr int kFileBytes = 100 * 1024;

struct Fixture {
    QTemporaryDir root;
    QString package;  // the archive both sides unpack
    std::shared_ptr<DownloadManagerCatalog> source;
    std::shared_ptr<DownloadManagerCatalogItem> item;
    QString error;
};

Fixture& fixture()
{
    static Fixture* f = [] {
        auto* made = new Fixture;
        const QString folder = made->root.filePath("source");
        QDir().mkpath(folder);
        // The source's own catalog file lives under the data home: the fixture's.
        qputenv("XDG_DATA_HOME", QFile::encodeName(made->root.filePath("data")));
        made->source = std::make_shared<DownloadManagerCatalog>(QStringLiteral("Bench"),
                                                                QStringLiteral("https://charts.example.org/catalog.xml"), folder);
        QDir().mkpath(QFileInfo(made->source->catalogFilePath()).path());
        QFile catalog(made->source->catalogFilePath());
        catalog.open(QIODevice::WriteOnly);
        catalog.write("<DODx><Header><date_created>2024-01-02</date_created><time_created>08:00</time_created></Header>"
                      "<cell><name>BENCH1</name><zipfile_location>https://charts.example.org/bench.zip</zipfile_location>"
                      "<zipfile_datetime_iso8601>2024-01-01T00:00:00Z</zipfile_datetime_iso8601></cell></DODx>\n");
        catalog.close();
        if (made->source->items().size() != 1) {
            made->error = "the catalog did not read";
            return made;
        }
        made->item = made->source->items().front();
        made->package = made->item->compressedPackagePath();
        if (!marlix::bench::writeChartPackage(made->package, kFiles, kFileBytes, 49))
            made->error = "the package could not be written";
        return made;
    }();
    return *f;
}

// libzip's own extraction: every entry read whole (so its CRC is checked) and written out.
bool plainExtract(const QString& archive, const QString& destination)
{
    int code = 0;
    zip_t* zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &code);
    if (!zip)
        return false;
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const QString path = destination + '/' + QString::fromUtf8(zip_get_name(zip, zip_uint64_t(i), 0));
        QDir().mkpath(QFileInfo(path).path());
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ok = file && fd >= 0;
        zip_int64_t n = 0;
        while (ok && (n = zip_fread(file, buffer.data(), buffer.size())) > 0)
            ok = ::write(fd, buffer.data(), size_t(n)) == n;
        ok = ok && n == 0;
        if (fd >= 0)
            ::close(fd);
        if (file)
            zip_fclose(file);
    }
    zip_discard(zip);
    return ok;
}

void BM_UnpackWithChecksAndSwap(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    if (!f.item->unpack()) {  // an installed edition to replace
        state.SkipWithError("unpack failed");
        return;
    }
    for (auto _ : state)
        if (!f.item->unpack())
            state.SkipWithError("unpack failed");
    state.SetBytesProcessed(state.iterations() * qint64(kFiles) * kFileBytes);
}
BENCHMARK(BM_UnpackWithChecksAndSwap)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlainLibzipExtraction(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.error.isEmpty()) {
        state.SkipWithError(f.error.toStdString().c_str());
        return;
    }
    const QString destination = f.root.filePath("plain");
    if (!plainExtract(f.package, destination)) {
        state.SkipWithError("plain extraction failed");
        return;
    }
    for (auto _ : state) {
        QDir(destination).removeRecursively();
        if (!plainExtract(f.package, destination))
            state.SkipWithError("plain extraction failed");
    }
    state.SetBytesProcessed(state.iterations() * qint64(kFiles) * kFileBytes);
}
BENCHMARK(BM_PlainLibzipExtraction)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return marlix::bench::runWithRatio(argc, argv, "BM_UnpackWithChecksAndSwap/iterations:3/real_time",
                                       "BM_PlainLibzipExtraction/iterations:3/real_time", "package unpack",
                                       "checked and swapped / plain libzip", "goal: at most 1.10",
                                       "a side did not run");
}
