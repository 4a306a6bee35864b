#pragma once
// The routes outline as an item model: a two-level tree over the route list's match list.
// Top-level rows are the listed routes, a route's children its references (leaves). Three
// columns (identifier, header key, width):
//   routeName      NSName      240  a route: its name (editable) with the folder image; a
//                                   reference: "name latitude longitude description" with the
//                                   waypoint's icon
//   routeBearing   NSBearing    90  a reference: the leg's bearing, magnetic unless the list's
//                                   bearings are true
//   routeDistance  NSDistance  100  a route of two references or more: its length; a reference:
//                                   the leg (signed) or, cumulative, the distance from the start
// The header roles of core/TableColumn.h carry them.
//
// A row's place is its row under its parent; a reference row's parent is named by its route's
// match-list row, never by a pointer, so an index the view kept across a change of the list
// reads "nothing" instead of a route that is gone. The list announces its changes by reloading
// (RoutesModel::reloadData resets this model).
//
// Drags: a reference row carries "RouteTableViewDataType", a UTF-8 JSON array of its route's
// name and its index in that route; a route row is written as "route.gpx" in the private
// temporary folder (Paths::tempDir, overwritten by each drag) and offered as a file URL.
// Drops onto a route (on its row or between its references): a reference of the same route
// (moved; refused when the route no longer has it at its index), rows of the waypoints table ("WaypointTableViewDataType", inserted in the dragged
// order), a GPX file (its route points that name existing waypoints, appended). Main thread
// only.

#include "core/TableColumn.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QMimeData>

#include <memory>
#include <optional>

namespace marlix {

class Route;
class RoutesModel;
class WaypointReference;

class RoutesOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { NameColumn, BearingColumn, DistanceColumn, ColumnCount };
    static constexpr int kFolderSide = 18;

    static QString mimeType() { return QStringLiteral("RouteTableViewDataType"); }
    // The route a dragged reference comes from, by identity (this process and the route
    // object), not by name: two routes may share one.
    static QString dragIdentity(const Route& route);
    // The file a dragged route is written to.
    static QString dragFilePath();
    // The column of that identifier; -1 for none.
    static int columnOf(const QString& identifier);
    static QString identifier(int column);

    RoutesOutlineModel(RoutesModel& routes, QObject* parent = nullptr);

    // The row's route, and its reference for a reference row (null for a route row).
    std::shared_ptr<Route> routeAt(const QModelIndex& index) const;
    std::shared_ptr<WaypointReference> referenceAt(const QModelIndex& index) const;
    // The row of a listed route, or of one of its references; invalid when not listed.
    QModelIndex indexOf(const Route* route, const WaypointReference* reference = nullptr) const;
    // "folder.tif" at 18 x 18 points (null when the resource is missing).
    QImage folderImage() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

    // RoutesModel::reloadData's reset.
    void beginReset() { beginResetModel(); }
    void endReset() { endResetModel(); }

private:
    // A reference row's data; route rows and references without waypoint give less.
    QVariant referenceData(const Route& route, std::size_t at, int column, int role) const;
    QVariant routeData(const Route& route, int column, int role) const;
    bool dropReference(const QMimeData* data, Route& route, int row);
    bool dropWaypoints(const QMimeData* data, Route& route, int row);
    bool dropFile(const QMimeData* data, Route& route);

    RoutesModel& routes_;
    mutable QImage folder_;
    // The reference of this outline's last reference drag: a drop of it must still find it at
    // its archived index.
    mutable std::weak_ptr<WaypointReference> dragged_;
};

} // namespace marlix
