#pragma once
// The chart manager's outline as a Qt item model: the rows ChartManagerModel answers (catalogs,
// then the cells of an exchange set or the charts of a raster folder, then the named objects of
// a cell) in the columns "object", "value", "status" and "revision".
//
// Rows are made as a parent is first asked for its children, so a cell's objects are built
// only once its row is opened. Every reloadCharts resets the model (the rows may have changed
// anywhere); a view keeps its open rows and its selection across the reset by the items'
// identity (itemKey, indexForItem). After a chart or cell read (refreshCharts), when every row
// made so far still has the same children, only the rows whose look changed are reported
// changed, so a view keeps its selection, current row, scroll, open rows and an open editor
// as they are; otherwise it is a reset too. Main thread only.

#include "library/ChartManagerModel.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QPointer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace marlix {

class ChartManagerOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { objectColumn, valueColumn, statusColumn, revisionColumn, columnCount_ };
    // An item's identity: the kind of row and the object it shows.
    using ItemKey = std::pair<std::size_t, const void*>;
    static ItemKey itemKey(const ChartLibraryItem& item);

    explicit ChartManagerOutlineModel(ChartManagerModel* source, QObject* parent = nullptr);
    ~ChartManagerOutlineModel() override;

    ChartManagerModel* source() const { return source_; }
    // Follows another list (a reset).
    void setSource(ChartManagerModel* source);
    // The column identifiers of the list's rows.
    static QString columnIdentifier(int column);

    // The rows changed: every row is made again when asked (reloadData).
    void reload();
    // The rows' looks may have changed: the changed rows are reported when every made row
    // keeps its children, otherwise as reload.
    void refresh();

    ChartLibraryItem itemAt(const QModelIndex& index) const;
    // The row of this very item among the rows made so far (children of rows never asked for
    // have none); an invalid index when it has none.
    QModelIndex indexForItem(const ChartLibraryItem& item, int column = 0) const;
    // The row that holds the item's row (a catalog for a cell or raster chart, a cell for an
    // object); the root for a catalog; empty when not known.
    ChartLibraryItem parentItem(const ChartLibraryItem& item) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    // What a row shows that a chart or cell read, a rename or a show switch may change.
    struct Look {
        bool loaded = false;
        bool damaged = false;
        bool visible = false;
        bool absent = false;  // a catalog's
        QString name;  // a catalog's
        bool operator==(const Look&) const = default;
    };
    struct Node {
        ChartLibraryItem item;
        Node* parent = nullptr;
        int row = 0;
        bool made = false;
        Look look;
        // The answer hasChildren gave while the children were not made (views keep it).
        std::optional<bool> expandable;
        std::vector<std::unique_ptr<Node>> children;
    };

    Node* nodeOf(const QModelIndex& index) const;
    void makeChildren(Node* node) const;
    void clearNodes();
    static Look lookOf(const ChartLibraryItem& item);
    // Whether every made row still has the same children; the rows whose look or expandability
    // changed are added to `changed` (their looks taken anew).
    bool sameRows(Node* node, std::vector<Node*>& changed) const;

    QPointer<ChartManagerModel> source_;
    std::unique_ptr<Node> root_;
    // Every row made so far, by its item's identity (the first row of an item wins).
    mutable QHash<quintptr, Node*> byObject_;
    QMetaObject::Connection sourceConnection_;
    QMetaObject::Connection refreshConnection_;
};

} // namespace marlix
