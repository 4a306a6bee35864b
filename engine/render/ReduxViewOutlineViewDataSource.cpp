/*
 * Serves a fixed list of features to Qt views as a tree that grows on demand. A model index
 * carries a raw pointer to a Place node; placeOf turns it back into the node, with the root
 * standing in for the invalid index, and the queries answer from that node. Nodes are made in
 * childrenOf, which index and rowCount call, and stay until the model is destroyed, so the
 * pointers held in indexes last as long as the model. These const calls change the shared tree
 * without a lock, so they must not run at the same time on several threads.
 */
#include "engine/render/ReduxViewOutlineViewDataSource.h"

#include "engine/data/IHORecord.h"
#include "engine/render/Feature.h"

#include <climits>

namespace marlix {

// One row at one position of the tree; the same Feature may have several Places. The parent owns
// its children through unique_ptr, so a node's address stays fixed while the vector around it
// grows, and the plain `parent` pointer cannot outlive its target.
struct ReduxViewOutlineViewDataSource::Place {
    enum class Kind { root, feature, attribute };
    Kind kind = Kind::root;
    Place* parent = nullptr;
    // Position within the parent's `children`, kept so that parent() can build an index without a
    // search.
    int row = 0;
    // Set for a feature row; null for the root and for attribute rows.
    std::shared_ptr<Feature> feature;
    // Of an attribute row.
    AttributeType type = AttributeType::unknown;
    std::string value;
    // Whether `children` has been made (on the first question about them).
    bool made = false;
    std::vector<std::unique_ptr<Place>> children;
};

namespace {

// Qt counts rows in int, so a larger size is cut to INT_MAX instead of wrapping to a negative
// count.
int clampedCount(std::size_t n) { return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

// A feature without a record gives an empty list, so its row simply has no attribute rows.
std::vector<IHOFeature::Attribute> sortedAttributesOf(const Feature& feature)
{
    return feature.ihoFeature() ? feature.ihoFeature()->sortedAttributes() : std::vector<IHOFeature::Attribute>{};
}

QString fromStd(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

} // namespace

ReduxViewOutlineViewDataSource::ReduxViewOutlineViewDataSource(std::vector<std::shared_ptr<Feature>> features,
                                                               QObject* parent)
    : QAbstractItemModel(parent), features_(std::move(features)), root_(std::make_unique<Place>())
{
    // With nulls gone, childrenOf and data can dereference the pointer of a feature row unchecked,
    // and the root's rows match `features_` one to one.
    std::erase(features_, nullptr);
}

// Defined here because unique_ptr can only delete a Place where the type is complete.
ReduxViewOutlineViewDataSource::~ReduxViewOutlineViewDataSource() = default;

QString ReduxViewOutlineViewDataSource::columnIdentifier(int column)
{
    switch (column) {
    case kObjectColumn:
        return QStringLiteral("object");
    case kValueColumn:
        return QStringLiteral("value");
    default:
        return {};
    }
}

QString ReduxViewOutlineViewDataSource::readableValue(AttributeType type, const std::string& value)
{
    if (const std::optional<std::string> name = type.valueName(value))
        return QString::fromStdString(*name);
    return QString::fromStdString(value);
}

ReduxViewOutlineViewDataSource::Place* ReduxViewOutlineViewDataSource::placeOf(const QModelIndex& index) const
{
    // An invalid index means the top level to Qt. An index of another model holds a pointer that
    // is no Place of this tree, so it is answered as the root rather than cast.
    if (!index.isValid() || index.model() != this)
        return root_.get();
    return static_cast<Place*>(index.internalPointer());
}

const std::vector<std::unique_ptr<ReduxViewOutlineViewDataSource::Place>>&
ReduxViewOutlineViewDataSource::childrenOf(Place& place) const
{
    // The flag is needed because an empty vector cannot tell "has no children" from "not asked
    // yet".
    if (place.made)
        return place.children;
    place.made = true;
    // The returned reference is to the heap node, not to the vector's slot, so further additions
    // do not disturb it.
    auto add = [&place](Place::Kind kind) -> Place& {
        auto child = std::make_unique<Place>();
        child->kind = kind;
        child->parent = &place;
        // Read before the push, so the size is the new child's own index: 0 for the first, 1 for
        // the second.
        child->row = static_cast<int>(place.children.size());
        place.children.push_back(std::move(child));
        return *place.children.back();
    };
    switch (place.kind) {
    case Place::Kind::root:
        for (const auto& feature : features_)
            add(Place::Kind::feature).feature = feature;
        break;
    case Place::Kind::feature:
        // The loop runs over a returned copy, so each text can be moved out without touching the
        // feature.
        for (auto& [type, value] : sortedAttributesOf(*place.feature)) {
            Place& attribute = add(Place::Kind::attribute);
            attribute.type = type;
            attribute.value = std::move(value);
        }
        // Child features follow the attributes in the same numbering: after three attributes (rows
        // 0 to 2) the first child feature is row 3. A null child takes no row, so the rows stay
        // consecutive.
        for (const auto& child : place.feature->children())
            if (child)
                add(Place::Kind::feature).feature = child;
        break;
    case Place::Kind::attribute:
        break;
    }
    return place.children;
}

std::shared_ptr<Feature> ReduxViewOutlineViewDataSource::featureAt(const QModelIndex& index) const
{
    // The root is no feature, so an invalid index gives null, as an attribute row does.
    const Place* place = placeOf(index);
    return place->kind == Place::Kind::feature ? place->feature : nullptr;
}

bool ReduxViewOutlineViewDataSource::isAttribute(const QModelIndex& index) const
{
    return placeOf(index)->kind == Place::Kind::attribute;
}

QModelIndex ReduxViewOutlineViewDataSource::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent))
        return {};
    Place* place = placeOf(parent);
    const auto& children = childrenOf(*place);
    if (row >= clampedCount(children.size()))
        return {};
    // Both columns of a row carry the same Place; only the column number tells them apart.
    return createIndex(row, column, children[static_cast<std::size_t>(row)].get());
}

