// The second engine's object tree, built from the chart reader's walk over an ISO 8211 file.
// The reading functions belong to ISO8211Wrap (where the rest of the program looks for them)
// and are defined here, beside the tree they build, so the chart reader needs nothing of the
// engine.

#include "engine/data/ISOFile.h"

#include "charts/s57/ISO8211Wrap.h"
#include "charts/s57/S57CatalogRecord.h"

#include <iostream>
#include <map>
#include <string_view>

namespace marlix {

namespace {

class TreeBuilder : public ISO8211Wrap::TreeSink {
public:
    void beginRecord() override { fields_.clear(); }
    void beginField(std::string_view tag) override
    {
        tag_ = std::string(tag);
        rows_.clear();
        datas_.clear();
        rowSize_ = 0;
    }
    void value(const ISO8211Wrap::TreeValue& value, bool endsRow) override
    {
        using Kind = ISO8211Wrap::TreeValue::Kind;
        // The rows of a field have one size: after the first, each row is made to measure, so a
        // row of 3 or 5 values does not keep room for 4 or 8 (the tree holds a row per point).
        if (datas_.empty() && rowSize_ > 0)
            datas_.reserve(rowSize_);
        ISOData data{std::string(value.subfield)};
        switch (value.kind) {
        case Kind::none: break;
        case Kind::unsignedInteger: data.setUInt(value.unsignedValue); break;
        case Kind::signedInteger: data.setInt(value.signedValue); break;
        case Kind::real: data.setFloat(value.realValue); break;
        case Kind::text: data.setString(value.text); break;
        case Kind::recordName: data.setRecord(ISODataRecord::fromBytes(value.bytes)); break;
        case Kind::longName: data.setAgency(ISODataAgency::fromBytes(value.bytes)); break;
        }
        datas_.push_back(std::move(data));
        if (endsRow) {
            if (rowSize_ == 0) {
                rowSize_ = datas_.size();
                datas_.shrink_to_fit();
            }
            rows_.emplace_back(std::move(datas_));
            datas_.clear();
        }
    }
    void endField() override { fields_.emplace_back(tag_, std::move(rows_)); }
    // A record without a kind (fewer than two fields, or a second tag that is no FieldType) is
    // left out and counted, so the tree never holds one.
    void endRecord() override
    {
        if (std::shared_ptr<const ISORecord> record = ISORecord::make(std::move(fields_)))
            records_.push_back(std::move(record));
        else
            ++leftOut_;
        fields_.clear();
    }

    // The tree; `message` (when given) gains the number of records left out.
    std::shared_ptr<ISOFile> tree(std::string* message)
    {
        if (message && leftOut_ > 0) {
            const std::string note = std::to_string(leftOut_) + (leftOut_ == 1 ? " record" : " records")
                                     + " without a record kind left out (fewer than two fields, or a second"
                                       " field tag that is no S-57 field)";
            *message = message->empty() ? note : *message + "; " + note;
        }
        return std::make_shared<ISOFile>(std::move(records_));
    }

private:
    std::vector<std::shared_ptr<const ISORecord>> records_;
    std::vector<ISOField> fields_;
    std::vector<ISORow> rows_;
    std::vector<ISOData> datas_;
    std::string tag_;
    std::size_t rowSize_ = 0; // of the field's first row
    std::size_t leftOut_ = 0;
};

} // namespace

std::shared_ptr<ISOFile> ISO8211Wrap::pathToISOFile(const std::string& path, std::string* message)
{
    TreeBuilder builder;
    if (!walkTree(path, builder, message))
        return nullptr;
    return builder.tree(message);
}

std::shared_ptr<ISOFile> ISO8211Wrap::load(const S57CatalogRecord& record)
{
    return pathToISOFile(record.path());
}

std::shared_ptr<ISOFile> ISO8211Wrap::dataToISOFile(std::vector<unsigned char> bytes, const std::string& name,
                                                    std::string* message)
{
    TreeBuilder builder;
    if (!walkTreeData(std::move(bytes), name, builder, message))
        return nullptr;
    return builder.tree(message);
}

void ISOFile::report() const
{
    report(std::cout);
    std::cout.flush();
}

void ISOFile::report(std::ostream& out) const
{
    out << "[ Chart ][records: " << records_.size() << "] " << std::string(42, '=') << '\n';
    for (const auto& record : records_)
        record->report(out);
    out << '\n' << "[ Census ] " << std::string(55, '=') << '\n';

    // By the kind's text form, then by tag.
    std::map<std::string_view, std::size_t> records;
    std::map<std::string_view, std::map<std::string_view, std::size_t>> tags;
    for (const auto& record : records_) {
        const std::string_view kind = record->recordType().caseName();
        ++records[kind];
        std::map<std::string_view, std::size_t>& kindTags = tags[kind];
        for (const ISOField& field : record->fields())
            ++kindTags[field.name()];
    }
    for (const auto& [kind, count] : records)
        out << "\t[" << kind << ": " << count << "]\n";
    out << "\n\n";
    for (const auto& [kind, counts] : tags) {
        out << "\t[" << kind << "]\n";
        for (const auto& [tag, count] : counts)
            out << "\t\t[" << tag << ": " << count << "]\n";
    }
}

} // namespace marlix
