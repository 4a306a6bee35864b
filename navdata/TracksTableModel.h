#pragma once
// The tracks table's item model over the shared track list (TracksModel): one row per point,
// thirteen columns with the identifiers, header keys, widths and formatters of the table; only
// the note ("trackDescription") is editable. Dragging rows out writes the whole list as GPX to
// "tracks.gpx" in the private temporary folder and offers that file (a move).
// Main thread only.

#include "core/ReloadingTableModel.h"

#include <QString>

namespace marlix {

class TracksModel;

class TracksTableModel : public ReloadingTableModel {
    Q_OBJECT
public:
    enum Column {
        Index, Date, Latitude, Longitude, Cog, Sog, Description,
        Heading, Speed, Depth, Temperature, WindAngle, WindSpeed,
        ColumnCount
    };
    // The first instrument column; it and the ones after it show only with the instruments.
    static constexpr int kFirstInstrumentColumn = Heading;
    // Header data roles: the column's identifier ("trackIndex" ...) and width in points.
    static constexpr int ColumnIdentifierRole = Qt::UserRole + 1;
    static constexpr int ColumnWidthRole = Qt::UserRole + 2;

    explicit TracksTableModel(TracksModel& list);

    static QString identifier(int column);
    static int columnOf(const QString& identifier);
    // "%04u" of the row counted from 1, "%05u" once the list holds 10000 points or more.
    static QString indexText(qsizetype row, qsizetype count);
    // "%b-%d-%y %H:%M:%S" in the C locale, local time.
    static QString dateText(const QDateTime& date);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

    // Reads the list again: rows added or removed at the end, every cell changed.
    void reload();

private:
    TracksModel& list_;
};

} // namespace marlix
