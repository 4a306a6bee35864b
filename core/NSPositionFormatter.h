#pragma once
// Latitudes and longitudes (signed decimal degrees, north and east positive) as text in the
// position format of the shared UnitsModel, and typed text back into degrees.
//
//   code  latitude          longitude          (d degrees, m minutes, s seconds, H hemisphere)
//   0     DD°MM.MM'H        DDD°MM.MM'H        high precision: three decimals of minutes
//   1     HDD.MM.MMM        HDDD.MM.MMM        letter first; minutes with exactly 3 decimals
//   2     DD.DDDDDDH        DDD.DDDDDDH
//   3     DD°MM'SS.S"H      DDD°MM'SS.S"H
//
// The hemisphere of a latitude is "N" for v >= 0 and "S" below; of a longitude "E" for v > 0 and
// "W" otherwise, so longitude 0 shows "W". Minutes and seconds never show 60: formats 0 and 1 and
// the NMEA field round the minutes first and carry a full 60 into the degrees; format 3 limits
// minutes and seconds to 59.9. With align(), latitudes (never longitudes) get two leading spaces
// so that they line up with longitudes in a column.
//
// Accuracy: values are single precision (a step of about 1.5e-5 degrees near 180°, 4e-6 near
// 45°), below the last digit shown. Parsing returns the exact double of the typed text.
//
// With fullPrecision() (what files write, so that a position reads back where it was) the same
// shapes carry more decimals: five of minutes in formats 0 and 1 (0.02 m), seven of degrees in
// format 2 (0.011 m), three of seconds in format 3 (0.03 m); and every part is rounded with its
// carry into the next, so no field shows 60 and none is held at 59.9. Parsing takes both: in
// format 1 three or more digits of minutes, read as a decimal fraction.

#include "core/NSFormatter.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>

class QObject;
class QValidator;

namespace marlix {

class NSPositionFormatter : public NSFormatter {
public:
    static constexpr uint32_t latitude = 0;
    static constexpr uint32_t longitude = 1;

    // A longitude formatter.
    NSPositionFormatter();
    // `orientation` latitude (0) or longitude (anything else formats as a longitude).
    explicit NSPositionFormatter(uint32_t orientation);

    uint32_t orientation() const { return orientation_; }
    void setOrientation(uint32_t orientation) { orientation_ = orientation; }
    bool align() const { return align_; }
    void setAlign(bool align) { align_ = align; }
    // Three decimals of minutes in position format 0 (the name is the settings' own).
    bool positionFormat1MinutesHighPrecision() const { return highPrecision_; }
    void setPositionFormat1MinutesHighPrecision(bool on) { highPrecision_ = on; }
    // The file decimals (above); ahead of the high precision switch.
    bool fullPrecision() const { return fullPrecision_; }
    void setFullPrecision(bool on) { fullPrecision_ = on; }

    // No value gives the empty text ""; otherwise formatPosition().
    std::optional<QString> stringForObjectValue(const QVariant& value) const override;

    // The text of a position in the current format; nullopt when `value` is not a number (or not
    // finite, or beyond ±1e9 degrees) and for a format code other than 0 to 3.
    std::optional<QString> formatPosition(const QVariant& value) const;

    // The NMEA 0183 latitude ("DDMM.MMM") or longitude ("DDDMM.MMM") field of |value|, without
    // the hemisphere letter (the caller adds it); nullopt for no value.
    std::optional<QString> nmeaFormat(const QVariant& value) const;

    // Typed text in the current format into a double of signed degrees. Leading white space and
    // white space between the parts are skipped; letters match in either case; the degree
    // separator may be "°", "*" or "¼"; nothing but white space may follow. An empty text and a
    // format code other than 0 to 3 answer false with no error. Otherwise a failure gives one of
    // these localization keys (Latitude or Longitude by orientation):
    //   format 0: "NSInvalidLatitudeRange1" / "NSInvalidLatitudeFormat1"
    //   format 1: "NSInvalidLatitudeRange2" / "NSInvalidLatitudeFormat2" (three or more
    //             digits of minutes after the second ".": thousandths as written, or finer)
    //   format 2: "NSInvalidLatitudeRange3" / "NSInvalidLatitudeFormat3"
    //   format 3: "NSInvalidLatitudeRange1" / "NSInvalidLatitudeFormat4"
    // Ranges: degrees 0 <= d < 90 (latitude) or < 180 (longitude), minutes and seconds in [0, 60).
    // A text without its hemisphere letter is a format error.
    bool getObjectValue(QVariant& object, const QString& string, QString* errorDescription) const override;
    // The format error key above for this orientation and the current format: how to type a
    // coordinate (for an empty field, which getObjectValue refuses without a reason). Empty for
    // a format code other than 0 to 3.
    QString typingHint() const;
    // Whether `errorDescription` (a key getObjectValue gave) says the text read but lies out of
    // range, not that it did not read.
    static bool isRangeError(const QString& errorDescription);

    // The keystroke filter: whether every character of `partial` may be typed in the current
    // format (format 0: digits . N S W E * ' ¼ °; formats 1 and 2: digits . N S W E; format 3:
    // anything). On a refused character it sounds the beep and answers false, leaving
    // `newEditingString` alone. The empty text is valid.
    bool isPartialStringValid(const QString& partial, QString* newEditingString, QString* errorDescription) const;
    // The same test without the beep.
    static bool isAllowedWhileTyping(const QString& partial);
    // The characters of `partial` the keystroke filter refuses, each once, in their order.
    static QString refusedWhileTyping(const QString& partial);

    // A validator for a line edit that applies the keystroke filter: a refused edit is undone
    // and `beep` runs (the system beep when empty). It holds no reference to this formatter and
    // reads the format code at every keystroke.
    static QValidator* makeValidator(QObject* parent, std::function<void()> beep = {});
    // The same, telling `refused` which characters were refused instead of beeping.
    static QValidator* makeValidator(QObject* parent, std::function<void(const QString& refused)> refused);

protected:
    // The system beep; a seam for tests.
    virtual void beep() const;

private:
    bool isLatitude() const { return orientation_ == latitude; }

    uint32_t orientation_ = longitude;
    bool align_ = false;
    bool highPrecision_ = false;
    bool fullPrecision_ = false;
};

} // namespace marlix
