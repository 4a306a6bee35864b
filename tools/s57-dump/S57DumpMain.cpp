// s57-dump PATH [--no-updates] | --class-table | --census PATH | --engine PATH [--report] | --attribute-table
//
// Reads an S-57 cell (with the update files beside it, NAME.001, NAME.002 ..., unless told not
// to) into the record model and prints a canonical, sorted text form of it: the data set
// parameters, every feature (class, long name, attributes, pointers to vectors and features)
// and every vector record (pointers and coordinates). tools/s57-vs-gdal compares it with GDAL.
//
//   DSID EDTN=<text> UPDN=<text> ISDT=<yyyymmdd> CSCL=<n> COMF=<n> SOMF=<n> ... LATLON=<0/1>
//   F <RCID> OBJL=<n> PRIM=<n> GRUP=<n> AGEN=<n> FIDN=<n> FIDS=<n>     features by RCID
//     A <ATTL> <value>                                                   by code, then file order
//     FSPT <RCNM> <RCID> <ORNT> <USAG> <MASK>                            in list order
//     FFPT <AGEN>:<FIDN>:<FIDS>                                          in list order
//   V <RCNM> <RCID> [deleted]                                            vectors by name, id
//     VRPT <RCNM> <RCID> <ORNT> <USAG> <TOPI> <MASK>
//     C <longitude> <latitude>            (S <longitude> <latitude> <depth> for soundings)
//
// "deleted" marks a vector that an update deleted: the model keeps it (features may still
// point at it). Values are printed with backslash, line feed and carriage return escaped as
// \\, \n and \r. FIDN is the unsigned 32-bit number of the file.
// Messages about files that could not be read go to standard error; the exit status is 1 when
// the base cell cannot be read, 2 for a usage error.
//
// --census PATH reads any ISO 8211 file (no updates) into the second engine's object tree and
// prints its report: every record, field, row and value, then the number of records of each
// kind and of fields of each tag per kind (ISOFile::report). Records without a kind, and an
// early stop at a damaged record, are said on standard error.
//
// --engine PATH reads the base cell alone (the second engine applies no update) into the object
// tree, converts it into the second engine's record model (ISO8211toIHOS57) and prints the
// same canonical form from it: "DSID DSNM=<text> UPDN=<n> CSCL=<n>", features by RCID with the
// class code as the record states it, the attributes the model keeps (by code, then record
// order), FSPT, and FFPT read from the record each feature keeps; vectors by name and id with
// VRPT and coordinates (9 decimals, as the model keeps them in double; a sounding's depth in
// tenths of a metre, as the model keeps it). A cell the conversion refuses: its line on
// standard error, exit status 1. With --report it prints IHOChart::report instead.
// --attribute-table lists the codes of the second engine's attribute cases, one a line.

#include "charts/s57/ISO8211Wrap.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Paths.h"
#include "engine/data/ISO8211toIHOS57.h"
#include "engine/data/ISOFile.h"
#include "tools/ToolHelp.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace marlix;

