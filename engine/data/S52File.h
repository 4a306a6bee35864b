#pragma once
// The first of the second engine's two passes over the S-52 presentation library (DAI text):
// StringToS52File cuts the whole text into records and each record into tagged fields, and
// interprets nothing. S52FileToS52 (engine/data/S52.h) is the second pass.
//
// A record runs from a line that begins with "0001" through the next field named "****", both
// kept. A field line is a 4-character tag, a 5-character length (spaces and tabs around it
// trimmed, a sign allowed) and data: the length's count of characters from character 9 (none
// when the length is below 1), one trailing unit separator (0x1F) removed. Lines outside
// records are skipped one by one. The file and line primitives are the first engine's
// (S52DaiReader::splitLines, S52Text); the record loop is this engine's own, since it cuts a
// field by its length where the first engine refuses a line whose length disagrees with it.
//
// A record the text cannot hold is dropped, with a line-numbered message: a line shorter than
// its head or than its length says, a length that is no decimal integer, a text that ends before
// the record's "****" line. The records before and after it are read as usual.
//
// Standard library only (fuzzed by tests/fuzz/fuzz_dai.cpp). Records are made once and never
// changed; they are shared with the look-up rows and symbols built from them.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

// Why parts of a text were dropped; at most kMaxMessages kept, `count` counts them all.
struct S52Messages {
    static constexpr std::size_t kMaxMessages = 100;
    std::vector<std::string> messages;
    std::size_t count = 0;

    void add(std::string text);
    // Adds every message of `other` (its uncounted ones counted too).
    void append(const S52Messages& other);
    // The first 40 characters of `text` for a message, control characters as ".".
    static std::string excerpt(std::string_view text);
};

// One field line of a record: the tag ("0001", "LUPT", "****") and the data as cut above.
struct S52FileField {
    std::string name;
    std::string data;
};

// One record, from its "0001" field through its "****" field.
struct S52Record {
    std::vector<S52FileField> fields;
    // The text line of its "0001" field, from 1; for messages about the record.
    std::size_t line = 0;

    // The first field named `name`; null when there is none.
    const S52FileField* field(std::string_view name) const;
};

// One parsed text: its records in text order, and what was dropped.
struct S52File {
    std::vector<std::shared_ptr<const S52Record>> records;
    S52Messages messages;
};

class StringToS52File {
public:
    // The records of the whole library text. Never fails: damaged records are dropped and noted
    // in the result's messages.
    static S52File convert(std::string_view text);

    // One record from `lines`[`position`], advancing `position` past what it read: nothing (and
    // one line further) for a line that does not begin with "0001", and nothing (past the
    // damaged line) for a record that is dropped, with a message. `position` must be below
    // lines.size(). Line numbers in messages count from 1.
    static std::shared_ptr<const S52Record> readRecord(const std::vector<std::string_view>& lines,
                                                       std::size_t& position, S52Messages& messages);
};

} // namespace marlix
