/*
 * Parses the text of one vector command into a numeric code, the raw parameter text and a list of
 * checked numbers. The first two characters are looked up in a small table, and the code found
 * decides how the rest is read: as pairs, as one real or as one integer. A refused command returns
 * nothing and leaves its reason in the caller's string, if one was given.
 */
#include "charts/s52/S52Vct.h"

#include "charts/s52/S52Text.h"

#include <cmath>

namespace marlix {

namespace {

struct InstructionName {
    // Two letters and the closing zero, which lets the entry be compared as a C string.
    char text[3];
    uint16_t code;
};

constexpr InstructionName kInstructions[] = {
    {"AA", S52Vct::AA}, {"CI", S52Vct::CI}, {"EP", S52Vct::EP}, {"FP", S52Vct::FP},
    {"PD", S52Vct::PD}, {"PM", S52Vct::PM}, {"PU", S52Vct::PU}, {"SC", S52Vct::SC},
    {"SP", S52Vct::SP}, {"ST", S52Vct::ST}, {"SW", S52Vct::SW},
};

uint16_t codeFor(std::string_view letters)
{
    for (const auto& entry : kInstructions) {
        if (letters == entry.text)
            return entry.code;
    }
    return S52Vct::unknown;
}

void setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

} // namespace

std::optional<S52Vct> S52Vct::s52VctWithInstruction(std::string_view text, std::string* error)
{
    if (text.size() < 2) {
        setError(error, "vector command shorter than 2 characters");
        return std::nullopt;
    }
    S52Vct vct;
    vct.instruction_ = codeFor(text.substr(0, 2));
    vct.parametersString_.assign(text.substr(2));
    const std::string_view parameters = text.substr(2);

    switch (vct.instruction_) {
    case PU:
    case PD: {
        const auto parts = S52Text::split(parameters, ',');
        if (parts.size() < 2)
            break;
        // Clearing the lowest bit rounds down to whole pairs: 5 parts reserve room for 4 numbers,
        // as the loop below stores them.
        vct.numbers_.reserve(parts.size() & ~size_t(1));
        for (size_t i = 0; i + 1 < parts.size(); i += 2) {
            // A part without a number reads as 0, so "PU12," gives the point (12, 0) and is not
            // refused.
            const double x = S52Text::doubleValue(parts[i]);
            const double y = S52Text::doubleValue(parts[i + 1]);
            if (std::fabs(x) > maxMagnitude || std::fabs(y) > maxMagnitude) {
                setError(error, "coordinate out of range in \"" + std::string(text.substr(0, 64)) + "\"");
                return std::nullopt;
            }
            vct.numbers_.push_back(x);
            vct.numbers_.push_back(y);
        }
        break;
    }
    case CI:
    case SW: {
        const double value = S52Text::doubleValue(parameters);
        if (value < 0.0 || value > maxMagnitude) {
            setError(error, "radius or width out of range in \"" + std::string(text.substr(0, 64)) + "\"");
            return std::nullopt;
        }
        vct.numbers_.push_back(value);
        break;
    }
    case ST:
    case PM:
        vct.numbers_.push_back(S52Text::intValue(parameters));
        break;
    default:
        break;
    }
    return vct;
}

} // namespace marlix