namespace {

std::string escaped(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

std::string dateText(S57CatalogRecord::Date date)
{
    const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(date)};
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d%02u%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return buffer;
}

// Vector keys that updates delete and do not insert again afterwards.
std::set<std::pair<std::int64_t, std::int64_t>> deletedVectors(const std::vector<std::string>& updates)
{
    std::set<std::pair<std::int64_t, std::int64_t>> deleted;
    for (const std::string& path : updates) {
        const std::shared_ptr<ISOFile> tree = ISO8211Wrap::pathToISOFile(path);
        if (!tree)
            continue;
        for (const auto& record : tree->records()) {
            const ISOData* rcnm = record->data("VRID", 0, "RCNM");
            const ISOData* rcid = record->data("VRID", 0, "RCID");
            const ISOData* ruin = record->data("VRID", 0, "RUIN");
            if (!rcnm || !rcid || !ruin || !rcnm->uintValue() || !rcid->uintValue() || !ruin->uintValue())
                continue;
            const auto key = std::make_pair(static_cast<std::int64_t>(*rcnm->uintValue()),
                                            static_cast<std::int64_t>(*rcid->uintValue()));
            if (*ruin->uintValue() == 2)
                deleted.insert(key);
            else if (*ruin->uintValue() == 1)
                deleted.erase(key);
        }
    }
    return deleted;
}

const char kUsage[] = "usage: s57-dump PATH [--no-updates] | s57-dump --class-table | s57-dump --census PATH |"
                     " s57-dump --engine PATH [--report] | s57-dump --attribute-table";

int usage()
{
    std::fprintf(stderr, "%s\n", kUsage);
    return 2;
}

int census(const std::string& path)
{
    std::string message;
    const std::shared_ptr<ISOFile> tree = ISO8211Wrap::pathToISOFile(path, &message);
    if (!tree) {
        std::fprintf(stderr, "s57-dump: %s: not an ISO 8211 file: %s\n", path.c_str(), message.c_str());
        return 1;
    }
    if (!message.empty())
        std::fprintf(stderr, "s57-dump: %s: %s\n", path.c_str(), message.c_str());
    tree->report();
    return 0;
}

// "130:7" -> "130 7".
std::string keyColumns(const std::string& key)
{
    std::string out = key;
    for (char& c : out) {
        if (c == ':')
            c = ' ';
    }
    return out;
}

int engine(const std::string& path, bool report)
{
    std::string message;
    const std::shared_ptr<ISOFile> tree = ISO8211Wrap::pathToISOFile(path, &message);
    if (!tree) {
        std::fprintf(stderr, "s57-dump: %s: not an ISO 8211 file: %s\n", path.c_str(), message.c_str());
        return 1;
    }
    if (!message.empty())
        std::fprintf(stderr, "s57-dump: %s: %s\n", path.c_str(), message.c_str());
    std::ostringstream failure;
    const std::shared_ptr<const IHOChart> chart = ISO8211toIHOS57::convertChartFrom(*tree, path, failure);
    if (!chart) {
        std::fprintf(stderr, "s57-dump: %s", failure.str().c_str());
        return 1;
    }
    if (report) {
        chart->report();
        return 0;
    }

    std::printf("DSID DSNM=%s UPDN=%lld CSCL=%llu\n", escaped(chart->dataSetName()).c_str(),
                static_cast<long long>(chart->updateNo()), static_cast<unsigned long long>(chart->scale()));
    std::vector<std::shared_ptr<const IHOFeature>> features = chart->features();
    std::stable_sort(features.begin(), features.end(), [](const auto& a, const auto& b) { return a->rcid() < b->rcid(); });
    for (const auto& feature : features) {
        std::string identifier = keyColumns(feature->objectIdentifier());
        std::istringstream parts(identifier);
        std::string agen, fidn, fids;
        parts >> agen >> fidn >> fids;
        std::printf("F %llu OBJL=%llu PRIM=%llu GRUP=%llu AGEN=%s FIDN=%s FIDS=%s\n",
                    static_cast<unsigned long long>(feature->rcid()), static_cast<unsigned long long>(feature->objl()),
                    static_cast<unsigned long long>(feature->prim()), static_cast<unsigned long long>(feature->grup()),
                    agen.c_str(), fidn.c_str(), fids.c_str());
        std::vector<IHOFeature::Attribute> attributes = feature->attributes();
        std::stable_sort(attributes.begin(), attributes.end(),
                         [](const auto& a, const auto& b) { return a.first.rawValue() < b.first.rawValue(); });
        for (const auto& [type, value] : attributes)
            std::printf("  A %lld %s\n", static_cast<long long>(type.rawValue()), escaped(value).c_str());
        for (const IHOFSPT& fspt : feature->fspts())
            std::printf("  FSPT %s %llu %llu %llu\n", keyColumns(fspt.key).c_str(),
                        static_cast<unsigned long long>(fspt.ornt), static_cast<unsigned long long>(fspt.usag),
                        static_cast<unsigned long long>(fspt.mask));
        // The model copies no feature-to-feature pointer: they are read from the kept record.
        for (const ISOField& field : feature->isoRecord()->fields()) {
            if (field.name() != "FFPT")
                continue;
            for (const ISORow& row : field.rows()) {
                for (const ISOData& data : row.datas()) {
                    if (data.agencyValue())
                        std::printf("  FFPT %s\n", data.agencyValue()->key().c_str());
                }
            }
            break;
        }
    }

    std::vector<std::shared_ptr<const IHOVector>> vectors = chart->vectors();
    std::stable_sort(vectors.begin(), vectors.end(), [](const auto& a, const auto& b) {
        return std::make_pair(a->rcnm(), a->rcid()) < std::make_pair(b->rcnm(), b->rcid());
    });
    for (const auto& vector : vectors) {
        std::printf("V %llu %llu\n", static_cast<unsigned long long>(vector->rcnm()),
                    static_cast<unsigned long long>(vector->rcid()));
        for (const IHOVRPT& vrpt : vector->vrpts())
            std::printf("  VRPT %s %llu %llu %llu %llu\n", keyColumns(vrpt.key).c_str(),
                        static_cast<unsigned long long>(vrpt.ornt), static_cast<unsigned long long>(vrpt.usag),
                        static_cast<unsigned long long>(vrpt.topi), static_cast<unsigned long long>(vrpt.mask));
        for (const IHOLatLon& latlon : vector->latlons())
            std::printf("  C %.9f %.9f\n", latlon.longitude(), latlon.latitude());
        for (const IHODepth& sounding : vector->soundings())
            std::printf("  S %.9f %.9f %.4f\n", sounding.longitude(), sounding.latitude(),
                        static_cast<double>(sounding.depth()));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (marlix::tools::helpAsked(argc, argv, kUsage))
        return 0;
    std::string path;
    bool updates = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-updates") == 0) {
            updates = false;
        } else if (std::strcmp(argv[i], "--census") == 0) {
            if (argc != 3 || i != 1)
                return usage();
            return census(argv[2]);
        } else if (std::strcmp(argv[i], "--engine") == 0) {
            if (i != 1 || argc < 3 || argc > 4 || (argc == 4 && std::strcmp(argv[3], "--report") != 0))
                return usage();
            return engine(argv[2], argc == 4);
        } else if (std::strcmp(argv[i], "--attribute-table") == 0) {
            if (argc != 2)
                return usage();
            for (const AttributeType type : AttributeType::allCases()) {
                if (type != AttributeType::unknown)
                    std::printf("%lld\n", static_cast<long long>(type.rawValue()));
            }
            return 0;
        } else if (std::strcmp(argv[i], "--class-table") == 0) {
            for (const std::uint32_t code : S57Feature::classCodes())
                std::printf("%u\n", code);
            return 0;
        } else if (argv[i][0] == '-' || !path.empty()) {
            return usage();
        } else {
            path = argv[i];
        }
    }
    if (path.empty())
        return usage();

