#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ObjectsModel.h"

#include "charts/iso8211/ISO8211Common.h"
#include "charts/s57/ISO8211Wrap.h"
#include "platform/Format.h"
#include "platform/MainQueue.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace marlix {

namespace {

// "000" to "999": an update number; anything else is no file of the cell.
bool isNumberedExtension(const std::string& extension)
{
    return extension.size() == 3 && std::all_of(extension.begin(), extension.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<long long> updateNumber(const std::string& text)
{
    long long value = 0;
    if (!parseInt(text, value) || value < 0)
        return std::nullopt;
    return value;
}

void setMessage(std::string* message, std::string text)
{
    if (message)
        *message = std::move(text);
}

std::string hex8(std::uint32_t value) { return format("%08X", value); }

// The whole file, for its CRC and then its reading; false when it cannot be read (the reading
// of the path then says why).
bool readWhole(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    bytes.clear();
    unsigned char chunk[65536];
    bool ok = true;
    while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, file)) {
        if (bytes.size() + got > kISO8211MaxFileSize) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ok = ok && !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Why `bytes` are not the file the catalogue lists; empty when they are, or when the catalogue
// gives no CRC.
std::string crcMismatch(const S57CatalogRecord& file, const std::vector<unsigned char>& bytes)
{
    if (!file.crc())
        return {};
    const std::uint32_t actual = S57CatalogRecord::crc32(bytes.data(), bytes.size());
    if (actual == *file.crc())
        return {};
    return "its CRC " + hex8(actual) + " is not the catalogue's " + hex8(*file.crc());
}

} // namespace

S57Chart::S57Chart() : catalogRecords_(std::make_shared<S57CatalogRecords>()) {}

void S57Chart::addS57ChartItems(std::shared_ptr<S57ChartItems> cell)
{
    if (cell)
        cells_.push_back(std::move(cell));
}

void S57Chart::removeS57ChartItems(const S57ChartItems* cell)
{
    const auto it = std::find_if(cells_.begin(), cells_.end(), [cell](const auto& each) { return each.get() == cell; });
    if (it == cells_.end())
        return;
    S57ObjectsModel::s57Objects().s57ObjectRemove(**it);
    cells_.erase(it);
}

std::shared_ptr<S57ChartItems> S57Chart::loadCell(const std::shared_ptr<S57CatalogRecord>& record, const S52Model* model,
                                                  std::string* message, std::string* damage)
{
    std::string damageHere; // also when the caller does not ask, for the refusal below
    if (!damage)
        damage = &damageHere;
    setMessage(message, {});
    setMessage(damage, {});
    if (!record || !record->binaryPrimary() || !catalogRecords_) {
        setMessage(message, "not a base cell of this exchange set");
        return nullptr;
    }
    auto cell = std::make_shared<S57ChartItems>();
    const std::string baseName = record->baseName();
    bool readAny = false;
    std::string stopped;
    const auto drop = [&](std::string why) {
        S57ObjectsModel::s57Objects().s57ObjectRemove(*cell);
        if (!record->loaded())
            record->removeAllS57Objects();
        setMessage(message, std::move(why));
        return nullptr;
    };
    // Nothing of the cell can be drawn, but it is there and broken: said as damage, so the
    // loader marks it rather than leaving its area looking like open water.
    const auto unreadable = [&](std::string why) {
        setMessage(damage, why);
        return drop(std::move(why));
    };
    // By file name, so the base file comes first and its updates follow in number order.
    for (const std::shared_ptr<S57CatalogRecord>& file : catalogRecords_->s57CatalogRecordsOfCellSortedByPath(baseName)) {
        if (!isNumberedExtension(file->extension()))
            continue;
        const bool isBase = file.get() == record.get();
        if (!readAny && !isBase)
            continue; // an update listed without its base file before it
        if (!isBase) {
            // A listed update that is not there: the cell stops before it, and says so in the
            // words the catalogue's reading marked it with.
            std::error_code error;
            if (!std::filesystem::is_regular_file(file->path(), error)) {
                stopped = S57CatalogRecord::missingFileReason(file->key(), false);
                break;
            }
            // An update applies only on top of the one before it, of the same edition; a gap, a
            // repeat or another edition would change the cell into something never issued.
            const std::optional<ISO8211Wrap::DataSetIdentification> identification =
                ISO8211Wrap::dataSetIdentification(file->path());
            const std::optional<long long> previous = updateNumber(record->update());
            const std::optional<long long> next = identification ? updateNumber(identification->update) : std::nullopt;
            if (!identification) {
                stopped = file->key() + " is not a readable update";
                break;
            }
            if (identification->edition != record->edition()) {
                stopped = file->key() + " is of edition " + identification->edition + ", the cell of edition "
                          + record->edition();
                break;
            }
            if (!previous || !next || *next != *previous + 1) {
                stopped = file->key() + " is update " + identification->update + ", the next one is "
                          + (previous ? std::to_string(*previous + 1) : std::string("unknown"));
                break;
            }
            if (file->issueDate() < record->issueDate()) {
                stopped = file->key() + " is dated before the cell";
                break;
            }
        }
        // A file that is not the one the catalogue lists (cut on a record boundary, changed):
        // a base cell is read as far as it goes and marked; an update is not applied.
        std::vector<unsigned char> bytes;
        const bool haveBytes = file->crc() && readWhole(file->path(), bytes);
        const std::string mismatch = haveBytes ? crcMismatch(*file, bytes) : std::string();
        if (!isBase && !mismatch.empty()) {
            stopped = file->key() + ": " + mismatch;
            break;
        }
        std::string why;
        const bool opened = haveBytes ? ISO8211Wrap::loadData(*record, std::move(bytes), file->path(), *cell, &why)
                                      : cell->load(*record, *file, &why);
        if (!opened) {
            const std::string reason = file->key() + ": " + (why.empty() ? std::string("not an ISO 8211 file") : why);
            if (isBase)
                return unreadable(mismatch.empty() ? reason : reason + "; " + mismatch);
            stopped = reason; // nothing of it was applied
            break;
        }
        readAny = true;
        if (!why.empty() || !mismatch.empty()) {
            // Cut short or a damaged record: what was read stays, but no update may build on it.
            stopped.clear();
            setMessage(damage, file->key() + ": " + (why.empty() ? mismatch : mismatch.empty() ? why : why + "; " + mismatch));
            break;
        }
    }
    if (!readAny)
        return drop("no file of " + baseName + " was read");
    if (const std::string refusal = cell->refusal(); !refusal.empty()) {
        // A cell read whole but of a kind we do not draw is refused; one cut before it says
        // what it is cannot be drawn either, but it is a broken cell.
        if (!damage->empty())
            return unreadable(*damage + "; " + refusal);
        return drop(baseName + ": " + refusal);
    }
    cell->linkObjects();
    cell->setS57CatalogRecord(record);
    // Read whole: its points stay as they are until it is unloaded.
    for (const auto& [key, vector] : cell->s57Vectors())
        if (vector)
            vector->shrinkToFit();
    cell->sortS57Features(model);
    if (!stopped.empty()) {
        setMessage(message, "updates stop before " + stopped);
        setMessage(damage, "updates stop before " + stopped);
    } else if (!damage->empty()) {
        setMessage(message, *damage);
    }
    return cell;
}

bool S57Chart::load(const std::shared_ptr<S57CatalogRecord>& record, const S52Model* model, std::string* message)
{
    std::string damage;
    std::shared_ptr<S57ChartItems> cell = loadCell(record, model, message, &damage);
    if (!cell && damage.empty())
        return false;
    if (!cell) {
        // Nothing drawable: an empty cell carries the mark, so the record is loaded and
        // marked like a cell cut short, and is not taken again on every pass.
        cell = std::make_shared<S57ChartItems>();
        cell->setS57CatalogRecord(record);
    }
    // The list of cells is the main thread's: the finished cell joins it there.
    const auto added = MainQueue::sync([&] {
        record->setDamage(damage);
        // Read whole: what the catalogue found missing has come back since.
        if (damage.empty())
            record->setMissing({});
        record->setLoaded(true);
        addS57ChartItems(cell);
        loaded_ = true;
    });
    if (!added) {
        S57ObjectsModel::s57Objects().s57ObjectRemove(*cell);
        record->removeAllS57Objects();
        setMessage(message, "quitting");
        return false;
    }
    return true;
}

bool S57Chart::load(const std::string&, const std::shared_ptr<S57CatalogRecord>& record, std::string* message)
{
    return load(record, nullptr, message);
}

void S57Chart::resetPaths()
{
    if (!loaded_)
        return;
    for (const std::shared_ptr<S57ChartItems>& cell : cells_)
        cell->resetPaths();
}

void S57Chart::setS52Lupts(const S52Model* model)
{
    for (const std::shared_ptr<S57ChartItems>& cell : cells_) {
        for (const std::shared_ptr<S57Feature>& feature : cell->s57Features())
            cell->setS52LuptForFeature(*feature, model);
    }
}

} // namespace marlix
