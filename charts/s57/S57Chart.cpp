#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ObjectsModel.h"

#include "charts/s57/ISO8211Wrap.h"
#include "platform/Format.h"
#include "platform/MainQueue.h"

#include <algorithm>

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
    // By file name, so the base file comes first and its updates follow in number order.
    for (const std::shared_ptr<S57CatalogRecord>& file : catalogRecords_->s57CatalogRecordsSortedByPath()) {
        if (file->baseName() != baseName || !isNumberedExtension(file->extension()))
            continue;
        const bool isBase = file.get() == record.get();
        if (!readAny && !isBase)
            continue; // an update listed without its base file before it
        if (!isBase) {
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
        std::string why;
        if (!cell->load(*record, *file, &why))
            return drop(file->key() + ": " + (why.empty() ? std::string("not an ISO 8211 file") : why));
        readAny = true;
        if (!why.empty()) {
            // Cut short or a damaged record: what was read stays, but no update may build on it.
            stopped.clear();
            setMessage(damage, file->key() + ": " + why);
            break;
        }
    }
    if (!readAny)
        return drop("no file of " + baseName + " was read");
    if (const std::string refusal = cell->refusal(); !refusal.empty())
        return drop(baseName + ": " + refusal);
    cell->linkObjects();
    cell->setS57CatalogRecord(record);
    cell->sortS57Features(model);
    if (!stopped.empty()) {
        setMessage(message, "updates stop before " + stopped);
        setMessage(damage, "updates stop before " + stopped);
    } else if (damage && !damage->empty()) {
        setMessage(message, *damage);
    }
    return cell;
}

bool S57Chart::load(const std::shared_ptr<S57CatalogRecord>& record, const S52Model* model, std::string* message)
{
    std::string damage;
    std::shared_ptr<S57ChartItems> cell = loadCell(record, model, message, &damage);
    if (!cell)
        return false;
    // The list of cells is the main thread's: the finished cell joins it there.
    const auto added = MainQueue::sync([&] {
        record->setDamage(damage);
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
