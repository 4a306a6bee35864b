/*
 * Turns the shared track list into table cells: a row is a list index, a column an entry of one
 * constant table, and a cell's text is worked out when a view asks for it. Views see the row count
 * rows_ of the base class, which reload() brings in line with the list, so the two can differ
 * until then and data() has to cope with that. An edited note goes back into its Track through
 * setData(), which tells the list before the views. A drag exports the whole list to a file and
 * hands out its URL.
 */
#include "navdata/TracksTableModel.h"

#include "core/NSAwaFormatter.h"
#include "core/NSAwsFormatter.h"
#include "core/NSCogFormatter.h"
#include "core/NSDptFormatter.h"
#include "core/NSPositionFormatter.h"
#include "core/NSSogFormatter.h"
#include "core/NSTmpFormatter.h"
#include "navdata/TracksModel.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMimeData>
#include <QUrl>

#include <array>

namespace marlix {

namespace {

struct ColumnInfo {
    const char* identifier;
    const char* headerKey;
    int width;
};

// Entries stand in the order of the Column enum, since a column number indexes this table
// directly: Cog is 4 and must find "trackCog" here. An entry too many does not compile, but one
// too few does and leaves null names and width 0 at the end.
constexpr std::array<ColumnInfo, TracksTableModel::ColumnCount> kColumns{{
    {"trackIndex", "NSIndex", 38},
    {"trackDate", "NSDate", 130},
    {"trackLatitude", "NSLatitude", 84},
    {"trackLongitude", "NSLongitude", 94},
    {"trackCog", "NSCOG", 64},
    {"trackSog", "NSSOG", 64},
    {"trackDescription", "NSNotes", 84},
    {"trackHeading", "NSHeading", 64},
    {"trackSpeed", "NSSpeed", 64},
    {"trackDepth", "NSDepth", 64},
    {"trackTemperature", "NSTemperature", 74},
    {"trackWindAngle", "NSWindAngle", 64},
    {"trackWindSpeed", "NSWindSpeed", 64},
}};

// A value equal to Track::kNoValue gives an empty cell, and so does a formatter that answers no
// text.
QString formatted(const NSFormatter& formatter, float value)
{
    if (value == Track::kNoValue)
        return QString();
    return formatter.stringForObjectValue(QVariant(value)).value_or(QString());
}

} // namespace

TracksTableModel::TracksTableModel(TracksModel& list) : ReloadingTableModel(&list), list_(list) {}

QString TracksTableModel::identifier(int column)
{
    if (column < 0 || column >= ColumnCount)
        return QString();
    return QString::fromLatin1(kColumns[std::size_t(column)].identifier);
}

// The inverse of identifier(), by a walk over the columns; -1 for a name that is not in the table.
int TracksTableModel::columnOf(const QString& identifier)
{
    for (int c = 0; c < ColumnCount; ++c)
        if (identifier == QLatin1String(kColumns[std::size_t(c)].identifier))
            return c;
    return -1;
}

QString TracksTableModel::indexText(qsizetype row, qsizetype count)
{
    // Counted from 1 and padded with zeros: row 41 of 300 gives "0042", row 41 of 10000 gives
    // "00042". The width depends on the list's count and not on the row, so the numbers of one
    // list line up.
    const auto n = static_cast<unsigned long long>(row + 1);
    return QStringLiteral("%1").arg(n, count >= 10000 ? 5 : 4, 10, QLatin1Char('0'));
}

QString TracksTableModel::dateText(const QDateTime& date)
{
    // The C locale keeps the month names English whatever the system language is.
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("MMM-dd-yy HH:mm:ss"));
}

int TracksTableModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells have no children: a table model has to answer 0 there.
    return parent.isValid() ? 0 : rows_;
}

int TracksTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TracksTableModel::data(const QModelIndex& index, int role) const
{
    // The edit role gets the same text as the display role, so the editor of a note opens with the
    // present text.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    // A row must lie within both counts: rows_ is what the views were told, and the list may have
    // become shorter since. track() answers null past its end, and the cell is then blank until
    // the reload.
    const std::shared_ptr<Track> t = index.row() < rows_ ? list_.track(index.row()) : nullptr;
    if (!t)
        return QVariant();
    switch (index.column()) {
    case Index:
        return indexText(index.row(), list_.count());
    case Date:
        return t->hasDate() ? dateText(t->date()) : QString();
    case Latitude:
        return list_.latitudePositionFormatter().stringForObjectValue(QVariant(t->latitude())).value_or(QString());
    case Longitude:
        return list_.longitudePositionFormatter().stringForObjectValue(QVariant(t->longitude())).value_or(QString());
    case Cog:
        return formatted(list_.cogFormatter(), t->cog());
    case Sog:
        return formatted(list_.sogFormatter(), t->sog());
    case Description:
        return t->description();
    case Heading:
        // Heading has a formatter of its own, apart from the one for COG, because the compass
        // variation applies to COG only while the magnetic or true choice applies to this column.
        return formatted(list_.headingFormatter(), t->heading());
    case Speed:
        return formatted(list_.speedFormatter(), t->speed());
    case Depth:
        return formatted(list_.dptFormatter(), t->depth());
    case Temperature:
        return formatted(list_.tmpFormatter(), t->temperature());
    case WindAngle:
        return formatted(list_.awaFormatter(), t->windAngle());
    case WindSpeed:
        return formatted(list_.awsFormatter(), t->windSpeed());
    default:
        return QVariant();
    }
}

bool TracksTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Refuses the columns that flags() does not mark editable, so a direct call cannot change them
    // either.
    if (!index.isValid() || role != Qt::EditRole || index.column() != Description)
        return false;
    const std::shared_ptr<Track> t = list_.track(index.row());
    if (!t)
        return false;
    t->setDescription(value.toString());
    // The list marks itself changed and has the chart redraw the point's area before the views are
    // told to read this one cell again.
    list_.setChanged(t.get());
    Q_EMIT dataChanged(index, index);
    return true;
}

QVariant TracksTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    const ColumnInfo& c = kColumns[std::size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        return Bundle::localizedString(QString::fromLatin1(c.headerKey));
    case ColumnIdentifierRole:
        return QString::fromLatin1(c.identifier);
    case ColumnWidthRole:
        return c.width;
    default:
        return QVariant();
    }
}

Qt::ItemFlags TracksTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == Description)
        f |= Qt::ItemIsEditable;
    return f;
}

QStringList TracksTableModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* TracksTableModel::mimeData(const QModelIndexList&) const
{
    // The whole list, whatever rows were dragged.
    const QString folder = Paths::tempDir();
    // A null answer here or after a failed export means that the view starts no drag.
    if (folder.isEmpty() || !QDir(folder).exists())
        return nullptr;
    const QString path = QDir(folder).filePath(QStringLiteral("tracks.gpx"));
    if (!list_.gpxExportTracks(path))
        return nullptr;
    // The caller takes ownership of the object. It carries only the file's URL, so the export has
    // to be complete before this point.
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    return mime;
}

void TracksTableModel::reload()
{
    // The cast to int loses nothing, as the list is held to 50000 points.
    reloadRows(int(list_.count()));
}

} // namespace marlix
