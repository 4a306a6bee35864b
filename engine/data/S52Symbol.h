#pragma once
// One vector symbol of the presentation library, as read from its "SYMB" record. Symbol units
// are the library's: 0.01 mm, columns growing to the right, rows downward.
//
//   "SYMD"  the 8-character name at 0..7, then 5-character numbers: pivot column (9..13), pivot
//           row (14..18), box width (19..23), box height (24..28), box column (29..33), box row
//           (34..38);
//   "SCRF"  6-character entries: a colour letter and a 5-character colour token;
//   "SVCT"  pen commands cut at ";", each a 2-letter command and its parameters cut at ",".
//
// Made once by S52FileToS52, then only read, except the image, which is rendered once on
// first use. Standard library only, except the image (S52SymbolImage.cpp, Qt).
//
// The image: the pen commands drawn by the interpreter of S52SymbolImage.cpp straight at the
// final size, 0.043 view units per symbol unit times the device pixel ratio, into a transparent
// image the size of the box and its margin (rounded up to whole pixels), rows flipped so y
// grows upward. placementRect tells where it goes so that the pivot lands on a view point.

#include "engine/data/S52File.h"

#include <cstdint>
#include <iostream>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QImage;

namespace marlix {

class S52Symbol {
public:
    struct Step {
        // The pen commands, matched by case name: select pen colour, select pen width, pen up
        // (move), pen down (draw), circle, transparency, polygon mode, fill polygon, edge polygon.
        enum class Command : std::uint8_t { SP, SW, PU, PD, CI, ST, PM, FP, EP };
        Command command = Command::SP;
        // The text after the command cut at ","; a bare command ("FP") has one empty parameter.
        std::vector<std::string> params;

        static std::optional<Command> commandNamed(std::string_view name);
        static std::string_view caseName(Command command);
    };
    struct Box {
        double x = 0, y = 0, width = 0, height = 0;
    };
    struct Point {
        double x = 0, y = 0;
    };

    // The pen-width unit: a pen width of n is n × 30 units (0.3 mm) wide.
    static constexpr double kPenUnit = 30;
    // The margin added on every side of the box when the symbol is rendered.
    static constexpr double kPadding = 60;
    // View units (points) per symbol unit.
    static constexpr double kViewScale = 0.043;

    // The symbol of a "SYMB" record; null (with a message) without a "SYMD" field of 39
    // characters. Pen commands of no known name are skipped with a message.
    static std::shared_ptr<const S52Symbol> init(std::shared_ptr<const S52Record> record, S52Messages& messages);

    const std::shared_ptr<const S52Record>& record() const { return record_; }
    // Eight characters ("BOYCAN01").
    const std::string& token() const { return token_; }
    // x = box column, y = box row, width, height.
    const Box& rect() const { return rect_; }
    // x = pivot column, y = pivot row.
    const Point& pivot() const { return pivot_; }
    // (60, 60) for every symbol.
    Point padding() const { return {kPadding, kPadding}; }
    // Colour letter to colour token; a later entry for a letter replaced an earlier one.
    const std::map<char, std::string>& colorTokens() const { return colorTokens_; }
    // The pen commands of every "SVCT" field, in order.
    const std::vector<Step>& steps() const { return steps_; }
    double w() const { return kPenUnit; }
    // Nothing reads it; false for every symbol.
    bool pivotOn() const { return false; }

    // The rectangle (view units, y up) to draw the image into so that the pivot lands on
    // `point`: x = px − (pivot column − box column + 60) × 0.043, y = py − (box height −
    // (pivot row − box row) + 60) × 0.043, size (box + 2 × 60) × 0.043. Fractional.
    Box placementRect(Point point) const;

    // The image, rendered the first time it is asked for at that caller's device pixel ratio
    // (the image carries it) and kept; every later call, from any thread, gets the same image.
    // Steps that cannot be carried out (see S52SymbolImage.cpp) are skipped and named in one
    // line on `out`. Qt.
    std::shared_ptr<const QImage> renderImage(double devicePixelRatio = 1, std::ostream& out = std::cout) const;
    // The symbol drawn at `pixelsPerUnit` image pixels per symbol unit into a new image of the
    // canvas size times that (rounded up); renderImage draws through it once. Qt.
    QImage paintImage(double pixelsPerUnit, std::ostream& out = std::cout) const;

private:
    std::shared_ptr<const S52Record> record_;
    std::string token_;
    Box rect_;
    Point pivot_;
    std::map<char, std::string> colorTokens_;
    std::vector<Step> steps_;
    mutable std::once_flag imageMade_;
    mutable std::shared_ptr<const QImage> image_;
};

} // namespace marlix
