/*
 * Adapts the chart list to a Qt tree view as a lazily built tree of nodes. Each node holds a
 * shared pointer to its object, so the object outlives its row, and model indexes carry the raw
 * node pointer. A node's children are fetched from the source the first time they are asked for,
 * and byObject_ then finds a row from its object. The source's two signals lead either to a full
 * reset, which frees every node, or to an in-place refresh that compares rows and looks and
 * repaints just what differs. Texts, colours and tooltips are worked out from the source at each
 * request.
 */
#include "library/ChartManagerOutlineModel.h"

#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Object.h"
#include "core/Alert.h"
#include "platform/DimImages.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

namespace marlix {

namespace {

const void* objectOf(const ChartLibraryItem& item)
{
    // The visitor is compiled once per alternative, and std::monostate has no get(), so the root
    // needs its own branch and yields null.
    return std::visit(
        [](const auto& value) -> const void* {
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::monostate>)
                return nullptr;
            else
                return value.get();
        },
        item);
}

// The record of a cell that is not drawn whole (read in part, or files missing); none otherwise.
const S57CatalogRecord* damagedRecord(const ChartLibraryItem& item)
{
    // get_if gives null for any other kind of row, so a catalog or raster chart falls through to
    // null. The returned pointer is borrowed: it is good while the item, or another owner, keeps
    // the record.
    const auto* r = std::get_if<std::shared_ptr<S57CatalogRecord>>(&item);
    return r && *r && (*r)->marked() ? r->get() : nullptr;
}

// The catalog of a row, when it is one.
const OldCatalog* catalogOf(const ChartLibraryItem& item)
{
    const auto* c = std::get_if<std::shared_ptr<OldCatalog>>(&item);
    return c && *c ? c->get() : nullptr;
}

// "text (mark)", the mark a localized word.
QString withMark(const QString& text, const char* markKey)
{
    // For a text "Harbour" and a key whose localized word is "damaged", the result is "Harbour
    // (damaged)".
    return text + QStringLiteral(" (") + Alert::localizedStringWithKey(QString::fromLatin1(markKey)) + QLatin1Char(')');
}

bool isStyledRow(const ChartLibraryItem& item)
{
    return std::holds_alternative<std::shared_ptr<S57CatalogRecord>>(item) ||
           std::holds_alternative<std::shared_ptr<BSBChart>>(item);
}

// The bold system font of 12 points.
QFont styledFont()
{
    QFont font = QGuiApplication::font();
    font.setPointSize(12);
    font.setBold(true);
    return font;
}

} // namespace

// Identity of a row: the kind of the item and the address of its object. Two items match when they
// hold the very same object, not one with equal contents. The root gives index 0 and null.
ChartManagerOutlineModel::ItemKey ChartManagerOutlineModel::itemKey(const ChartLibraryItem& item)
{
    return {item.index(), objectOf(item)};
}

ChartManagerOutlineModel::ChartManagerOutlineModel(ChartManagerModel* source, QObject* parent)
    : QAbstractItemModel(parent), root_(std::make_unique<Node>())
{
    // Needs root_ to exist already, and it does: the initializer list makes it. Going through
    // setSource connects the signals in one place for the first source and later ones.
    setSource(source);
}

ChartManagerOutlineModel::~ChartManagerOutlineModel() = default;

void ChartManagerOutlineModel::setSource(ChartManagerModel* source)
{
    beginResetModel();
    // The old source must be let go before source_ changes, or its signals would go on resetting
    // this model. On the first call the connections are still empty, and disconnecting an empty
    // connection does nothing.
    QObject::disconnect(sourceConnection_);
    QObject::disconnect(refreshConnection_);
    source_ = source;
    if (source)
    {
        sourceConnection_ = connect(source, &ChartManagerModel::outlineChanged, this, &ChartManagerOutlineModel::reload);
        refreshConnection_ =
            connect(source, &ChartManagerModel::outlineRowsChanged, this, &ChartManagerOutlineModel::refresh);
    }
    // Rows of the old source must not survive it. They are freed inside the reset because views
    // drop their indexes, which point at these nodes, when a reset is announced.
    clearNodes();
    endResetModel();
}

// These words are the column names that the source's objectValue and setObjectValue take, so they
// must stay equal to the ones used there. They are not shown to the user; headerData has the
// visible titles.
QString ChartManagerOutlineModel::columnIdentifier(int column)
{
    switch (column) {
    case objectColumn: return QStringLiteral("object");
    case valueColumn: return QStringLiteral("value");
    case statusColumn: return QStringLiteral("status");
    case revisionColumn: return QStringLiteral("revision");
    default: return QString();
    }
}

