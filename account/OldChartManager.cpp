/*
 * Appends an entry to a property-list file by reading the list whole, rebuilding it in memory and
 * writing it back whole. updateMarlixChartsPlistWithName() chains listWithEntry(), the binary
 * encoding and writeWhole(); the first step that fails ends the chain with one printed line. The
 * writer hook is process-wide state, used by the static update and guarded by writerMutex.
 */
#include "account/OldChartManager.h"

#include "account/Derovoz.h"
#include "account/OldChartDetails.h"
#include "account/ProgressWindow.h"
#include "account/Sailor.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/WholeFile.h"
#include "store/ui/Text.h"

#include <QFileInfo>
#include <QIODevice>
#include <QBuffer>
#include <QVariantMap>

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>

namespace marlix {

namespace {

std::mutex writerMutex;

OldChartManager::Writer& writerSlot()
{
    static OldChartManager::Writer writer;
    return writer;
}

// The index of a key the chart library itself reads: a plain non-negative decimal number
// without sign or leading zeros (ChartManagerModel::load skips any other).
std::optional<qint64> decimalIndex(const QString& key)
{
    bool ok = false;
    const qint64 index = key.toLongLong(&ok);
    // Comparing with the number's own text rejects forms that toLongLong() accepts: "007" parses
    // to 7 but prints as "7", so it is carried over as a foreign key.
    if (!ok || index < 0 || key != QString::number(index))
        return std::nullopt;
    return index;
}

// The new list; none when the file's list cannot be read whole.
std::optional<QVariantMap> listWithEntry(const QString& path, const QString& name, const QString& chartPath)
{
    QVariant read;
    if (!QFileInfo(path).isFile() || !PropertyList::readFile(path, read) || read.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap old = read.toMap();
    QVariantMap list;
    std::optional<qint64> largest;
    for (auto it = old.cbegin(); it != old.cend(); ++it) {
        const std::optional<qint64> index = decimalIndex(it.key());
        if (!index) {
            list.insert(it.key(), it.value());
            continue;
        }
        const std::optional<OldChartDetails> entry = OldChartDetails::decode(it.value());
        if (!entry)
            return std::nullopt;
        // The map iterates in text order, where "10" comes before "9", so the largest index is
        // tracked by value and not taken from the last key.
        largest = largest ? std::max(*largest, *index) : *index;
        list.insert(it.key(), entry->dictionary());
    }
    // One more than this would overflow a signed 64-bit integer, so the update fails instead. An
    // empty optional compares unequal and passes.
    if (largest == std::numeric_limits<qint64>::max())
        return std::nullopt;
    // Gaps are not filled: keys "0", "1" and "5" give 6.
    const qint64 next = largest ? *largest + 1 : 0;
    list.insert(QString::number(next), OldChartDetails(0, name, chartPath).dictionary());
    return list;
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    OldChartManager::Writer writer;
    {
        // The hook is copied under the lock and called after its release, so a writer may itself
        // call setWriter() without a deadlock.
        std::lock_guard lock(writerMutex);
        writer = writerSlot();
    }
    if (!writer)
        return WholeFile::write(path, bytes, nullptr, WholeFile::Folder::existing);
    // A custom writer fills a memory buffer first, so one that fails part way returns before the
    // file at path is touched.
    QByteArray written;
    QBuffer file(&written);
    if (!file.open(QIODevice::WriteOnly) || !writer(file, bytes))
        return false;
    return WholeFile::write(path, written, nullptr, WholeFile::Folder::existing);
}

} // namespace

OldChartManager::OldChartManager(QObject* parent) : QObject(parent), newProgressWindow_(std::make_unique<ProgressWindow>())
{
}

OldChartManager::~OldChartManager() = default;

void OldChartManager::checkForNewChart()
{
    const QString purchases = Paths::chartPurchasesPlistPath();
    Q_UNUSED(purchases);
    if (const auto account = Derovoz::sailor()) {
        const auto subscriptions = account->subscriptions();
        Q_UNUSED(subscriptions);
    }
}

void OldChartManager::updateMarlixChartsPlistWithName(const QString& name, const QString& chartPath)
{
    const QString path = Paths::chartsPlistPath();
    const std::optional<QVariantMap> list = listWithEntry(path, name, chartPath);
    QByteArray bytes;
    if (!list || !PropertyList::toBinary(*list, bytes) || !writeWhole(path, bytes))
        text::printLine(QStringLiteral("ERROR in loading the Plist"));
}

void OldChartManager::setWriter(Writer writer)
{
    std::lock_guard lock(writerMutex);
    writerSlot() = std::move(writer);
}

} // namespace marlix
