#pragma once
// The CSV layouts under CSVImport, Qt Core only: one record a line, fields separated by ",",
// no header. A field holding a double quote is written quoted, the quote doubled (RFC 4180:
// the seconds mark of position format 3), so other CSV readers take it; a field is read as
// quoted when it starts with a quote whose closing quote ends the field (a "," or the end of
// the line follows), else as it stands, so the bare form files held before still reads.
//
// Waypoint and route files: name, latitude, longitude, description. Empty fields are skipped
// (two commas count as one), and the fourth field takes the rest of the line, commas included.
// Track files: eleven columns (date, latitude, longitude, COG, SOG, heading, speed through
// water, depth, wind angle, wind speed, description); the last takes the rest of the line.
// A line's CR (CR LF files) is never part of a field.

#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace marlix {

struct CSVWaypointLine {
    QStringList fields; // name, latitude text, longitude text: as many as the line holds (<= 3)
    QString description; // empty when absent
};

struct CSVTrackLine {
    QDateTime date;  // invalid when the line gave no date text
    bool dateGiven = false;
    QPointF position{-10000.0, -10000.0};
    // COG, SOG, heading, speed through water, depth, wind angle, wind speed; -1000 when empty.
    std::array<float, 7> values{-1000.0f, -1000.0f, -1000.0f, -1000.0f, -1000.0f, -1000.0f, -1000.0f};
    QString description;
};

class CSVReader {
public:
    // Split at LF, or at CR when LF gives under two pieces; a CR ending a piece is dropped.
    static QStringList lines(const QString& text);
    // A field as the writers write it: quoted, its quotes doubled, when it holds a quote.
    static QString quote(const QString& field);
    // The field in quoted form at `at` of `line`: its text, and in `end` where the field ends (at
    // the "," after it or the line's end). Nullopt when the field there is not in quoted form
    // (`restOfLine`: the closing quote must end the line).
    static std::optional<QString> unquote(QStringView line, qsizetype at, qsizetype* end, bool restOfLine = false);
    static CSVWaypointLine waypointLine(const QString& line);
    // Why a track line is skipped.
    enum class TrackSkip {
        none,
        blank,  // under 3 characters
        noDate, // a date text that gives no date
        header  // no date, and neither latitude nor longitude is a number: column titles
    };
    // Nullopt for a line that is to be skipped (under 3 characters, or a date text that gives
    // no date); `why` says which.
    static std::optional<CSVTrackLine> trackLine(const QString& line, TrackSkip* why = nullptr);
    // The date texts a track file may hold: "2010-05-01 10:00:00 +0000", ISO 8601 forms.
    static QDateTime trackDate(const QString& text);
};

} // namespace marlix