    S57CatalogRecord base;
    base.setPath(path);
    S57ChartItems cell;
    std::string message;
    if (!cell.load(base, base, &message)) {
        std::fprintf(stderr, "s57-dump: %s: not an ISO 8211 file: %s\n", path.c_str(), message.c_str());
        return 1;
    }
    if (!message.empty())
        std::fprintf(stderr, "s57-dump: %s: reading stopped: %s\n", path.c_str(), message.c_str());
    std::vector<std::string> updatePaths;
    if (updates)
        updatePaths = S57Paths::updatePaths(path);
    for (const std::string& updatePath : updatePaths) {
        S57CatalogRecord update;
        update.setPath(updatePath);
        if (!cell.load(base, update, &message))
            std::fprintf(stderr, "s57-dump: %s: not an ISO 8211 file: %s\n", updatePath.c_str(), message.c_str());
        else if (!message.empty())
            std::fprintf(stderr, "s57-dump: %s: reading stopped: %s\n", updatePath.c_str(), message.c_str());
    }

    const std::string refusal = cell.refusal();
    if (!refusal.empty())
        std::fprintf(stderr, "s57-dump: %s: the chart loader refuses this cell: %s\n", path.c_str(), refusal.c_str());

    std::printf("DSID EDTN=%s UPDN=%s ISDT=%s CSCL=%u COMF=%u SOMF=%u HDAT=%u VDAT=%u SDAT=%u PROF=%u PRSP=%u "
                "DSTR=%u LATLON=%d\n",
                escaped(base.edition()).c_str(), escaped(base.update()).c_str(), dateText(base.issueDate()).c_str(),
                base.compiledScale(), cell.coordinateMultiplier(), cell.soundingMultiplier(), cell.horizontalDatum(),
                cell.verticalDatum(), cell.soundingDatum(), cell.profile(), cell.specification(),
                cell.dataStructure(), cell.latlon() ? 1 : 0);