QModelIndex ReduxViewOutlineViewDataSource::parent(const QModelIndex& index) const
{
    const Place* place = placeOf(index);
    // A top-level feature hangs under the root, which Qt knows only as the invalid index.
    if (place->kind == Place::Kind::root || !place->parent || place->parent->kind == Place::Kind::root)
        return {};
    // Column 0, because rowCount and hasChildren let only the first column hold children.
    return createIndex(place->parent->row, 0, place->parent);
}

int ReduxViewOutlineViewDataSource::rowCount(const QModelIndex& parent) const
{
    // Qt asks with any column; only the first one holds children.
    if (parent.isValid() && parent.column() != 0)
        return 0;
    // Asked as the parent expands: its places are made now, so the count and the rows agree.
    return clampedCount(childrenOf(*placeOf(parent)).size());
}

int ReduxViewOutlineViewDataSource::columnCount(const QModelIndex&) const { return 2; }

bool ReduxViewOutlineViewDataSource::hasChildren(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return false;
    // Answered from the kind alone, without childrenOf, so that asking whether a row can expand
    // does not build the level below it.
    const Place* place = placeOf(parent);
    if (place->kind == Place::Kind::root)
        return !features_.empty();
    // A feature expands even when nothing is under it; an attribute never does.
    return place->kind == Place::Kind::feature;
}

QVariant ReduxViewOutlineViewDataSource::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const Place* place = placeOf(index);
    const bool object = index.column() == kObjectColumn;
    if (!object && index.column() != kValueColumn)
        return {};
    switch (place->kind) {
    case Place::Kind::feature:
        if (object)
            return fromStd(place->feature->objectType().name());
        // A feature without a name leaves its value cell as an invalid QVariant, not an empty
        // text.
        if (const auto& name = place->feature->name())
            return *name;
        return {};
    case Place::Kind::attribute:
        return object ? fromStd(place->type.name()) : readableValue(place->type, place->value);
    case Place::Kind::root:
        break;
    }
    return {};
}

QVariant ReduxViewOutlineViewDataSource::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const QString identifier = columnIdentifier(section);
    return identifier.isEmpty() ? QVariant() : QVariant(identifier);
}

Qt::ItemFlags ReduxViewOutlineViewDataSource::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Agrees with hasChildren, and tells a view that it need not ask about children here.
    if (placeOf(index)->kind == Place::Kind::attribute)
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

bool ReduxViewOutlineViewDataSource::setData(const QModelIndex&, const QVariant&, int) { return false; }

} // namespace marlix
