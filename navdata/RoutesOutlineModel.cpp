// The routes outline: its item model and the outline side of RoutesModel (selection, expanded
// routes and widths kept across reloads, the figures of reference rows, renames, the GPX
// route-point reader of file drops).

#include "navdata/RoutesOutlineModel.h"

#include "core/Alert.h"
#include "core/NSCogFormatter.h"
#include "core/NSDtwFormatter.h"
#include "core/NSPositionFormatter.h"
#include "core/NavMath.h"
#include "core/NoPosition.h"
#include "core/OldSettings.h"
#include "navdata/NSTextFieldImageCell.h"
#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointIcons.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "navdata/WaypointsTableModel.h"
#include "navdata/formats/GPXExport.h"
#include "platform/Paths.h"
#include "platform/ColumnFit.h"

#include <QCoreApplication>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTreeView>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace marlix {

namespace {

// The position of an entry is its column number: columnOf, identifier, headerData and
// setupOutlineView index this table directly, so its order must follow the column constants. The
// identifier is also the stem of the stored width's key ("routeName" gives
// "routeNameColumnWidth"), so renaming one loses the width saved under it.
constexpr TableColumn kColumns[RoutesOutlineModel::ColumnCount] = {
    {"routeName", "NSName", 240, 0},
    {"routeBearing", "NSBearing", 90, 0},
    {"routeDistance", "NSDistance", 100, 0},
};

NavPoint navPoint(const QPointF& p)
{
    return NavPoint{p.x(), p.y()};
}

// A selection model that asks before the user's selection moves (Qt has no delegate question
// before a selection changes). Changes the list makes itself (bypass) are not asked about.
class VetoSelectionModel : public QItemSelectionModel {
public:
    // The question is called without a check for an empty function, so the caller must pass one
    // that can be called. It may run more than once for a single move, because the base
    // setCurrentIndex and the base select for an index go on through these virtual overrides.
    VetoSelectionModel(QAbstractItemModel* model, QObject* parent, std::function<bool()> allowed)
        : QItemSelectionModel(model, parent), allowed_(std::move(allowed))
    {
    }
    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override
    {
        if (allowed_())
            QItemSelectionModel::select(selection, command);
    }
    void select(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        if (allowed_())
            QItemSelectionModel::select(index, command);
    }
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        // NoUpdate moves the current index and leaves the selection alone, so there is nothing to
        // ask about.
        if (command == QItemSelectionModel::NoUpdate || allowed_())
            QItemSelectionModel::setCurrentIndex(index, command);
    }

private:
    std::function<bool()> allowed_;
};

// The name cell: an editor opens only for a route the list lets the user rename.
class RouteNameCell : public NSTextFieldImageCell {
public:
    RouteNameCell(RoutesModel& routes, QObject* parent) : NSTextFieldImageCell(parent), routes_(routes) {}

    // Returning null keeps the view from opening an editor. The first test also covers an index of
    // another model: route is then null, and the condition ends before model is used.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = qobject_cast<const RoutesOutlineModel*>(index.model());
        const std::shared_ptr<Route> route = model ? model->routeAt(index) : nullptr;
        if (!route || model->referenceAt(index) || !routes_.shouldEdit(*route))
            return nullptr;
        return NSTextFieldImageCell::createEditor(parent, option, index);
    }

private:
    RoutesModel& routes_;
};

} // namespace

// ---- the item model ----

RoutesOutlineModel::RoutesOutlineModel(RoutesModel& routes, QObject* parent) : QAbstractItemModel(parent), routes_(routes)
{
}

// The path is the same for each drag, so the file holds the route dragged last.
QString RoutesOutlineModel::dragFilePath()
{
    return QDir(Paths::tempDir()).filePath(QStringLiteral("route.gpx"));
}

// Answers -1 for an unknown identifier, which loadColumnWidth and saveColumnWidth take as nothing
// to do.
int RoutesOutlineModel::columnOf(const QString& identifier)
{
    for (int c = 0; c < ColumnCount; ++c) {
        if (identifier == QLatin1String(kColumns[c].identifier))
            return c;
    }
    return -1;
}

QString RoutesOutlineModel::identifier(int column)
{
    return column >= 0 && column < ColumnCount ? QString::fromLatin1(kColumns[column].identifier) : QString();
}