    std::vector<std::shared_ptr<S57Feature>> features = cell.s57Features();
    std::sort(features.begin(), features.end(), [](const auto& a, const auto& b) {
        return static_cast<std::uint32_t>(a->recordID()) < static_cast<std::uint32_t>(b->recordID());
    });
    for (const auto& feature : features) {
        std::printf("F %u OBJL=%u PRIM=%u GRUP=%u AGEN=%u FIDN=%u FIDS=%u\n",
                    static_cast<std::uint32_t>(feature->recordID()), feature->objectCode(), feature->geometry(),
                    feature->group(), static_cast<std::uint32_t>(feature->agency()),
                    static_cast<std::uint32_t>(feature->identification()),
                    static_cast<std::uint32_t>(feature->identificationSubdivision()));
        std::vector<S57FeatureAttribute> attributes = feature->s57FeatureAttributes();
        std::stable_sort(attributes.begin(), attributes.end(),
                         [](const auto& a, const auto& b) { return a.getCode() < b.getCode(); });
        for (const S57FeatureAttribute& attribute : attributes)
            std::printf("  A %u %s\n", attribute.getCode(), escaped(attribute.stringValue()).c_str());
        for (const S57FeatureSpatial& spatial : feature->s57FeatureSpatials())
            std::printf("  FSPT %d %u %u %u %u\n", spatial.recordName(), static_cast<std::uint32_t>(spatial.recordID()),
                        spatial.orient(), spatial.usage(), spatial.mask());
        for (const S57FeatureRecord& record : feature->s57FeatureRecords())
            std::printf("  FFPT %u:%u:%u\n", static_cast<std::uint32_t>(record.agency()),
                        static_cast<std::uint32_t>(record.identification()),
                        static_cast<std::uint32_t>(record.identificationSubdivision()));
    }

    const auto deleted = deletedVectors(updatePaths);
    std::vector<std::shared_ptr<S57Vector>> vectors;
    for (const auto& [key, vector] : cell.s57Vectors())
        vectors.push_back(vector);
    std::sort(vectors.begin(), vectors.end(), [](const auto& a, const auto& b) {
        return std::make_pair(a->recordName(), a->recordID()) < std::make_pair(b->recordName(), b->recordID());
    });
    for (const auto& vector : vectors) {
        const bool gone = deleted.count({vector->recordName(), vector->recordID()}) != 0;
        std::printf("V %u %u%s\n", vector->recordName(), vector->recordID(), gone ? " deleted" : "");
        for (const S57VectorPointer& pointer : vector->s57VectorPointers())
            std::printf("  VRPT %d %u %u %u %u %u\n", pointer.recordName(), static_cast<std::uint32_t>(pointer.recordID()),
                        pointer.orient(), pointer.usage(), pointer.topology(), pointer.mask());
        if (vector->hasDepth()) {
            for (const S57Depth& depth : vector->s57Depths())
                std::printf("  S %.7f %.7f %.4f\n", depth.positionOnGPS().x, depth.positionOnGPS().y, depth.depth());
        } else {
            for (const S57Coordinate& coordinate : vector->s57Coordinates())
                std::printf("  C %.7f %.7f\n", coordinate.positionOnGPS().x, coordinate.positionOnGPS().y);
        }
    }
    return 0;
}
