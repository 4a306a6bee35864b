// Writing a catalogue (CATALOG.031) for a folder of cells, and the data set identification of a
// cell or update file. The writer loads every base cell to learn its coverage, so it is Qt code.
#include "core/S57Controller.h"
#include "charts/iso8211/ISO8211Field.h"
#include "charts/iso8211/ISO8211FieldDescriptor.h"
#include "charts/iso8211/ISO8211File.h"
#include "charts/iso8211/ISO8211Record.h"
#include "charts/iso8211/ISO8211SubfieldDescriptor.h"
#include "charts/s52/S52Model.h"
#include "charts/s57/ISO8211Wrap.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ObjectsModel.h"
#include "charts/s57/S57Paths.h"
#include "charts/s57/S57Strings.h"
#include "platform/Format.h"

#include <QPainterPath>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace marlix {

namespace {

constexpr char kUnitTerminator = '\x1f';

std::string bytesText(const ISO8211Bytes& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The CATD field's bytes: every value followed by the unit terminator (the writer adds the
// field terminator).
std::string catalogueDirectory(unsigned recordId, const std::string& file, const NavPoint& southWest,
                               const NavPoint& northEast)
{
    std::string out;
    const auto put = [&out](const std::string& value) {
        out += value;
        out += kUnitTerminator;
    };
    put("CD");
    put(std::to_string(recordId));
    put(file);
    put("BIN");
    put(format("%.16g", southWest.y));
    put(format("%.16g", southWest.x));
    put(format("%.16g", northEast.y));
    put(format("%.16g", northEast.x));
    return out;
}

// An empty presentation library: the writer needs the cells' coverage, not their look-ups.
const S52Model& noLookups()
{
    static const auto* model = new S52Model;
    return *model;
}

// The bounds (x longitude, y latitude) of every position of the cell's vectors; false when it
// has none.
bool vectorBounds(const S57ChartItems& cell, NavPoint& southWest, NavPoint& northEast)
{
    bool any = false;
    for (const auto& [key, vector] : cell.s57Vectors()) {
        for (const S57Coordinate& coordinate : vector->s57Coordinates()) {
            if (!coordinate.hasPosition())
                continue;
            const NavPoint p = coordinate.positionOnGPS();
            if (!any) {
                southWest = northEast = p;
                any = true;
                continue;
            }
            southWest = {std::min(southWest.x, p.x), std::min(southWest.y, p.y)};
            northEast = {std::max(northEast.x, p.x), std::max(northEast.y, p.y)};
        }
    }
    return any;
}

} // namespace

std::optional<ISO8211Wrap::DataSetIdentification> ISO8211Wrap::dataSetIdentification(const std::string& path)
{
    ISO8211File file;
    if (!file.open(path))
        return std::nullopt;
    // The DSID is in the first data record; a file that does not start with one is not a cell.
    ISO8211Record* record = file.nextRecord();
    if (!record)
        return std::nullopt;
    const ISO8211Field* field = record->findField("DSID");
    if (!field)
        return std::nullopt;
    DataSetIdentification identification;
    const ISO8211FieldDescriptor* descriptor = field->descriptor();
    for (const auto& [name, into] : {std::pair{"EDTN", &identification.edition}, std::pair{"UPDN", &identification.update}}) {
        const ISO8211SubfieldDescriptor* subfield = descriptor->subfieldNamed(name);
        if (!subfield)
            return std::nullopt;
        const std::optional<ISO8211Bytes> bytes = field->subfieldBytes(subfield, 0);
        if (!bytes)
            return std::nullopt;
        *into = S57Strings::utf8OrLatin1(S57Strings::untilZero(bytesText(subfield->valueBytes(*bytes))));
    }
    return identification;
}

bool ISO8211Wrap::save(const std::string& catalogPath, S57CatalogRecords& into, std::string* message,
                       const std::string& cellFolder, S57CatalogRecords* listedOnly)
{
    const auto fail = [message](std::string reason) {
        if (message)
            *message = std::move(reason);
        return false;
    };
    if (message)
        message->clear();
    if (cellFolder.find_first_of("/\\") != std::string::npos || cellFolder == "..")
        return fail("the cell folder must be one name beside the catalogue: " + cellFolder);
    const std::string folder = cellFolder.empty() ? S57Paths::folderOf(catalogPath)
                                                  : S57Paths::folderOf(catalogPath) + "/" + cellFolder;
    // What a FILE entry says before a cell's name.
    const std::string filePrefix = cellFolder.empty() ? std::string() : cellFolder + "\\";

    // The folder's names, in byte order (a listing order of our own, so the file is the same
    // on every run).
    std::set<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.insert(it->path().filename().string());
    if (error)
        return fail(folder + ": " + error.message());

    S57Controller projection;
    projection.setScale(2500);
    projection.chartSize();

    ISO8211File file;
    ISO8211FieldDescriptor control, recordIdentifier, directory;
    bool ok = file.setLeaderValues('3', 'L', 'E', '1', ' ', " ! ", 3, 4, 4);
    ok = ok && control.define("0000", "", "0001CATD", 0, 0);
    ok = ok && recordIdentifier.define("0001", "ISO 8211 Record Identifier", "", 0, 5, "(b12)");
    ok = ok && directory.define("CATD", "Catalogue Directory Field", "", 1, 6);
    for (const auto& [name, format] : {std::pair{"RCNM", "A"}, {"RCID", "I"}, {"FILE", "A"}, {"IMPL", "A"},
                                       {"SLAT", "R"}, {"WLON", "R"}, {"NLAT", "R"}, {"ELON", "R"}})
        ok = ok && directory.appendSubfield(name, format);
    if (!ok)
        return fail("the catalogue's descriptors are refused");
    file.appendDescriptor(&control);
    file.appendDescriptor(&recordIdentifier);
    file.appendDescriptor(&directory);
    if (!listedOnly && !file.createFile(catalogPath))
        return fail(file.errorText());

    unsigned written = 0;
    std::vector<std::string> skipped;
    for (const std::string& name : names) {
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos || name.compare(dot + 1, std::string::npos, "000") != 0)
            continue;
        auto record = std::make_shared<S57CatalogRecord>();
        record->setBinaryPrimary(true);
        record->setPath((std::filesystem::path(folder) / name).string());
        into.addS57CatalogRecord(record);

        // A chart of its own over a catalogue of this base cell alone: only the base file is read.
        S57Chart chart;
        auto catalogue = std::make_shared<S57CatalogRecords>();
        catalogue->addS57CatalogRecord(record);
        chart.setS57CatalogRecords(catalogue);
        std::string why;
        const std::shared_ptr<S57ChartItems> cell = chart.loadCell(record, &noLookups(), &why);
        if (!cell) {
            // The reader's reason may name the file itself, by name or by path: once is enough.
            const std::string path = record->path() + ": ";
            if (why.rfind(path, 0) == 0)
                why.erase(0, path.size());
            skipped.push_back(why.rfind(name + ": ", 0) == 0 ? why : name + ": " + why);
            continue;
        }
        const QPainterPath& coverage = cell->coveragePath(projection);
        NavPoint southWest, northEast;
        bool bounded = !coverage.isEmpty();
        if (bounded) {
            const QRectF bounds = coverage.boundingRect();
            southWest = projection.mercatorPointToPosition({bounds.x(), bounds.y()});
            northEast = projection.mercatorPointToPosition({bounds.x() + bounds.width(), bounds.y() + bounds.height()});
        } else {
            // A cell without coverage areas (test sets such as ECDIS Chart 1 have none) is
            // listed with the bounds of all its positions rather than left out of its own set.
            bounded = vectorBounds(*cell, southWest, northEast);
        }
        S57ObjectsModel::s57Objects().s57ObjectRemove(*cell);
        record->removeAllS57Objects();
        if (!bounded) {
            skipped.push_back(name + ": no coverage and no positions");
            continue;
        }

        const std::string base = name.substr(0, dot);
        for (unsigned i = 0; i <= 999; ++i) {
            const std::string listed = base + format(".%03u", i);
            if (!names.count(listed))
                break;
            if (written >= 0xFFFF) {
                file.discard();
                return fail("too many files for one catalogue");
            }
            ++written;
            if (listedOnly) {
                auto entry = std::make_shared<S57CatalogRecord>();
                entry->setPath((std::filesystem::path(folder) / listed).string());
                entry->setFormat("BIN");
                entry->setBinaryPrimary(i == 0);
                // As the catalogue's text would give them back.
                entry->setSouthLatitude(static_cast<float>(southWest.y));
                entry->setWestLongitude(static_cast<float>(southWest.x));
                entry->setNorthLatitude(static_cast<float>(northEast.y));
                entry->setEastLongitude(static_cast<float>(northEast.x));
                listedOnly->addS57CatalogRecord(std::move(entry));
                continue;
            }
            ISO8211Record data(&file);
            ISO8211Field* identifier = data.appendField(&recordIdentifier);
            ISO8211Field* entry = identifier ? data.appendField(&directory) : nullptr;
            const std::string id{static_cast<char>(written & 0xFF), static_cast<char>((written >> 8) & 0xFF)};
            const std::string catd = catalogueDirectory(written, filePrefix + listed, southWest, northEast);
            const bool stored = entry
                                && data.storeFieldBytes(identifier, 0, ISO8211Bytes(reinterpret_cast<const unsigned char*>(id.data()), id.size()))
                                && data.storeFieldBytes(entry, 0, ISO8211Bytes(reinterpret_cast<const unsigned char*>(catd.data()), catd.size()))
                                && data.writeToFile();
            if (!stored) {
                const std::string reason = file.errorText();
                file.discard();
                return fail(catalogPath + ": writing " + listed + " failed" + (reason.empty() ? "" : ": " + reason));
            }
        }
    }
    if (written == 0) {
        if (!listedOnly)
            file.discard();
        // Each cell passed over on a line of its own: a message lists them one under another.
        std::string reason = "no cell of " + folder + " could be listed";
        for (const std::string& each : skipped)
            reason += "\n" + each;
        return fail(reason);
    }
    if (!listedOnly && !file.close())
        return fail(file.errorText());
    if (message) {
        for (const std::string& each : skipped)
            *message += (message->empty() ? "" : "\n") + each;
    }
    return true;
}

bool S57CatalogRecords::save(const std::string& catalogPath, std::string* message, const std::string& cellFolder)
{
    return ISO8211Wrap::save(catalogPath, *this, message, cellFolder);
}

bool S57CatalogRecords::listCells(const std::string& folder, std::string* message)
{
    S57CatalogRecords baseCells;
    return ISO8211Wrap::save(folder + "/CATALOG.031", baseCells, message, {}, this);
}

} // namespace marlix
