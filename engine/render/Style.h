#pragma once
// The drawing style of one feature drawing, from the instructions of its look-up row: line
// colour, area colour, line pattern and width, point symbol. Made per drawing on the drawing
// thread and dropped.
//
// Colours are day colours: the table named "DAY" of the engine's presentation library
// (S52::shared) for the instructions, and the day table of one shared first-engine renderer
// (sharedS52Render) for complex lines and the fixed colours of some feature classes. The engine
// never switches tables.
//
//   AC(token)                 fillColor = dayColor(token)
//   LS(pattern,width,token)   strokeColor = dayColor(token), lineWidth = width,
//                             lineStyle by "SOLD"/"DASH"/"DOTT"; another pattern prints
//                             "Unknown line style found [pattern]" and draws solid
//   LC(name)                  strokeColor = dayColor of the token of the line style's first pen
//                             colour, lineWidth 1, dashed
//   SY(name)                  symbol; a name outside the vocabulary is `unknown` and is added to
//                             the list set "Unknown Symbol"
//   AP, CS, TE, TX            ignored
// A later instruction overwrites what an earlier one set. What a well-formed library never
// holds leaves the field it would set unset: a token missing from the "DAY" table (or whose
// colour cannot be converted), an LS width that is no decimal number, a parameter that is not
// there, an LC whose line style or colour the shared renderer does not know.

#include "engine/data/ISO8211IHOS57Enums.h"
#include "engine/data/S52.h"

#include <QColor>

#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace marlix {

class S52Render;

class Style {
public:
    Style() = default;
    // The style of a look-up row's instructions; messages go to `out`.
    explicit Style(std::span<const S52Instruction> lookup, std::ostream& out = std::cout);

    std::optional<QColor> strokeColor;
    std::optional<QColor> fillColor;
    std::optional<LineStyle> lineStyle;
    std::optional<double> lineWidth; // view points
    std::optional<Symbol> symbol;

    // The display colour of `token` in the first "DAY" table of the shared library; none when
    // there is no library, table or entry, or the entry converts to no colour. Any thread.
    static std::optional<QColor> dayColor(std::string_view token);
    // S52::scheme and S52::color under the names drawing code knows them by.
    static std::shared_ptr<const S52ColorScheme> scheme(std::string_view name,
                                                        std::span<const std::shared_ptr<const S52ColorScheme>> schemes);
    static std::shared_ptr<const S52Color> color(std::string_view token,
                                                 std::span<const std::shared_ptr<const S52Color>> colors);

    // The first engine's renderer with its day table, made once and kept. Only asked for
    // colours and line styles, which it answers from any thread; never for drawing.
    static const S52Render& sharedS52Render();
};

} // namespace marlix
