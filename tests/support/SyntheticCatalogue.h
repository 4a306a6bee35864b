#pragma once
// Exchange-set catalogues ("CATALOG.031") made with our ISO 8211 writer, for the chart index's
// tests and benchmark: one CATD record per entry (FILE, IMPL, SLAT/WLON/NLAT/ELON) and, unless
// asked otherwise, an empty file for each listed name, since the catalogue read keeps only
// records whose file exists.

#include "charts/iso8211/ISO8211Field.h"
#include "charts/iso8211/ISO8211FieldDescriptor.h"
#include "charts/iso8211/ISO8211File.h"
#include "charts/iso8211/ISO8211Record.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace marlix::test {

struct CatalogueEntry {
    std::string file;
    double south = 0, west = 0, north = 0, east = 0;
    std::string implementation = "BIN";
};

// Writes `folder`/CATALOG.031 (making the folder) and answers its path; empty when it could not
// be written.
inline std::string writeCatalogue(const std::string& folder, const std::vector<CatalogueEntry>& entries,
                                  bool makeFiles = true)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string path = folder + "/CATALOG.031";
    ISO8211File file;
    ISO8211FieldDescriptor control, identifier, directory;
    bool ok = file.setLeaderValues('3', 'L', 'E', '1', ' ', " ! ", 3, 4, 4);
    ok = ok && control.define("0000", "", "0001CATD", 0, 0);
    ok = ok && identifier.define("0001", "ISO 8211 Record Identifier", "", 0, 5, "(b12)");
    ok = ok && directory.define("CATD", "Catalogue Directory Field", "", 1, 6);
    for (const auto& [name, format] : {std::pair{"RCNM", "A"}, {"RCID", "I"}, {"FILE", "A"}, {"IMPL", "A"},
                                       {"SLAT", "R"}, {"WLON", "R"}, {"NLAT", "R"}, {"ELON", "R"}})
        ok = ok && directory.appendSubfield(name, format);
    file.appendDescriptor(&control);
    file.appendDescriptor(&identifier);
    file.appendDescriptor(&directory);
    if (!ok || !file.createFile(path))
        return {};
    unsigned id = 0;
    for (const CatalogueEntry& entry : entries) {
        ++id;
        std::string catd;
        const auto put = [&catd](const std::string& value) {
            catd += value;
            catd += '\x1f';
        };
        char number[64];
        put("CD");
        put(std::to_string(id));
        put(entry.file);
        put(entry.implementation);
        for (const double v : {entry.south, entry.west, entry.north, entry.east}) {
            std::snprintf(number, sizeof number, "%.9g", v);
            put(number);
        }
        const std::string rcid{char(id & 0xFF), char((id >> 8) & 0xFF)};
        ISO8211Record record(&file);
        ISO8211Field* idField = record.appendField(&identifier);
        ISO8211Field* catdField = idField ? record.appendField(&directory) : nullptr;
        const auto bytes = [](const std::string& s) {
            return ISO8211Bytes(reinterpret_cast<const unsigned char*>(s.data()), s.size());
        };
        if (!catdField || !record.storeFieldBytes(idField, 0, bytes(rcid))
            || !record.storeFieldBytes(catdField, 0, bytes(catd)) || !record.writeToFile()) {
            file.discard();
            return {};
        }
        if (makeFiles)
            std::ofstream(folder + "/" + entry.file, std::ios::binary);
    }
    return file.close() ? path : std::string();
}

} // namespace marlix::test