void ChartManagerOutlineModel::reload()
{
    beginResetModel();
    clearNodes();
    endResetModel();
}

// Keeps the rows when the source still lists the same objects in the same order, and announces the
// ones whose look changed. Without a source, before the top rows are made, or when any row came,
// went or moved, it falls back to a full reset.
void ChartManagerOutlineModel::refresh()
{
    std::vector<Node*> changed;
    if (!source_ || !root_->made || !sameRows(root_.get(), changed)) {
        reload();
        return;
    }
    // A reset made every row again and had the view lay them all out and find its open rows,
    // selection and scroll again: about 2.5 ms at 2,000 sets after every chart or cell read.
    for (Node* node : changed)
        Q_EMIT dataChanged(createIndex(node->row, 0, node), createIndex(node->row, columnCount_ - 1, node));
}

// Takes a snapshot of what decides how a row is drawn, so that sameRows can tell later whether it
// changed. The visible, absent and name fields are filled for catalogs; other rows leave them at
// their defaults, which compare equal.
ChartManagerOutlineModel::Look ChartManagerOutlineModel::lookOf(const ChartLibraryItem& item)
{
    Look look;
    look.loaded = ChartManagerModel::itemIsLoaded(item);
    look.damaged = damagedRecord(item) != nullptr;
    if (const auto* c = std::get_if<std::shared_ptr<OldCatalog>>(&item); c && *c) {
        look.visible = (*c)->isVisible();
        look.absent = (*c)->absent();
        look.name = (*c)->name();
    }
    return look;
}

// Walks the made part of the tree and compares it with the source. False means the rows no longer
// match; looks may by then be partly updated and `changed` partly filled, which does no harm as
// the caller discards both the tree and the list. True leaves in `changed` the rows to repaint.
bool ChartManagerOutlineModel::sameRows(Node* node, std::vector<Node*>& changed) const
{
    // A row that was never opened has no children to compare, and asking the source for them would
    // cost what the lazy tree avoids.
    if (!node->made)
        return true;
    const std::vector<ChartLibraryItem> items = source_->children(node->item);
    if (items.size() != node->children.size())
        return false;
    // Position by position, so a changed order counts as a difference: rows A, B against B, A
    // fails at the first. The nodes keep their objects alive, so a new object cannot have the
    // address of an old one and pass for it.
    for (std::size_t i = 0; i < items.size(); ++i)
        if (itemKey(items[i]) != itemKey(node->children[i]->item))
            return false;
    for (const std::unique_ptr<Node>& child : node->children) {
        if (!sameRows(child.get(), changed))
            return false;
        Look look = lookOf(child->item);
        bool differs = look != child->look;
        // `expandable` is set once hasChildren has asked about the row. It is asked again here so
        // that the row is announced when the answer changes, for example from false to true. A
        // made row answers from its children, which the recursion above has compared.
        if (!child->made && child->expandable) {
            const bool expandable = source_->isItemExpandable(child->item);
            differs = differs || expandable != *child->expandable;
            child->expandable = expandable;
        }
        if (differs) {
            child->look = std::move(look);
            changed.push_back(child.get());
        }
    }
    return true;
}

// Frees every node, and with them the pointers held by indexes and by byObject_, so it belongs
// between beginResetModel and endResetModel. The new root is not made, so the next request fetches
// the rows afresh.
void ChartManagerOutlineModel::clearNodes()
{
    root_ = std::make_unique<Node>();
    byObject_.clear();
}

// An invalid index stands for the root. The pointer is cast unchecked, so the index must be one of
// this model's, made since the last reset.
ChartManagerOutlineModel::Node* ChartManagerOutlineModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

void ChartManagerOutlineModel::makeChildren(Node* node) const
{
    if (node->made)
        return;
    // Set before the source is checked: without a source the node counts as made and empty.
    // setSource replaces the whole tree, so that answer does not outlast the missing source.
    node->made = true;
    if (!source_)
        return;
    std::vector<ChartLibraryItem> items = source_->children(node->item);
    node->children.reserve(items.size());
    for (ChartLibraryItem& item : items) {
        auto child = std::make_unique<Node>();
        child->item = std::move(item);
        child->parent = node;
        // The size before the push is the child's own position: 0 for the first, 1 for the second.
        // The nodes are held by unique_ptr, so the raw pointers given to byObject_ and to indexes
        // stay good when they are moved into the vector.
        child->row = static_cast<int>(node->children.size());
        child->look = lookOf(child->item);
        byObject_.insert(reinterpret_cast<quintptr>(objectOf(child->item)), child.get());
        node->children.push_back(std::move(child));
    }
}

