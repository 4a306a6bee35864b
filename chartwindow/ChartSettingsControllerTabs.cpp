/*
 * Feeds item views from plain data: a two-column tree of picked chart objects with their
 * attributes, and a flat four-column table of waypoint figures. setItems builds the whole tree
 * inside a model reset; index, parent and data then find their way by node addresses carried in
 * the QModelIndex. The table's rows come from the static routeRows and proximityRows, enter
 * through setRows and become text when a cell is asked for. Both models replace their contents
 * whole, so an index taken before a replacement must not be used after it.
 */
#include "chartwindow/ChartSettingsControllerTabs.h"

#include "charts/s57/S57Feature.h"
#include "charts/s57/S57ObjectsModel.h"
#include "core/Alert.h"
#include "core/NSFormatter.h"
#include "navdata/Route.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "platform/DimImages.h"

#include <QGuiApplication>

#include <algorithm>

namespace marlix {

// A node owns its children and points back at its parent without owning it. Nodes live on the
// heap, so their addresses, which the model indexes carry, stay the same while a children vector
// grows.
struct PickReportModel::Node {
    enum Kind { kRoot, kObject, kAttribute, kText };
    Kind kind = kRoot;
    std::shared_ptr<S57Object> object; // the object, or the attribute's owner
    std::string key;                   // attribute key
    QString text;                      // text line
    Node* parent = nullptr;
    int row = 0;
    std::vector<std::unique_ptr<Node>> children;

    // The row is taken before the push, so it equals the child's place in the vector: the third
    // child gets row 2. Nodes are appended and not removed singly, which keeps these numbers
    // right.
    Node* add(std::unique_ptr<Node> child)
    {
        child->parent = this;
        child->row = int(children.size());
        children.push_back(std::move(child));
        return children.back().get();
    }
    // Compares object identity, not content, and starts at the parent, so a node does not count as
    // its own ancestor.
    bool hasAncestor(const S57Object* o) const
    {
        for (const Node* n = parent; n; n = n->parent)
            if (n->kind == kObject && n->object.get() == o)
                return true;
        return false;
    }
};

PickReportModel::PickReportModel(QObject* parent)
    : QAbstractItemModel(parent), root_(std::make_unique<Node>())
{
    valueText_ = [](const QString& key, const S57Object::Value* value) {
        return S57ObjectsModel::s57Objects().stringWithValueKey(key, value);
    };
}

// Defined here because destroying root_ needs the complete Node, which the header merely declares.
PickReportModel::~PickReportModel() = default;

// The node must already hang in the tree, as the ancestor test climbs the parent links. If A has
// child B and B has child A, the rows are A, B, A, and the last A gets neither attributes nor
// children. An object met under two separate branches is expanded in both.
static void buildObject(PickReportModel::Node& node)
{
    using Node = PickReportModel::Node;
    // An object already open above this row (features of a damaged cell pointing at each
    // other) stays closed here.
    if (node.hasAncestor(node.object.get()))
        return;
    // Attributes come before child objects: with three keys, the first child object stands at row
    // 3.
    for (const std::string& key : node.object->allKeys()) {
        auto attribute = std::make_unique<Node>();
        attribute->kind = Node::kAttribute;
        // The row keeps the owner and the key, not the value, which is looked up in the object
        // whenever it is needed.
        attribute->object = node.object;
        attribute->key = key;
        node.add(std::move(attribute));
    }
    for (const std::shared_ptr<S57Object>& child : node.object->childS57Objects()) {
        if (!child)
            continue;
        auto childNode = std::make_unique<Node>();
        childNode->kind = Node::kObject;
        childNode->object = child;
        // Linked first and filled second; built the other way round, the child would have no
        // parent yet and a cycle would go unnoticed.
        buildObject(*node.add(std::move(childNode)));
    }
}

void PickReportModel::setItems(std::vector<PickedItem> items)
{
    // Replacing root_ below frees the nodes that existing indexes point at, so views must be told
    // before that happens and may read again only after endResetModel.
    beginResetModel();
    items_ = std::move(items);
    root_ = std::make_unique<Node>();
    for (const PickedItem& item : items_) {
        auto node = std::make_unique<Node>();
        if (const auto* object = std::get_if<std::shared_ptr<S57Object>>(&item); object && *object) {
            node->kind = Node::kObject;
            node->object = *object;
            buildObject(*root_->add(std::move(node)));
        } else {
            // A null object pointer also lands here and becomes a blank text row. Thus top-level
            // row n still belongs to items()[n].
            node->kind = Node::kText;
            if (const auto* text = std::get_if<QString>(&item))
                node->text = *text;
            root_->add(std::move(node));
        }
    }
    endResetModel();
}

// The quote wins even when a parenthesis stands earlier: Buoy (red) "A" is cut at position 11,
// giving the part up to and including the space, and "A" with its quotes. Nothing is trimmed, so
// the two parts joined give the line again.
std::pair<QString, QString> PickReportModel::splitTextLine(const QString& line)
{
    qsizetype cut = line.indexOf(QLatin1Char('"'));
    if (cut < 0)
        cut = line.indexOf(QLatin1Char('('));
    if (cut < 0)
        return {line, QString()};
    return {line.left(cut), line.mid(cut)};
}

const PickReportModel::Node* PickReportModel::nodeAt(const QModelIndex& index) const
{
    // An invalid index is Qt's name for the top level, hence the root. Callers that want a real
    // row must test isValid first.
    return index.isValid() ? static_cast<const Node*>(index.internalPointer()) : root_.get();
}

// Each output pointer may be null when the caller does not need that part. When the answer is
// false, the outputs are left untouched.
bool PickReportModel::attributeAt(const QModelIndex& index, QString* key, const S57Object::Value** value,
                                  std::shared_ptr<S57Object>* object) const
{
    if (!index.isValid())
        return false;
    const Node* node = nodeAt(index);
    if (node->kind != Node::kAttribute)
        return false;
    if (key)
        *key = QString::fromStdString(node->key);
    if (value)
        *value = node->object->objectForKey(node->key);
    if (object)
        *object = node->object;
    return true;
}

QModelIndex PickReportModel::index(int row, int column, const QModelIndex& parent) const
{
    // Negative rows are refused before the conversion to size_t, which would turn them into huge
    // numbers.
    const Node* node = nodeAt(parent);
    if (row < 0 || column < 0 || column > 1 || size_t(row) >= node->children.size())
        return {};
    return createIndex(row, column, node->children[size_t(row)].get());
}

QModelIndex PickReportModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    // Top-level rows report an invalid parent, so the root itself is not shown to views. The
    // parent's index is given in column 0, the column under which rowCount offers children, and
    // its stored row spares a search.
    const Node* parent = nodeAt(child)->parent;
    if (!parent || parent == root_.get())
        return {};
    return createIndex(parent->row, 0, const_cast<Node*>(parent));
}

int PickReportModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(nodeAt(parent)->children.size());
}

int PickReportModel::columnCount(const QModelIndex&) const
{
    return 2;
}

// Must be given an attribute node, since it uses the node's object unchecked. A missing value, an
// empty text function and a function that answers nothing all give an empty text.
QString PickReportModel::valueText(const Node& node) const
{
    const S57Object::Value* value = node.object->objectForKey(node.key);
    if (!value || !valueText_)
        return {};
    return valueText_(QString::fromStdString(node.key), value).value_or(QString());
}

QVariant PickReportModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Node& node = *nodeAt(index);
    const bool valueColumn = index.column() == kValueColumn;
    if (role == Qt::ToolTipRole) {
        if (node.kind != Node::kAttribute || !valueColumn)
            return {};
        const QString text = valueText(node);
        // An invalid QVariant means no tool tip at all: a text of 39 characters gets none, one of
        // 40 does.
        return text.size() >= kToolTipLength ? QVariant(text) : QVariant();
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (node.kind) {
    case Node::kObject: {
        if (valueColumn)
            return QString();
        const std::shared_ptr<S57Feature> feature = node.object->s57Feature();
        return feature ? QString::fromStdString(feature->description()) : QString();
    }
    case Node::kAttribute:
        return valueColumn ? valueText(node) : QString::fromStdString(node.key);
    case Node::kText: {
        const auto [object, value] = splitTextLine(node.text);
        return valueColumn ? value : object;
    }
    case Node::kRoot:
        break;
    }
    return {};
}

QVariant PickReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == kObjectColumn ? QStringLiteral("Object") : QStringLiteral("Value");
}

Qt::ItemFlags PickReportModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// ---- the route and proximity tables ----

const char* const PaletteTableModel::kColumns[4] = {"waypointName", "waypointBearing", "waypointDistance",
                                                     "waypointTimeToGo"};

PaletteTableModel::PaletteTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Slots 0 to 2 serve columns 1 to 3, and a null formatter is allowed. No change signal is sent, so
// a view keeps its present text until it asks again.
void PaletteTableModel::setFormatters(const NSFormatter* bearing, const NSFormatter* distance,
                                      const NSFormatter* timeToGo)
{
    formatters_[0] = bearing;
    formatters_[1] = distance;
    formatters_[2] = timeToGo;
}