// Made on first use and kept. A null image is not remembered as a failure: the next call tries
// again.
QImage RoutesOutlineModel::folderImage() const
{
    if (folder_.isNull())
        folder_ = WaypointIcons::folderImage(kFolderSide);
    return folder_;
}

// An index holds positions and no pointer, so it means something only against the present match
// list. After the list changes, an old index can name another route or none, which is why changes
// of the list are followed by reloadData. An index of another model is turned away before its id
// is read.
std::shared_ptr<Route> RoutesOutlineModel::routeAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    // internalId: 0 for a route row, else its route's match-list row + 1.
    const quintptr id = index.internalId();
    return routes_.routeMatch(id == 0 ? index.row() : qsizetype(id - 1));
}

std::shared_ptr<WaypointReference> RoutesOutlineModel::referenceAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.internalId() == 0)
        return nullptr;
    const std::shared_ptr<Route> route = routeAt(index);
    return route ? route->waypointReference(std::size_t(index.row())) : nullptr;
}

// Gives an index in column 0, invalid when the route is not in the match list or no longer has the
// reference. With the route at match row 3, its own index is row 3 with id 0, and its reference 2
// is row 2 with id 3 + 1 = 4. The added 1 keeps the references of the first route apart from route
// rows.
QModelIndex RoutesOutlineModel::indexOf(const Route* route, const WaypointReference* reference) const
{
    const qsizetype row = routes_.indexOfMatch(route);
    if (row == RoutesModel::kNotFound)
        return QModelIndex();
    if (!reference)
        return createIndex(int(row), 0, quintptr(0));
    const std::size_t at = route->indexOf(reference);
    if (at == Route::kNotFound)
        return QModelIndex();
    return createIndex(int(at), 0, quintptr(row + 1));
}

// The tree has two levels, and children hang below column 0 alone, as Qt's views expect. A
// reference row as parent (id not 0) therefore has no valid index below it; rowCount applies the
// same test, and the two must agree.
QModelIndex RoutesOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount)
        return QModelIndex();
    if (!parent.isValid())
        return row < routes_.countMatch() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    if (parent.internalId() != 0 || parent.column() != 0)
        return QModelIndex();
    const std::shared_ptr<Route> route = routes_.routeMatch(parent.row());
    if (!route || std::size_t(row) >= route->count())
        return QModelIndex();
    return createIndex(row, column, quintptr(parent.row() + 1));
}

// Undoes the id made by index: a reference with id 4 has the route row 4 - 1 = 3 as its parent.
QModelIndex RoutesOutlineModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return QModelIndex();
    return createIndex(int(child.internalId() - 1), 0, quintptr(0));
}

int RoutesOutlineModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(routes_.countMatch());
    if (parent.internalId() != 0 || parent.column() != 0)
        return 0;
    const std::shared_ptr<Route> route = routes_.routeMatch(parent.row());
    return route ? int(route->count()) : 0;
}

int RoutesOutlineModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

// A view may still ask with an index made before the route lost references. The row is checked
// here because referenceData uses the reference without a test of its own.
QVariant RoutesOutlineModel::data(const QModelIndex& index, int role) const
{
    const std::shared_ptr<Route> route = routeAt(index);
    if (!route)
        return {};
    if (index.internalId() == 0)
        return routeData(*route, index.column(), role);
    if (std::size_t(index.row()) >= route->count())
        return {};
    return referenceData(*route, std::size_t(index.row()), index.column(), role);
}

QVariant RoutesOutlineModel::routeData(const Route& route, int column, int role) const
{
    switch (column) {
    case NameColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return route.name();
        if (role == Qt::DecorationRole) {
            const QImage image = folderImage();
            return image.isNull() ? QVariant() : QVariant(image);
        }
        return {};
    case DistanceColumn:
        // The total runs from the first to the last reference. With fewer than two there is no
        // leg, and the cell stays empty instead of showing zero.
        if (role == Qt::DisplayRole && route.count() >= 2) {
            NSDtwFormatter f;
            return f.stringForObjectValue(QVariant(route.distance(0, route.count() - 1))).value_or(QString());
        }
        return {};
    default:
        return {};
    }
}

