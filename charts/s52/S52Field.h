#pragma once
// One field line of a presentation-library (DAI) file: a 4-character tag, a 5-character
// length and the value. Standard library only.
//
// A field is a view into the text it was read from: it is valid while that text lives.

#include <cstddef>
#include <string_view>

namespace marlix {

class S52Field {
public:
    // `line` is the line as read, already cut before its last unit separator (0x1F).
    // `lineNumber` (1-based) is kept for messages.
    static S52Field s52FieldWithString(std::string_view line, size_t lineNumber = 0);

    // The whole line (head included, the part after the last unit separator cut off).
    std::string_view fieldString() const { return fieldString_; }
    // The first 4 characters (the tag); fewer when the line is shorter.
    std::string_view fieldIdentification() const;
    // The text from character 9 on; empty when the line is not longer than its head.
    std::string_view fieldValue() const;
    size_t lineNumber() const { return lineNumber_; }

private:
    std::string_view fieldString_;
    size_t lineNumber_ = 0;
};

} // namespace marlix
