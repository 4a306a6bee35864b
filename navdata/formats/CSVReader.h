#pragma once
// The CSV layouts under CSVImport, Qt Core only: one record a line, fields separated by ",",
// no header. A field holding a comma, a double quote or a line break, or with a blank at either
// end, is written quoted, its quotes doubled (RFC 4180), so other CSV readers take it whole;
// a field is read as quoted when it starts with a quote whose closing quote ends the field (a
// "," or the end of the line follows), else as it stands, so the bare form files held before
// still reads. A quoted field may hold line breaks: its record goes on past them.
//
// Waypoint and route files: name, latitude, longitude, description. Empty fields are skipped
// (two commas count as one), and the fourth field takes the rest of the line, commas included.
// Track files: eleven columns (date, latitude, longitude, COG, SOG, heading, speed through
// water, depth, wind angle, wind speed, description); the last takes the rest of the line.
// A line's CR (CR LF files) is never part of a field; a quoted field keeps its line breaks as
// they stand.

#include <QByteArrayView>
#include <QDateTime>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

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
    // The records of a waypoint or route file: its lines, split at LF, or at CR when the text
    // holds no LF; a CR ending a record is dropped. A quoted field's line breaks stay in its
    // record. `firstLines`, when given, gets the line each record starts on (1 for the first).
    static QStringList records(const QString& text, std::vector<qsizetype>* firstLines = nullptr);
    // A field as the writers write it: quoted, its quotes doubled, when it holds a comma, a quote
    // or a line break, or starts or ends with a blank.
    static QString quote(const QString& field);
    // The field in quoted form at `at` of `line`: its text, and in `end` where the field ends (at
    // the "," after it or the line's end). Nullopt when the field there is not in quoted form
    // (`restOfLine`: the closing quote must end the line).
    static std::optional<QString> unquote(QStringView line, qsizetype at, qsizetype* end, bool restOfLine = false);
    // The fields of one record (records()).
    static CSVWaypointLine waypointLine(const QString& line);
    // The longest piece of a track line read at once; a longer line is read in pieces.
    static constexpr qsizetype kTrackPieceBytes = 1023;
    // Where the track record starting at `from` of a file's bytes ends: past its line feed (or
    // at the end), or after kTrackPieceBytes of a longer line; further only when its
    // description opens a quoted field that a later line closes: past that line's line feed.
    static qsizetype trackRecordEnd(QByteArrayView bytes, qsizetype from);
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
