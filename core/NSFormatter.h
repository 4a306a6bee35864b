#pragma once
// The base of the value formatters: they turn the numbers the program keeps internally
// (positions in signed decimal degrees, distances in nautical miles, speeds in knots, depths and
// lengths in feet, temperatures in degrees Fahrenheit, times in hours, angles in degrees) into
// the texts shown in windows, tables and on the chart, in the units of the shared UnitsModel,
// read at every call.
//
// Values arrive as number objects in a QVariant (an invalid QVariant is "no value") and are read
// as single precision, so a double and the float nearest to it format alike. A value that is not
// finite counts as no value. Texts are locale-free: "." is the decimal point and "," groups
// thousands, whatever the user's locale.
//
// Results: std::nullopt is "no text at all" (a caller shows nothing or keeps what it had), which
// is distinct from the empty text "" and from "---". Each formatter documents which it gives.

#include <QString>
#include <QVariant>

#include <optional>

namespace marlix {

// The program's own conversion factors. Some differ from the exact ones on purpose, and the
// shown texts depend on them: 6080.4 feet, 2026.8 yards and 1853.3 metres to the nautical mile
// (not 6076.1, 2025.4 and 1852), 0.1666 fathoms to the foot (not 1/6), 0.5555 for Celsius
// degrees but 0.5555556 for kelvins.
namespace UnitFactors {
inline constexpr double feetPerNauticalMile = 6080.4;
inline constexpr double yardsPerNauticalMile = 2026.8;
inline constexpr double metresPerNauticalMile = 1853.3;
inline constexpr double kilometresPerNauticalMile = 1.852;
inline constexpr double statuteMilesPerNauticalMile = 1.1516;
inline constexpr double mphPerKnot = 1.1516;
inline constexpr double kphPerKnot = 1.8533;
inline constexpr double mpsPerKnot = 0.5144;
inline constexpr double metresPerFoot = 0.3048;
inline constexpr double fathomsPerFoot = 0.1666;
inline constexpr double celsiusPerFahrenheit = 0.5555;
inline constexpr double kelvinPerFahrenheit = 0.5555556;
} // namespace UnitFactors

class NSFormatter {
public:
    virtual ~NSFormatter();

    // The text for `value` (a number or no value).
    virtual std::optional<QString> stringForObjectValue(const QVariant& value) const = 0;

    // Parses `string` into `object`. Only the position and boat-speed formatters parse; this one
    // answers false and leaves everything alone. On a failure a parser may put the localization
    // key of the reason (not its translation) into `errorDescription` (may be null).
    virtual bool getObjectValue(QVariant& object, const QString& string, QString* errorDescription) const;

    // Whether `value` holds a number (booleans and integers count, text does not).
    static bool isNumber(const QVariant& value);

    // The value of a number object as single precision; nullopt for no value, for an object that
    // is not a number (text, dates...) and for values that are not finite as a float.
    static std::optional<float> floatValue(const QVariant& value);

    // A number in the style of a number-formatter pattern such as "#,###,##0.00" or "+#,###,##0":
    // a leading "+" shows the sign of positive values, "," groups by three, the digits after "."
    // are the fixed number of decimals. Rounding is half-even on the shortest decimal form of the
    // double (1,012.5 → "1,012"; 2.675 → "2.68"), as a number formatter rounds. Negative values
    // get "-" in front, also when they round to zero ("-0.0"). `value` must be finite.
    static QString decimalText(double value, const char* pattern);
};

// A compass variation as the windows show it: one decimal of its size, the degree sign, then 'W'
// below -0.01, 'E' above 0.01, else a space ("3.3°W", "0.0° ", "12.0°E").
QString variationText(double degrees);

} // namespace marlix
