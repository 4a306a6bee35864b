#pragma once
// What one import of a GPX, KML/KMZ or CSV file took in and what it left out, and the message
// its window shows from that: how many waypoints, routes and track points came in, which lines
// or elements were refused and why. The warning icon only when something was refused or the
// file could not be read whole; a file that holds nothing says that nothing was found.

#include <QString>
#include <QStringList>

class QWidget;

namespace marlix::formats {

struct ImportReport {
    // Refusals named one by one; past these they are counted.
    static constexpr qsizetype kNamed = 8;

    qsizetype waypoints = 0;   // distinct waypoints the file delivered (made, or merged by name)
    qsizetype routes = 0;
    qsizetype trackPoints = 0;
    // Waypoints and route points of the file that no waypoint list took: an import without the
    // waypoint window's controller (the tracks window) leaves them out by design.
    qsizetype pointsNotTaken = 0;
    QStringList refused;       // the first kNamed refusals: where and why, one line each
    qsizetype refusedCount = 0;
    // Routes and tracks of the file that the lists held already (the same file imported again)
    // and that were not taken again: the first kNamed, then counted.
    QStringList alreadyListed;
    qsizetype alreadyListedCount = 0;
    // Names the file gave more than one waypoint, which became one waypoint each: the first
    // kNamed, then counted.
    QStringList mergedByName;
    qsizetype mergedByNameCount = 0;

    // Notes one refused line or element ("line 12: …").
    void refuse(const QString& what);
    // Notes a route or track left out because the lists hold it ("route “Out”").
    void listedAlready(const QString& what);
    // Notes a name a waypoint of the file shared with an earlier one (once per name).
    void merged(const QString& name);
    // Nothing came in, nothing was refused or left out.
    bool empty() const;
    // The line that names the merges ("Waypoints of the same name, taken in as one …"); empty
    // when there were none.
    QString mergedText() const;
    // Something the lists do not show by themselves: a refusal, or waypoints of the file taken
    // in as one. An import nobody asked for in a window (a file handed over) says only such a
    // report.
    bool tellsMoreThanTheLists() const;
};

// The message of an import of `path` that answered `ok` (the importer's result) with `error`
// (why it answered false, when it knows) and `report`.
struct ImportMessage {
    QString text;        // the headline
    QString informative; // the figures and the refusals; null when there is nothing to add
    bool warning = false;

    static ImportMessage of(const QString& path, bool ok, const QString& error, const ImportReport& report);
    // Shown once, as a sheet on `window` (a free window without one). Main thread.
    void show(QWidget* window) const;
};

} // namespace marlix::formats
