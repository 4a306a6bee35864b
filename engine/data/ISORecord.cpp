/*
 * Decides a record's kind from its second field, builds the record only when there is one, and
 * finds single values by tag, row and label.
 */
#include "engine/data/ISORecord.h"

#include <ostream>

namespace marlix {

std::optional<FieldType> ISORecord::kindOf(const std::vector<ISOField>& fields)
{
    if (fields.size() < 2)
        return std::nullopt;
    return FieldType::init(fields[1].name());
}

std::shared_ptr<const ISORecord> ISORecord::make(std::vector<ISOField> fields)
{
    const std::optional<FieldType> type = kindOf(fields);
    if (!type)
        return nullptr;
    // The constructor is private, so std::make_shared could not call it. The fields are moved only
    // here, after kindOf() has read them.
    return std::shared_ptr<const ISORecord>(new ISORecord(std::move(fields), *type));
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
        // The first field with this tag settles the answer, even when it lacks the label.
        return nullptr;
    }
    return nullptr;
}

void ISORecord::report(std::ostream& out) const
{
    out << "\t[ Record ][fields: " << fields_.size() << "]\n";
    for (const ISOField& field : fields_)
        field.report(out);
}

} // namespace marlix
