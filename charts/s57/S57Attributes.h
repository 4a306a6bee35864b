#pragma once
// The S-57 attributes the program shows, by attribute code: the codes of the S-57 attribute
// catalogue it lists, plus 22031 to 22046 (zoom levels 0 to 15), 22076 (a name) and 22077 (an
// information text). Each has the kind of its value and its readable key, the short lower-case
// name both chart engines label the attribute with ("color", "depth minimum").
//
// One constant table, standard library only: the readable objects (S57ObjectsModel) and the
// second engine's attribute vocabulary (AttributeType) read it from any thread.

#include <cstdint>
#include <span>

namespace marlix {

class S57Attributes {
public:
    // A list of value codes (kept only when not empty), a number (kept only when not 0, except
    // the sector limits) or a text (kept only when not empty; code 110, the number of lights, is
    // a text).
    enum class ValueKind { codes, number, text };
    struct Attribute {
        std::uint32_t code;
        ValueKind kind;
        const char* key;
    };

    // Every attribute, by ascending code.
    static std::span<const Attribute> all();
    // Null for a code the table does not list.
    static const Attribute* forCode(std::uint32_t code);
};

} // namespace marlix
