#pragma once
// One vector command of a symbol, line style or pattern ("SPA", "PU306,812", "CI150").
// Standard library only.
//
// Coordinates and lengths are in file units of 0.01 mm with the row axis downwards. The
// numbers a command carries are read and checked once, when the command is read, so drawing
// code never meets a coordinate it cannot use.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

class S52Vct {
public:
    enum Instruction : uint16_t {
        unknown = 0,
        AA = 1,  // arc; ignored
        CI = 2,  // circle of a radius around the pen
        EP = 3,  // outline the polygon
        FP = 4,  // fill the polygon
        PD = 5,  // pen down: lines to the points
        PM = 6,  // polygon mode (0 start, 2 end)
        PU = 7,  // pen up: moves to the points
        SC = 8,  // symbol call; ignored
        SP = 9,  // select pen colour by letter
        ST = 10, // transparency 0..3
        SW = 11, // pen width
    };

    // Largest coordinate, radius or width accepted (file units): ten metres of drawing. The
    // library's items are a few centimetres across.
    static constexpr double maxMagnitude = 1.0e6;

    // The command for `text`, or nothing (with the reason in `error`) when the text is shorter
    // than 2 characters or its numbers are unusable: a coordinate or radius beyond
    // maxMagnitude, a negative radius or width. Unknown command letters give code 0.
    static std::optional<S52Vct> s52VctWithInstruction(std::string_view text,
                                                       std::string* error = nullptr);

    uint16_t instruction() const { return instruction_; }
    // The text after the two command letters.
    const std::string& parametersString() const { return parametersString_; }

    // PU, PD: the coordinates x0, y0, x1, y1, ... (file units, rows downwards); empty when the
    // command has fewer than 2 comma-separated parts. An odd last part is dropped.
    // CI: { radius }. SW: { width } (not yet limited). ST, PM: { integer value }.
    // Other commands: empty.
    const std::vector<double>& numbers() const { return numbers_; }

private:
    uint16_t instruction_ = unknown;
    std::string parametersString_;
    std::vector<double> numbers_;
};

} // namespace marlix
