/*
 * Turns a symbol's record into its name, geometry, colour letters and pen steps, and works out
 * where its image goes. Without complete geometry there is no symbol; damage elsewhere costs just
 * the colour entry or pen command concerned. Step parameters stay text here, and rendering turns
 * them into numbers.
 */
#include "engine/data/S52Symbol.h"

#include "charts/s52/S52Text.h"

#include <array>

namespace marlix {

namespace {

// Same order as Step::Command, since both look-ups below use the index as the enum value: "PD" is
// at 3 and PD is 3.
constexpr std::array<std::string_view, 9> kStepNames = {"SP", "SW", "PU", "PD", "CI", "ST", "PM", "FP", "EP"};
constexpr std::size_t kSymdSize = 39;
constexpr std::size_t kScrfEntry = 6;

std::string at(const S52Record& record)
{
    return "line " + std::to_string(record.line) + ": ";
}

double number(std::string_view data, std::size_t index)
{
    return S52Text::doubleValue(S52Text::piece(data, index, 5));
}

} // namespace

std::optional<S52Symbol::Step::Command> S52Symbol::Step::commandNamed(std::string_view name)
{
    for (std::size_t i = 0; i < kStepNames.size(); ++i) {
        if (kStepNames[i] == name)
            return static_cast<Command>(i);
    }
    return std::nullopt;
}

std::string_view S52Symbol::Step::caseName(Command command)
{
    return kStepNames[static_cast<std::size_t>(command)];
}

std::shared_ptr<const S52Symbol> S52Symbol::init(std::shared_ptr<const S52Record> record, S52Messages& messages)
{
    const S52FileField* symd = record->field("SYMD");
    if (!symd || symd->data.size() < kSymdSize) {
        messages.add(at(*record) + "symbol without a complete \"SYMD\" field, skipped");
        return nullptr;
    }
    auto symbol = std::make_shared<S52Symbol>();
    const std::string_view head = symd->data;
    symbol->token_ = std::string(head.substr(0, 8));
    const std::string name = S52Messages::excerpt(symbol->token_);
    symbol->pivot_ = {number(head, 9), number(head, 14)};
    // Box takes x and y first, while the field holds width and height before them, hence 29 and 34
    // ahead of 19 and 24.
    symbol->rect_ = {number(head, 29), number(head, 34), number(head, 19), number(head, 24)};

    if (const S52FileField* scrf = record->field("SCRF")) {
        const std::string_view entries = scrf->data;
        std::size_t i = 0;
        for (; i + kScrfEntry <= entries.size(); i += kScrfEntry)
            symbol->colorTokens_[entries[i]] = std::string(entries.substr(i + 1, kScrfEntry - 1));
        // With 14 characters the loop reads entries at 0 and 6 and stops at 12, leaving 2 to
        // report.
        if (i < entries.size())
            messages.add(at(*record) + "symbol " + name + ": colour entry cut short, ignored");
    }

    for (const S52FileField& field : record->fields) {
        if (field.name != "SVCT")
            continue;
        for (std::string_view piece : S52Text::split(field.data, ';')) {
            if (piece.empty())
                continue;
            const std::optional<Step::Command> command = Step::commandNamed(piece.substr(0, 2));
            if (!command) {
                messages.add(at(*record) + "symbol " + name + ": unknown pen command \""
                             + S52Messages::excerpt(piece.substr(0, 2)) + "\" skipped");
                continue;
            }
            Step step{*command, {}};
            // A matched command proves that the piece has two characters, so substr(2) stays
            // within it.
            for (std::string_view param : S52Text::split(piece.substr(2), ','))
                step.params.emplace_back(param);
            symbol->steps_.push_back(std::move(step));
        }
    }
    // Moved last, because the messages above still read the record's line through this pointer.
    symbol->record_ = std::move(record);
    return symbol;
}

S52Symbol::Box S52Symbol::placementRect(Point point) const
{
    // Rows grow downward but view y grows upward, so y needs the pivot's height above the box
    // bottom. For height 500, box row 100 and pivot row 400 that is 200; with the margin, 260 ×
    // 0.043 = 11.18 below the point.
    return {point.x - (pivot_.x - rect_.x + kPadding) * kViewScale,
            point.y - (rect_.height - (pivot_.y - rect_.y) + kPadding) * kViewScale,
            (rect_.width + 2 * kPadding) * kViewScale, (rect_.height + 2 * kPadding) * kViewScale};
}

} // namespace marlix