// A reference without a waypoint keeps its row but shows nothing in it.
QVariant RoutesOutlineModel::referenceData(const Route& route, std::size_t at, int column, int role) const
{
    const std::shared_ptr<Waypoint>& w = route.waypointReference(at)->waypoint();
    if (!w)
        return {};
    switch (column) {
    case NameColumn: {
        if (role == Qt::DecorationRole) {
            const QImage icon = routes_.waypoints()->iconImage(w->iconIndex());
            return icon.isNull() ? QVariant() : QVariant(icon);
        }
        if (role != Qt::DisplayRole)
            return {};
        const WaypointsModel& list = *routes_.waypoints();
        const QString latitude = list.latitudePositionFormatter().stringForObjectValue(QVariant(w->latitude())).value_or(QString());
        const QString longitude = list.longitudePositionFormatter().stringForObjectValue(QVariant(w->longitude())).value_or(QString());
        // The four texts go in through one arg call, which fills the places in a single pass.
        // Chained calls would replace a "%2" that happens to stand in a waypoint's name.
        return QStringLiteral("%1 %2 %3 %4").arg(w->name(), latitude, longitude, w->description());
    }
    case DistanceColumn: {
        if (role != Qt::DisplayRole)
            return {};
        const bool cumulative = routes_.cumulativeDistance();
        const float d = routes_.waypointDistance(route, at, cumulative);
        // Written as a negated comparison so that a value that is not a number leaves the cell
        // empty too, as the -1 of a missing distance does.
        if (!(d > -1.0f))
            return {};
        NSDtwFormatter f;
        f.setShowSign(!cumulative);
        return f.stringForObjectValue(QVariant(d)).value_or(QString());
    }
    case BearingColumn: {
        if (role != Qt::DisplayRole)
            return {};
        float variation = 0.0f;
        // The call fills in the variation along with the bearing. The formatter needs both: the
        // bearing itself is true, and the variation is 0 when true bearings are shown.
        const float b = routes_.waypointBearing(route, at, &variation);
        if (!(b > -1.0f))
            return {};
        NSCogFormatter f;
        f.setVariation(variation);
        return f.stringForObjectValue(QVariant(b)).value_or(QString());
    }
    default:
        return {};
    }
}

QVariant RoutesOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    return tableColumnHeader(kColumns[section], role);
}

// Drops are enabled on route rows alone, so a drop arrives with the route as parent, either on its
// row or at a place between its references. Editing is offered for a route's name cell; whether
// the editor really opens is decided later by RouteNameCell.
Qt::ItemFlags RoutesOutlineModel::flags(const QModelIndex& index) const
{
    const std::shared_ptr<Route> route = routeAt(index);
    if (!route)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    if (index.internalId() == 0) {
        f |= Qt::ItemIsDropEnabled;
        if (index.column() == NameColumn)
            f |= Qt::ItemIsEditable;
    } else {
        f |= Qt::ItemNeverHasChildren;
    }
    return f;
}

// The rename and any message about a refused name are left to renameRoute. False means the old
// name stands, and no change is announced to the views.
bool RoutesOutlineModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || index.column() != NameColumn || index.internalId() != 0)
        return false;
    const std::shared_ptr<Route> route = routeAt(index);
    if (!route || !routes_.renameRoute(*route, value.toString()))
        return false;
    Q_EMIT dataChanged(index, index);
    return true;
}

// ---- drag and drop ----

QStringList RoutesOutlineModel::mimeTypes() const
{
    // These are the same three kinds that canDropMimeData tests and dropMimeData tells apart; a
    // new kind has to be added in all three places.
    return {mimeType(), WaypointsTableModel::mimeType(), QStringLiteral("text/uri-list")};
}

// Names one route object in one running process: process 4711 with the route at address 0x55d0
// gives "4711:55d0". A route of the same name, or the same file open in a second running program,
// does not match. The text is compared and never turned back into a pointer.
QString RoutesOutlineModel::dragIdentity(const Route& route)
{
    return QStringLiteral("%1:%2").arg(QCoreApplication::applicationPid()).arg(quintptr(&route), 0, 16);
}

