#include "charts/s52/S52Field.h"

namespace marlix {

S52Field S52Field::s52FieldWithString(std::string_view line, size_t lineNumber)
{
    S52Field field;
    field.fieldString_ = line;
    field.lineNumber_ = lineNumber;
    return field;
}

std::string_view S52Field::fieldIdentification() const
{
    return fieldString_.substr(0, 4);
}

std::string_view S52Field::fieldValue() const
{
    // A line cut at a unit separator inside its head is shorter than the head.
    if (fieldString_.size() <= 9)
        return {};
    return fieldString_.substr(9);
}

} // namespace marlix
