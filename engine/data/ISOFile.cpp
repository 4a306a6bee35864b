// The second engine's object tree, built from the chart reader's walk over an ISO 8211 file.
// The reading functions belong to ISO8211Wrap (where the rest of the program looks for them)
// and are defined here, beside the tree they build, so the chart reader needs nothing of the
// engine.

#include "engine/data/ISOFile.h"

#include "charts/s57/ISO8211Wrap.h"
#include "charts/s57/S57CatalogRecord.h"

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
    }
    void value(const ISO8211Wrap::TreeValue& value, bool endsRow) override
    {
        using Kind = ISO8211Wrap::TreeValue::Kind;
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
            rows_.emplace_back(std::move(datas_));
            datas_.clear();
        }
    }
    void endField() override { fields_.emplace_back(tag_, std::move(rows_)); }
    void endRecord() override { records_.push_back(std::make_shared<const ISORecord>(std::move(fields_))); }

    std::shared_ptr<ISOFile> tree() { return std::make_shared<ISOFile>(std::move(records_)); }

private:
    std::vector<std::shared_ptr<const ISORecord>> records_;
    std::vector<ISOField> fields_;
    std::vector<ISORow> rows_;
    std::vector<ISOData> datas_;
    std::string tag_;
};

} // namespace

std::shared_ptr<ISOFile> ISO8211Wrap::pathToISOFile(const std::string& path, std::string* message)
{
    TreeBuilder builder;
    if (!walkTree(path, builder, message))
        return nullptr;
    return builder.tree();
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
    return builder.tree();
}

} // namespace marlix