// The view passes one index for each column of the dragged row, so the first that belongs to a
// route stands for all of them. A reference travels as its route's identity and its row; a route
// travels as a GPX file that other programs can take as well. Null, when the export fails, means
// that no drag starts.
QMimeData* RoutesOutlineModel::mimeData(const QModelIndexList& indexes) const
{
    const auto first = std::find_if(indexes.begin(), indexes.end(), [this](const QModelIndex& i) { return routeAt(i) != nullptr; });
    if (first == indexes.end())
        return nullptr;
    const std::shared_ptr<Route> route = routeAt(*first);
    auto* data = new QMimeData;
    if (first->internalId() != 0) {
        // Held weakly: the drag does not keep the reference alive, and dropReference can compare
        // the object itself and not just its row.
        dragged_ = route->waypointReference(std::size_t(first->row()));
        // For reference 2 of the route in the example at dragIdentity the data is ["4711:55d0",2].
        const QJsonArray archive{dragIdentity(*route), first->row()};
        data->setData(mimeType(), QJsonDocument(archive).toJson(QJsonDocument::Compact));
        return data;
    }
    const QString path = dragFilePath();
    if (!GPXExport().exportRoute(path, route.get())) {
        delete data;
        return nullptr;
    }
    data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

Qt::DropActions RoutesOutlineModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

Qt::DropActions RoutesOutlineModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

bool RoutesOutlineModel::canDropMimeData(const QMimeData* data, Qt::DropAction action, int, int,
                                         const QModelIndex& parent) const
{
    // Onto a route: on its row or between its references.
    if (!data || action == Qt::IgnoreAction || !parent.isValid() || parent.internalId() != 0 || !routeAt(parent))
        return false;
    // For a file only the presence of a URL is tested, as this runs repeatedly while the mouse
    // moves. Whether the file holds usable route points is found out at the drop.
    return data->hasFormat(mimeType()) || data->hasFormat(WaypointsTableModel::mimeType()) || data->hasUrls();
}

// The outline's own reference format is tried first, then waypoint names, then files. The drop
// helpers change the route without telling the views, so the whole outline is reloaded afterwards.
// A refused drop returns before that and leaves the changed flag alone.
bool RoutesOutlineModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                      const QModelIndex& parent)
{
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    const std::shared_ptr<Route> route = routeAt(parent);
    bool accepted;
    if (data->hasFormat(mimeType()))
        accepted = dropReference(data, *route, row);
    else if (data->hasFormat(WaypointsTableModel::mimeType()))
        accepted = dropWaypoints(data, *route, row);
    else
        accepted = dropFile(data, *route);
    if (!accepted)
        return false;
    routes_.reloadData();
    routes_.setChanged(route.get(), nullptr);
    return true;
}

bool RoutesOutlineModel::dropReference(const QMimeData* data, Route& route, int row)
{
    const QJsonDocument document = QJsonDocument::fromJson(data->data(mimeType()));
    const QJsonArray archive = document.array();
    if (!document.isArray() || archive.size() != 2 || !archive.at(0).isString() || !archive.at(1).isDouble())
        return false;
    // Only within its own route: that very route, whatever its name.
    if (archive.at(0).toString() != dragIdentity(route))
        return false;
    // The route may have changed while the drag was under way: an index it no longer has names
    // no reference, and taking it would insert a reference that is not there.
    const double at = archive.at(1).toDouble();
    // The row comes back from JSON as a double, so it is checked before the conversion to an
    // unsigned index: -1, 2.5 and, for a route of five references, 5 are all refused.
    if (!(at >= 0) || at != std::floor(at) || at >= double(route.count()))
        return false;
    const std::size_t from = std::size_t(at);
    const std::shared_ptr<WaypointReference> reference = route.waypointReference(from);
    // Dragged from this outline: the index must still name that very reference.
    if (const std::shared_ptr<WaypointReference> dragged = dragged_.lock(); dragged && dragged != reference)
        return false;
    route.removeWaypointReference(from);
    route.insertWaypointReference(row < 0 ? route.count() : std::size_t(row), reference);
    return true;
}

// Names that match no waypoint are skipped without using up a place, and the others keep their
// order. If A, X and B are dropped at 2 and X is unknown, A goes to 2 and B to 3. A drop on the
// route's own row (row below 0) appends.
bool RoutesOutlineModel::dropWaypoints(const QMimeData* data, Route& route, int row)
{
    const std::optional<QStringList> names = WaypointsTableModel::namesFromMimeData(data);
    if (!names)
        return false;
    std::size_t at = row < 0 ? route.count() : std::size_t(row);
    for (const QString& name : *names) {
        std::shared_ptr<Waypoint> w = routes_.waypoints()->waypointFromName(name);
        if (!w)
            continue;
        route.insertWaypointReference(at++, WaypointReference::withWaypoint(std::move(w)));
    }
    return true;
}

