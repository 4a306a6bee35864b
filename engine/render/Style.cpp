/*
 * Turns the instructions of a look-up row into optional colours, a line style, a width and a
 * symbol. The constructor walks the row once, in order, and reads parameters through a
 * bounds-checked helper, so a missing one becomes an empty value instead of a bad access. Colour
 * tokens go through dayColor to the shared library; a complex line first asks a separate shared
 * renderer which token it uses.
 */
#include "engine/render/Style.h"

#include "charts/s52/S52Render.h"
#include "store/runtime/ListSet.h"

#include <charconv>
#include <string>

namespace marlix {

namespace {

// Null when the instruction has too few parameters. The pointer leads into the instruction itself
// and is valid only as long as that is.
const std::string* param(const S52Instruction& instruction, std::size_t index)
{
    return index < instruction.params.size() ? &instruction.params[index] : nullptr;
}

// The whole text as a decimal number; none for anything else.
std::optional<double> decimal(const std::string& text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end must also be checked: "2"
    // gives 2, while "2px" stops after the digit and gives none.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::optional<QColor> dayColorOf(const std::string* token)
{
    return token ? Style::dayColor(*token) : std::nullopt;
}

} // namespace

Style::Style(std::span<const S52Instruction> lookup, std::ostream& out)
{
    for (const S52Instruction& instruction : lookup) {
        switch (instruction.command) {
        case S52Instruction::Command::AC:
            fillColor = dayColorOf(param(instruction, 0));
            break;
        case S52Instruction::Command::LS: {
            strokeColor = dayColorOf(param(instruction, 2));
            const std::string* width = param(instruction, 1);
            lineWidth = width ? decimal(*width) : std::nullopt;
            const std::string* pattern = param(instruction, 0);
            const std::optional<LineStyle> style = pattern ? LineStyle::init(*pattern) : std::nullopt;
            // A missing pattern takes the same path as an unknown one: the message shows empty
            // brackets and the line is solid.
            if (!style)
                out << "Unknown line style found [" << (pattern ? *pattern : std::string()) << "]\n";
            lineStyle = style.value_or(LineStyle::solid);
            break;
        }
        case S52Instruction::Command::LC: {
            // Cleared first, so that a failed look-up below does not leave the colour of an
            // earlier instruction in place.
            strokeColor = std::nullopt;
            if (const std::string* name = param(instruction, 0)) {
                const S52Render& render = sharedS52Render();
                if (const auto lnst = render.s52LnstForToken(QString::fromStdString(*name))) {
                    if (const auto ccie = render.s52CcieForS52Item(*lnst))
                        strokeColor = dayColor(ccie->ctok().toStdString());
                }
            }
            lineWidth = 1;
            lineStyle = LineStyle::dashed;
            break;
        }
        case S52Instruction::Command::SY: {
            const std::string name = param(instruction, 0) ? *param(instruction, 0) : std::string();
            const std::optional<Symbol> known = Symbol::init(name);
            if (!known)
                ListSet::shared().add(QStringLiteral("Unknown Symbol"), QString::fromStdString(name));
            symbol = known.value_or(Symbol::unknown);
            break;
        }
        // Named one by one, with no default, so a compiler can warn when a new command is not
        // handled here.
        case S52Instruction::Command::AP:
        case S52Instruction::Command::CS:
        case S52Instruction::Command::TE:
        case S52Instruction::Command::TX:
            break;
        }
    }
}

std::optional<QColor> Style::dayColor(std::string_view token)
{
    // Holding this pointer keeps the library alive while its schemes and colours are read.
    const std::shared_ptr<const S52> library = S52::shared();
    if (!library)
        return std::nullopt;
    const auto day = scheme("DAY", library->colorSchemes());
    if (!day)
        return std::nullopt;
    const auto entry = color(token, day->colors);
    if (!entry)
        return std::nullopt;
    // An invalid QColor is turned into none, so callers need only test the optional.
    const QColor display = entry->color();
    if (!display.isValid())
        return std::nullopt;
    return display;
}

std::shared_ptr<const S52ColorScheme> Style::scheme(std::string_view name,
                                                    std::span<const std::shared_ptr<const S52ColorScheme>> schemes)
{
    return S52::scheme(name, schemes);
}

std::shared_ptr<const S52Color> Style::color(std::string_view token, std::span<const std::shared_ptr<const S52Color>> colors)
{
    return S52::color(token, colors);
}

const S52Render& Style::sharedS52Render()
{
    // Made on the first call, once even if several threads arrive together, and never deleted, so
    // the reference stays usable during static destruction at exit.
    static const S52Render* const shared = new S52Render();
    return *shared;
}

} // namespace marlix