void PaletteTableModel::setRows(std::vector<PaletteTableRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int PaletteTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table must report no rows below a cell, otherwise views could take it for a tree.
    return parent.isValid() ? 0 : int(rows_.size());
}

int PaletteTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant PaletteTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()))
        return {};
    const PaletteTableRow& row = rows_[size_t(index.row())];
    if (index.column() == 0) {
        if (role == Qt::DisplayRole)
            return row.name;
        // Under Low Light in the night palette's range: black rows were black on black.
        if (role == Qt::ForegroundRole && row.color.isValid())
            return inkInPalette(row.color, QGuiApplication::palette());
        return {};
    }
    if (role != Qt::DisplayRole)
        return {};
    const std::optional<float>& figure =
        index.column() == 1 ? row.bearing : index.column() == 2 ? row.distance : row.timeToGo;
    if (!figure)
        return QString();
    const NSFormatter* formatter = formatters_[index.column() - 1];
    // Without a formatter the figure is shown with two decimals, 12.5 as "12.50".
    if (!formatter)
        return QString::number(double(*figure), 'f', 2);
    return formatter->stringForObjectValue(QVariant(double(*figure))).value_or(QString());
}

QVariant PaletteTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3)
        return {};
    // The order must match kColumns and the choice of figures in data.
    static const char* const keys[4] = {"NSName", "NSBearing", "NSDistance", "NSTimeToGo"};
    return Alert::localizedStringWithKey(QString::fromLatin1(keys[section]));
}

Qt::ItemFlags PaletteTableModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

// Distances are the ship's distance to the goto plus the route from there to the row. Take four
// references, the goto at 1, a distance to it of 2, and route distances to the last of 10 from 1
// and 6 from 2: rows 1 to 3 get 2 + 10 - 10 = 2, 2 + 10 - 6 = 6 and 2 + 10 - 0 = 12. At a vmg of 4
// their times are 0.5, 1.5 and 3. Row 0 has a name and no figures.
std::vector<PaletteTableRow> PaletteTableModel::routeRows(const Route* route, const WaypointReference* active,
                                                          float distanceToWaypoint, float bearingToWaypoint,
                                                          float vmgToWaypoint)
{
    std::vector<PaletteTableRow> rows;
    if (!route)
        return rows;
    const Route::References& references = route->waypointReferenceArray();
    // Sized before the search, so a route without a matching active reference still yields one
    // blank row per reference.
    rows.resize(references.size());
    // Matches by address; a null active matches nothing, not even a null reference.
    const auto found = std::find_if(references.begin(), references.end(),
                                    [active](const auto& r) { return active && r.get() == active; });
    if (found == references.end())
        return rows;
    const std::size_t g = std::size_t(found - references.begin());
    // Cannot wrap below zero, because an empty array has already returned above.
    const std::size_t last = references.size() - 1;
    // The route's distance from a reference to the last one (0 from the last itself).
    auto toLast = [&](std::size_t from) { return from < last ? route->distance(from, last) : 0.0f; };
    const float fromGoto = toLast(g);
    for (std::size_t r = 0; r < references.size(); ++r) {
        PaletteTableRow& row = rows[r];
        const std::shared_ptr<Waypoint>& w = references[r] ? references[r]->waypoint() : nullptr;
        row.name = w ? w->name() : QString();
        row.color = r == g ? QColor(Qt::red) : r < g ? QColor(Qt::gray) : QColor(Qt::black);
        if (r < g)
            continue;
        row.bearing = r == g ? bearingToWaypoint : route->bearing(r);
        const float distance = distanceToWaypoint + fromGoto - toLast(r);
        row.distance = distance;
        // A zero, negative or NaN speed leaves the time empty, which also avoids dividing by zero.
        if (vmgToWaypoint > 0.0f)
            row.timeToGo = distance / vmgToWaypoint;
    }
    return rows;
}

// Null waypoints get no row, so row numbers can differ from positions in the vector: in {A, null,
// B}, B is row 1.
std::vector<PaletteTableRow> PaletteTableModel::proximityRows(const std::vector<std::shared_ptr<Waypoint>>& waypoints,
                                                              const Waypoint* gotoWaypoint)
{
    std::vector<PaletteTableRow> rows;
    rows.reserve(waypoints.size());
    for (const std::shared_ptr<Waypoint>& w : waypoints) {
        if (!w)
            continue;
        PaletteTableRow row;
        row.name = w->name();
        // Other rows keep an invalid colour, for which data gives no foreground and the view uses
        // its own.
        if (gotoWaypoint && w.get() == gotoWaypoint)
            row.color = Qt::red;
        row.bearing = w->bearingFromPosition();
        row.distance = w->distanceFromPosition();
        row.timeToGo = w->timeToGoFromPosition();
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace marlix