// Takes the first URL only, which must be a local file, and appends its points to the end of the
// route wherever between the references it was dropped. A file without a point that names a known
// waypoint is refused, so the route is not marked changed.
bool RoutesOutlineModel::dropFile(const QMimeData* data, Route& route)
{
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.constFirst().isLocalFile())
        return false;
    const std::vector<std::shared_ptr<Waypoint>> points = routes_.routePointsFromGPX(urls.constFirst().toLocalFile());
    if (points.empty())
        return false;
    for (const std::shared_ptr<Waypoint>& w : points)
        route.addWaypointReference(WaypointReference::withWaypoint(w));
    return true;
}

// ---- the outline side of the route list ----

void RoutesModel::setupOutlineView(QTreeView* outline)
{
    outline_ = outline;
    if (!outline)
        return;
    // setModel gives the view a selection model of its own, so it has to come before the
    // replacement below; called later, it would put an ordinary selection model in place of the
    // asking one.
    outline->setModel(model_);
    // The view does not own its delegates, so the cell gets the outline as parent. editing() finds
    // it again through this column.
    outline->setItemDelegateForColumn(RoutesOutlineModel::NameColumn, new RouteNameCell(*this, outline));
    outline->setSelectionMode(QAbstractItemView::SingleSelection);
    outline->setSelectionBehavior(QAbstractItemView::SelectRows);
    outline->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    outline->setDragEnabled(true);
    outline->setAcceptDrops(true);
    outline->setDropIndicatorShown(true);
    outline->setDragDropMode(QAbstractItemView::DragDrop);
    outline->setDefaultDropAction(Qt::MoveAction);
    outline->setExpandsOnDoubleClick(false);
    for (int c = 0; c < RoutesOutlineModel::ColumnCount; ++c)
        outline->setColumnWidth(c, kColumns[c].width);
    // Route and waypoint names read whole until the user sizes the column.
    fitColumnToContents(outline, RoutesOutlineModel::NameColumn);

    // The two flags come first so that changes made by selectItem, setSelectedRoute and reloadData
    // never reach the user's question. Without a question set, the answer is yes.
    auto* selection = new VetoSelectionModel(model_, outline, [this] {
        return selecting_ || reloading_ || !selectionShouldChange_ || selectionShouldChange_();
    });
    QItemSelectionModel* former = outline->selectionModel();
    outline->setSelectionModel(selection);
    // Qt leaves the replaced selection model to the caller.
    delete former;
    // Keeps the selection as the objects behind the row, since rows shift when the list is sorted,
    // searched or reloaded. An empty selection gives an invalid index, for which both lookups
    // answer null. The connection belongs to this selection model and has to be made again if that
    // is replaced.
    QObject::connect(selection, &QItemSelectionModel::selectionChanged, this, [this, selection] {
        const QModelIndexList rows = selection->selectedRows();
        const QModelIndex row = rows.isEmpty() ? QModelIndex() : rows.constFirst();
        selected_ = model_->routeAt(row);
        selectedReference_ = model_->referenceAt(row);
    });
    // Besides the user's clicks this also hears the expandRoute calls of reloadData, which is how
    // the list of expanded routes is filled again after a reset.
    QObject::connect(outline, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (const std::shared_ptr<Route> r = model_->routeAt(index); r && index.internalId() == 0)
            expanded_.push_back(r);
    });
    QObject::connect(outline, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        const std::shared_ptr<Route> r = model_->routeAt(index);
        // Routes that no longer exist are swept out on the same pass.
        std::erase_if(expanded_, [&r](const std::weak_ptr<Route>& w) { return w.expired() || w.lock() == r; });
    });
}

// Asks the name column's delegate, the one column whose cells can be edited. reloadData relies on
// this, as a reset would take the open editor away.
bool RoutesModel::editing() const
{
    if (!outline_)
        return false;
    const auto* cell = qobject_cast<NSTextFieldImageCell*>(outline_->itemDelegateForColumn(RoutesOutlineModel::NameColumn));
    return cell && cell->editing();
}

std::shared_ptr<Route> RoutesModel::selectedRoute() const
{
    return selected_.lock();
}

std::shared_ptr<WaypointReference> RoutesModel::selectedReference() const
{
    // Once the route is gone its reference counts as unselected, even if something else still
    // holds that reference.
    return selected_.expired() ? nullptr : selectedReference_.lock();
}

