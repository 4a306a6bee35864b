// libFuzzer target for the ISO 8211 reader: opens the input as a file, reads every record and
// decodes every subfield of every occurrence in every way a caller can, then edits a copy of each
// record through the writing side. Seed corpus: the cells of tests/data/ecdis-chart1/ENC_ROOT.

#include "charts/iso8211/ISO8211FieldDescriptor.h"
#include "charts/iso8211/ISO8211File.h"
#include "charts/iso8211/ISO8211Record.h"
#include "charts/iso8211/ISO8211SubfieldDescriptor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace marlix;

namespace {

volatile std::size_t sink;

void decodeField(const ISO8211Field& field)
{
    const ISO8211FieldDescriptor& descriptor = *field.descriptor();
    const int count = field.occurrenceCount();
    for (int k = 0; k < count; ++k) {
        if (const auto occurrence = field.occurrenceBytes(k))
            sink = sink + occurrence->size();
        for (int i = 0; i < descriptor.subfieldCount(); ++i) {
            const ISO8211SubfieldDescriptor* subfield = descriptor.subfieldAt(i);
            const auto bytes = field.subfieldBytes(subfield, k);
            if (!bytes)
                continue;
            std::size_t consumed = 0;
            sink = sink + subfield->readText(*bytes, &consumed).size() + consumed;
            sink = sink + static_cast<std::size_t>(subfield->readInteger(*bytes, &consumed)) + consumed;
            const double real = subfield->readReal(*bytes, &consumed);
            sink = sink + (real == real ? 1 : 0) + consumed;
            sink = sink + subfield->valueBytes(*bytes).size();
        }
    }
    sink = sink + field.subfieldBytes(nullptr, count).has_value();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ISO8211File file;
    if (!file.openData(std::vector<unsigned char>(data, data + size), "fuzz"))
        return 0;
    int records = 0;
    while (const ISO8211Record* record = file.nextRecord()) {
        for (int i = 0; i < record->fieldCount(); ++i)
            decodeField(*record->fieldAt(i));
        // Edit a copy: set the first subfield of each field's first and next-new occurrence.
        if (++records <= 4) {
            std::unique_ptr<ISO8211Record> copy = record->clone();
            for (int i = 0; i < copy->fieldCount(); ++i) {
                const ISO8211Field* field = copy->fieldAt(i);
                const ISO8211FieldDescriptor* descriptor = field->descriptor();
                if (descriptor->subfieldCount() == 0)
                    continue;
                const std::string name = descriptor->subfieldAt(0)->name();
                const int count = field->occurrenceCount();
                copy->storeTextSubfield(descriptor->tag(), 0, name, 0, "X");
                copy->storeIntegerSubfield(descriptor->tag(), 0, name, count, 7);
                copy->storeRealSubfield(descriptor->tag(), 0, name, 0, 2.5);
            }
            for (int i = 0; i < copy->fieldCount(); ++i)
                decodeField(*copy->fieldAt(i));
        }
    }
    return 0;
}