ChartLibraryItem ChartManagerOutlineModel::itemAt(const QModelIndex& index) const
{
    // An index of another model, such as a proxy's, has an internal pointer that is no Node, so it
    // must be turned away before the cast.
    if (!index.isValid() || index.model() != this)
        return {};
    return nodeOf(index)->item;
}

// Finds rows that are already made. A record, chart or object whose parent was never opened gives
// an invalid index, so a caller has to have the parent's rows made first.
QModelIndex ChartManagerOutlineModel::indexForItem(const ChartLibraryItem& item, int column) const
{
    if (std::holds_alternative<std::monostate>(item))
        return {};
    // The root's rows are made on demand, so a catalog is always found when listed.
    makeChildren(root_.get());
    const auto it = byObject_.constFind(reinterpret_cast<quintptr>(objectOf(item)));
    if (it == byObject_.cend() || (*it)->item.index() != item.index())
        return {};
    return createIndex((*it)->row, column, *it);
}

// Asks the source and the objects rather than the nodes, so it works for an item that has no row
// yet. A parent that cannot be found gives the empty item, which is the same value as the root
// given for a catalog.
ChartLibraryItem ChartManagerOutlineModel::parentItem(const ChartLibraryItem& item) const
{
    if (std::holds_alternative<std::shared_ptr<OldCatalog>>(item))
        return std::monostate{};
    if (!source_)
        return {};
    if (const auto* r = std::get_if<std::shared_ptr<S57CatalogRecord>>(&item)) {
        if (auto catalog = source_->catalogFromS57CatalogRecord(r->get()))
            return catalog;
        return {};
    }
    if (const auto* b = std::get_if<std::shared_ptr<BSBChart>>(&item)) {
        if (auto catalog = source_->catalogFromBSBChart(b->get()))
            return catalog;
        return {};
    }
    if (const auto* o = std::get_if<std::shared_ptr<S57Object>>(&item)) {
        if (*o && (*o)->s57ChartItems())
            if (auto record = (*o)->s57ChartItems()->s57CatalogRecord())
                return record;
        return {};
    }
    return {};
}

QModelIndex ChartManagerOutlineModel::index(int row, int column, const QModelIndex& parent) const
{
    // By Qt's convention for trees, children hang from column 0 alone, so a parent index in
    // another column has none; rowCount and hasChildren hold to the same rule.
    if (row < 0 || column < 0 || column >= columnCount_ || (parent.isValid() && parent.column() != 0))
        return {};
    Node* node = nodeOf(parent);
    makeChildren(node);
    if (row >= static_cast<int>(node->children.size()))
        return {};
    return createIndex(row, column, node->children[static_cast<std::size_t>(row)].get());
}

QModelIndex ChartManagerOutlineModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    Node* node = nodeOf(child);
    Node* up = node->parent;
    // Top rows report an invalid parent, as the root itself has no index. For deeper rows the
    // parent index is always in column 0, matching the rule in index().
    if (!up || up == root_.get())
        return {};
    return createIndex(up->row, 0, up);
}

int ChartManagerOutlineModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    Node* node = nodeOf(parent);
    makeChildren(node);
    return static_cast<int>(node->children.size());
}

int ChartManagerOutlineModel::columnCount(const QModelIndex&) const
{
    return columnCount_;
}

bool ChartManagerOutlineModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return false;
    Node* node = nodeOf(parent);
    // Once the rows are made their number decides; before that the source is asked without making
    // any.
    if (node->made)
        return !node->children.empty();
    // Asking is cheap; making a cell's object rows is not, so they wait for the row to open.
    if (!source_)
        return false;
    if (node == root_.get())
        return source_->count(node->item) > 0;
    // Kept on the node so that sameRows can later see whether the answer has changed.
    node->expandable = source_->isItemExpandable(node->item);
    return *node->expandable;
}