// With an outline, a route is selected through its row, and the selection handler then records it.
// A null route clears the outline with the user's question held off; without an outline the route
// is simply remembered.
void RoutesModel::setSelectedRoute(const std::shared_ptr<Route>& route)
{
    if (outline_ && route) {
        selectItem(route.get());
        return;
    }
    if (outline_) {
        const bool was = selecting_;
        selecting_ = true;
        outline_->selectionModel()->clear();
        selecting_ = was;
    }
    selected_ = route;
    selectedReference_.reset();
}

bool RoutesModel::selectItem(const Route* route, const WaypointReference* reference)
{
    const QModelIndex index = model_->indexOf(route, reference);
    if (!index.isValid())
        return false;
    if (!outline_) {
        selected_ = model_->routeAt(index);
        selectedReference_ = model_->referenceAt(index);
        return true;
    }
    // The route is opened first, because a row below a closed route is not laid out and could not
    // be scrolled to.
    if (reference)
        expandRoute(route);
    // The former value is put back instead of false, so that a call made from inside another
    // guarded change does not lift the guard too early.
    const bool was = selecting_;
    selecting_ = true;
    outline_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    outline_->scrollTo(index);
    selecting_ = was;
    return true;
}

void RoutesModel::expandRoute(const Route* route)
{
    // When the route is not listed the index is invalid, and expand ignores it.
    if (outline_)
        outline_->expand(model_->indexOf(route));
}

void RoutesModel::saveSelected()
{
    saveSelectedRoute_ = selectedRoute();
}

void RoutesModel::restoreSelected()
{
    const std::shared_ptr<Route> r = saveSelectedRoute_.lock();
    saveSelectedRoute_.reset();
    if (r)
        selectItem(r.get());
}

void RoutesModel::reloadData()
{
    // A call during an edit is dropped and not made up for later, and dataReloaded is not emitted
    // for it. The second test stops a handler that runs during the reset from starting another
    // one.
    if (editing() || reloading_)
        return;
    reloading_ = true;
    // These two shared pointers keep the selected route and reference alive until the end, so the
    // plain pointers passed to indexOf below stay valid.
    const std::shared_ptr<Route> route = selected_.lock();
    const std::shared_ptr<WaypointReference> reference = selectedReference_.lock();
    // Set aside before the reset because each expandRoute below adds its route to expanded_ again
    // through the expanded signal. Walking expanded_ itself would mean changing it during the
    // loop.
    const std::vector<std::weak_ptr<Route>> expanded = std::move(expanded_);
    expanded_.clear();
    model_->beginReset();
    model_->endReset();
    if (outline_) {
        for (const std::weak_ptr<Route>& w : expanded) {
            if (const std::shared_ptr<Route> r = w.lock())
                expandRoute(r.get());
        }
        // Cleared first so that a route that is no longer listed, for instance after a search,
        // does not stay selected without a row.
        selected_.reset();
        selectedReference_.reset();
        // The reference's row when it is still there, else its route's. Quietly: the reset
        // repaints the whole view anyway, and a shown view told of a new current row lays out
        // every row for it, once per waypoint of a large import (each marks the list).
        QModelIndex at = route && reference ? model_->indexOf(route.get(), reference.get()) : QModelIndex();
        if (!at.isValid() && route)
            at = model_->indexOf(route.get());
        if (at.isValid()) {
            const QSignalBlocker quiet(outline_->selectionModel());
            outline_->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            // The handler that normally records the selection does not run while the signals are
            // blocked, so it is recorded by hand.
            selected_ = model_->routeAt(at);
            selectedReference_ = model_->referenceAt(at);
        }
    } else {
        // Without a view no expanded signal comes to refill the list, so it is put back as it was.
        expanded_ = expanded;
    }
    // Lowered before the signal, so that receivers find the reload finished and may call
    // reloadData themselves.
    reloading_ = false;
    Q_EMIT dataReloaded();
}

void RoutesModel::refuse(const QString& key) const
{
    if (refuse_) {
        refuse_(key);
        return;
    }
    QApplication::beep();
    Alert::showMessageWithKey(key);
}

void RoutesModel::setCompassVariation(float degrees)
{
    // Works on the size, so 0.005 and -0.005 give true bearings while -0.5 gives magnetic ones.
    // Reloading only at a change of side keeps frequent small updates from resetting the outline.
    const bool trueBearings = std::fabs(degrees) < 0.01f;
    if (trueBearings == trueBearings_)
        return;
    trueBearings_ = trueBearings;
    reloadData();
}

