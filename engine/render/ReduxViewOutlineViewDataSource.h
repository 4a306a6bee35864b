#pragma once
// The feature inspector's data: the engine features found under a point of the map, as a
// read-only tree of two columns, "object" and "value".
//
//   item                 children, in order                              object          value
//   (root)               the features, in the query's order
//   a feature            its sorted attributes (no SORDAT, SORIND),      class long name OBJNAM, or nothing
//                        then the features its record points to
//   an attribute         none                                            short name      readable value
//
// A feature always reports children (hasChildren), so it can be expanded even when nothing is
// under it; an attribute never does. Other columns answer nothing and edits are refused.
//
// One feature can stand at several places of the tree, and, through peers that point at each
// other or a record that names itself, inside its own subtree, so the tree has no end. An index
// therefore names a place, never the feature alone: the places under a parent are made when the
// parent's children are first asked for (as a view expands it), each knows its parent, and
// `parent()` is unique. Places live as long as the model.
//
// Readable value of an attribute (type t, text v): when v is a whole decimal number n with
// 0 <= n < the number of t's value names, the name at n (index 0 being the localized
// "NSUnknown"); otherwise v as it stands (lists of codes, fractions, negative numbers, numbers
// past the list, texts).
//
// Main thread only.

#include "engine/data/ISO8211IHOS57Enums.h"

#include <QAbstractItemModel>
#include <QString>

#include <memory>
#include <string>
#include <vector>

namespace marlix {

class Feature;

class ReduxViewOutlineViewDataSource : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { kObjectColumn = 0, kValueColumn = 1 };

    // The only way to make one is with its features; the list is fixed.
    explicit ReduxViewOutlineViewDataSource(std::vector<std::shared_ptr<Feature>> features,
                                            QObject* parent = nullptr);
    ~ReduxViewOutlineViewDataSource() override;

    const std::vector<std::shared_ptr<Feature>>& features() const { return features_; }

    // "object" and "value"; the empty text for any other column.
    static QString columnIdentifier(int column);
    // The readable value of an attribute's text (see above).
    static QString readableValue(AttributeType type, const std::string& value);

    // What an index stands for: the feature of a feature row, or the attribute of an attribute row.
    std::shared_ptr<Feature> featureAt(const QModelIndex& index) const;
    bool isAttribute(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Values cannot be changed through the inspector.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    struct Place;
    Place* placeOf(const QModelIndex& index) const;
    // The places under `place`, made on the first call.
    const std::vector<std::unique_ptr<Place>>& childrenOf(Place& place) const;

    std::vector<std::shared_ptr<Feature>> features_;
    std::unique_ptr<Place> root_;
};

} // namespace marlix