QVariant ChartManagerOutlineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !source_)
        return {};
    const ChartLibraryItem& item = nodeOf(index)->item;
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const QVariant value = source_->objectValue(columnIdentifier(column), item);
        // Marks go into the displayed text alone; the edit role returns the bare value. Absent is
        // tested before missing files, so a catalog with both shows the absent mark.
        if (role == Qt::DisplayRole && column == valueColumn) {
            if (damagedRecord(item))
                return withMark(value.toString(), "NSCellDamagedMark");
            if (const OldCatalog* catalog = catalogOf(item)) {
                // Not there (an unplugged drive, a share not mounted): listed as it was.
                if (catalog->absent())
                    return withMark(value.toString(), "NSCatalogNotPresentMark");
                if (!source_->missingFiles(*catalog).isEmpty())
                    return withMark(value.toString(), "NSCellDamagedMark");
            }
        }
        // An invalid value stays invalid and leaves the cell blank; anything else is handed out as
        // text.
        return value.isValid() ? QVariant(value.toString()) : QVariant();
    }
    case Qt::FontRole:
        if (column == valueColumn && isStyledRow(item))
            return styledFont();
        return {};
    case Qt::ForegroundRole:
        // The order sets the precedence: a damaged record is red whether or not it is loaded, and
        // the loaded or unloaded colours come last, for records and raster charts without damage.
        if (column == valueColumn && damagedRecord(item))
            return inkInPalette(QColor(Qt::red), QGuiApplication::palette());
        if (const OldCatalog* catalog = catalogOf(item); catalog && column == valueColumn) {
            if (catalog->absent())
                return QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text);
            if (!source_->missingFiles(*catalog).isEmpty())
                return inkInPalette(QColor(Qt::red), QGuiApplication::palette());
        }
        if (column == valueColumn && isStyledRow(item)) {
            const QPalette palette = QGuiApplication::palette();
            return ChartManagerModel::itemIsLoaded(item) ? palette.color(QPalette::Active, QPalette::Text)
                                                         : palette.color(QPalette::Disabled, QPalette::Text);
        }
        return {};
    case Qt::ToolTipRole:
        if (column != valueColumn)
            return {};
        // The path comes first, then the reason on the next line. A damaged record must be caught
        // here, as the plain record case below would give its path alone.
        if (const S57CatalogRecord* damaged = damagedRecord(item))
            return QString::fromStdString(damaged->path()) + QLatin1Char('\n') +
                   Alert::localizedStringWithKey(QStringLiteral("NSCellDamagedMark")) + QStringLiteral(": ") +
                   QString::fromStdString(damaged->markReason());
        if (const OldCatalog* catalog = catalogOf(item)) {
            if (catalog->absent())
                return catalog->path() + QLatin1Char('\n') +
                       Alert::localizedStringWithKey(QStringLiteral("NSCatalogNotPresent"));
            if (const QStringList missing = source_->missingFiles(*catalog); !missing.isEmpty())
                return catalog->path() + QLatin1Char('\n') +
                       Alert::localizedStringWithKey(QStringLiteral("NSFilesMissing")) + QLatin1Char('\n') +
                       missing.join(QLatin1Char('\n'));
            return {};
        }
        if (const auto* r = std::get_if<std::shared_ptr<S57CatalogRecord>>(&item))
            return *r ? QVariant(QString::fromStdString((*r)->path())) : QVariant();
        if (const auto* b = std::get_if<std::shared_ptr<BSBChart>>(&item))
            return *b ? QVariant((*b)->path()) : QVariant();
        return {};
    default:
        return {};
    }
}

bool ChartManagerOutlineModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // The flags test limits edits to what flags() allows, the status column of a catalog row.
    if (role != Qt::EditRole || !index.isValid() || !source_ || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // Copied: the change reloads the outline, which frees the row.
    const ChartLibraryItem item = nodeOf(index)->item;
    source_->setObjectValue(value, columnIdentifier(index.column()), item);
    return true;
}

Qt::ItemFlags ChartManagerOutlineModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const ChartLibraryItem& item = nodeOf(index)->item;
    if (index.column() == statusColumn && std::holds_alternative<std::shared_ptr<OldCatalog>>(item))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant ChartManagerOutlineModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case objectColumn: return Alert::localizedStringWithKey(QStringLiteral("NSChartManagerObjectColumn"));
    case valueColumn: return Alert::localizedStringWithKey(QStringLiteral("NSChartManagerValueColumn"));
    case statusColumn: return Alert::localizedStringWithKey(QStringLiteral("NSChartManagerStatusColumn"));
    case revisionColumn: return Alert::localizedStringWithKey(QStringLiteral("NSChartManagerRevisionColumn"));
    default: return {};
    }
}

} // namespace marlix
