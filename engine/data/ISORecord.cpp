#include "engine/data/ISORecord.h"

namespace marlix {

ISORecord::ISORecord(std::vector<ISOField> fields) : fields_(std::move(fields))
{
    if (fields_.size() >= 2)
        recordTag_ = fields_[1].name();
}

const ISOData* ISORecord::data(std::string_view tag, std::size_t row, std::string_view label) const
{
    for (const ISOField& field : fields_) {
        if (field.name() != tag)
            continue;
        if (row >= field.rows().size())
            return nullptr;
        for (const ISOData& value : field.rows()[row].datas()) {
            if (value.name() == label)
                return &value;
        }
        return nullptr;
    }
    return nullptr;
}

} // namespace marlix
