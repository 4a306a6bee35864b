#pragma once
// A presentation library written as DAI text, record by record, for the tests of what reads and
// draws it, and a guard that makes a library the shared one while it lives.

#include "engine/data/S52.h"

#include <memory>
#include <sstream>
#include <string>

namespace marlix::test {

struct DaiText {
    std::string text;
    int records = 0;

    // A field: its tag, its datum's length in 5 characters and the datum.
    void field(const std::string& tag, const std::string& data)
    {
        const std::string length = std::to_string(data.size());
        text += tag + std::string(5 - length.size(), ' ') + length + data + "\n";
    }
    // The DAY colour table: CHBLK black, CHRED red and CHGRN green.
    void dayTable()
    {
        const std::string unit = "\x1f";
        field("0001", std::to_string(++records));
        field("COLS", "CS00001NILDAY" + unit);
        const char* colours[][5] = {{"CHBLK", "0.2800", "0.3100", "0.00", "black"},
                                    {"CHRED", "0.4800", "0.3000", "25.00", "red"},
                                    {"CHGRN", "0.2800", "0.4400", "25.00", "green"}};
        for (const auto& c : colours)
            field("CCIE", std::string(c[0]) + c[1] + unit + c[2] + unit + c[3] + unit + c[4] + unit);
        field("****", "");
    }
    // A vector symbol: `box` its pivot, size and place after the token (SYMD), `colours` its SCRF
    // and `steps` its pen program (SVCT, the unit separator added).
    void symbol(const std::string& token, const std::string& box, const std::string& colours, const std::string& steps)
    {
        field("0001", std::to_string(++records));
        field("SYMB", "SY00001NIL");
        field("SYMD", token + box);
        field("SCRF", colours);
        field("SVCT", steps + "\x1f");
        field("****", "");
    }
    // The library the text describes, converted as a DAI file is; the conversion's messages dropped.
    std::shared_ptr<const S52> library() const
    {
        std::ostringstream discard;
        return S52FileToS52::convert(StringToS52File::convert(text), discard);
    }
};

// Makes `library` the shared one while the guard lives.
class SharedS52 {
public:
    explicit SharedS52(std::shared_ptr<const S52> library) : before_(S52::shared()) { S52::setShared(std::move(library)); }
    ~SharedS52() { S52::setShared(before_); }
    SharedS52(const SharedS52&) = delete;
    SharedS52& operator=(const SharedS52&) = delete;

private:
    std::shared_ptr<const S52> before_;
};

} // namespace marlix::test