void RoutesModel::loadColumnWidth(const QString& identifier)
{
    const int column = RoutesOutlineModel::columnOf(identifier);
    if (!outline_ || column < 0)
        return;
    const QVariant width = OldSettings::item(identifier + QStringLiteral("ColumnWidth"), SettingClass::Number);
    // A stored width of zero or less is ignored, since it would hide the column. Others are
    // rounded: 120.6 becomes 121.
    if (width.isValid() && width.toDouble() > 0)
        outline_->setColumnWidth(column, int(std::lround(width.toDouble())));
}

void RoutesModel::saveColumnWidth(const QString& identifier)
{
    const int column = RoutesOutlineModel::columnOf(identifier);
    if (!outline_ || column < 0)
        return;
    OldSettings::setItem(identifier + QStringLiteral("ColumnWidth"), double(outline_->columnWidth(column)));
}

float RoutesModel::waypointDistance(const Route& route, std::size_t index, bool cumulative) const
{
    const std::shared_ptr<WaypointReference> reference = route.waypointReference(index);
    if (!reference || !reference->waypoint() || index == 0)
        return -1.0f;
    // With legs of 3 and 4, reference 2 gives 4 as its own leg and 7 from the start.
    return route.distance(cumulative ? 0 : index - 1, index);
}

// The leg runs from the reference before to this one, which is why the first has no bearing. On
// the -1 returns the variation is left untouched, so the caller should set it beforehand.
float RoutesModel::waypointBearing(const Route& route, std::size_t index, float* variation) const
{
    const std::shared_ptr<WaypointReference> reference = route.waypointReference(index);
    if (!reference || !reference->waypoint() || index == 0)
        return -1.0f;
    const std::shared_ptr<WaypointReference> previous = route.waypointReference(index - 1);
    const Waypoint* to = reference->waypoint().get();
    const Waypoint* from = previous ? previous->waypoint().get() : nullptr;
    if (!from || from == to || !isKnown(from->positionOnGPS()) || !isKnown(to->positionOnGPS()))
        return -1.0f;
    if (variation)
        *variation = trueBearings_ ? 0.0f : NavMath::variationForPoint(navPoint(to->positionOnGPS()));
    return NavMath::bearingFromPoint(navPoint(from->positionOnGPS()), navPoint(to->positionOnGPS()));
}

bool RoutesModel::renameRoute(Route& route, const QString& text)
{
    // Unchanged text is answered before the search for a namesake. Otherwise that search would
    // find the route itself, and closing the editor without a change would bring up the refusal.
    if (text.isNull() || text == route.name())
        return false;
    // Also the route itself, when only blanks at the ends differ.
    if (routeFromName(text)) {
        refuse(QStringLiteral("NSRouteAlreadyExists"));
        return false;
    }
    route.setName(text);
    setChanged(&route, nullptr);
    return true;
}

// Reads the file as a stream, with point non-null as long as the reader is inside a route point
// that can still count. Names elsewhere, such as those of tracks or of the file itself, find it
// null and are passed over.
std::vector<std::shared_ptr<Waypoint>> RoutesModel::routePointsFromGPX(const QString& path) const
{
    std::vector<std::shared_ptr<Waypoint>> points;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return points;
    QXmlStreamReader xml(&file);
    // A route point counts only through the name of a waypoint that exists; its coordinates and
    // every other element are not read, and no waypoint is made.
    std::shared_ptr<Waypoint> point;
    // The text since the last tag. The reader may deliver one text in several pieces, so they are
    // joined; clearing at both start and end tags keeps the text of neighbouring elements out.
    QString value;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            value.clear();
            // Any object serves here as the mark that a route point has begun. The name element
            // replaces it with the known waypoint, or with null when there is none, and a point
            // whose name is still empty at the end tag is left out.
            if (xml.name() == QLatin1String("rtept"))
                point = Waypoint::waypoint();
            break;
        case QXmlStreamReader::Characters:
            value += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == QLatin1String("name") && point)
                point = waypoints_->waypointFromName(value.trimmed());
            else if (xml.name() == QLatin1String("rtept")) {
                if (point && !point->name().isEmpty())
                    points.push_back(point);
                point.reset();
            }
            value.clear();
            break;
        default:
            break;
        }
    }
    // Points found before the error are dropped too, so a file cut off halfway adds nothing
    // instead of part of a route.
    if (xml.hasError())
        points.clear();
    return points;
}

} // namespace marlix
