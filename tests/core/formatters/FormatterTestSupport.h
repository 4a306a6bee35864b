#pragma once
// Shared pieces of the formatter tests: the shared units model set for one test and put back
// afterwards (support/ScopedUnits.h), and a printable form of optional texts.

#include "core/UnitsModel.h"
#include "support/ScopedUnits.h"

#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace marlix::test {

// "nil" for no text, otherwise the text in quotes.
inline std::string show(const std::optional<QString>& s)
{
    return s ? "\"" + s->toStdString() + "\"" : std::string("nil");
}

inline const QVariant nil;
inline const QVariant notANumber(std::numeric_limits<double>::quiet_NaN());
inline const QVariant infinite(std::numeric_limits<double>::infinity());

// A table's expectation: nullptr for nil, otherwise UTF-8 text.
inline std::optional<QString> text(const char* utf8)
{
    return utf8 ? std::optional<QString>(QString::fromUtf8(utf8)) : std::nullopt;
}

// Matches an expected optional text against a formatter's answer, nil included.
#define EXPECT_TEXT(actual, expected)                                                              \
    EXPECT_EQ(::marlix::test::show(actual), ::marlix::test::show(::marlix::test::text(expected)))

} // namespace marlix::test
