#pragma once
// One chart cell of a catalog: its key, names, bounds, edition and updates, and the scale range
// it is shown in. A cell travels inside its catalog's document under "cells", and its updates
// inside its own packed form under "deltas"; neither list is a child key path.
//
// The unsigned numbers are kept as the store keeps numbers, signed 64-bit: a value above its
// largest is held at the largest, and a negative number in a document is skipped.
//
// Its hash is the hash of `key`; equality stays identity, so two cells of one key are two
// objects that hash alike.

#include "store/persist/Delta.h"
#include "store/persist/Domain.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace marlix {

class Cell : public Domain {
public:
    static constexpr const char* kQualifiedName = "Marlix.Cell";
    static constexpr quint64 kLargestNumber = quint64(std::numeric_limits<qint64>::max());
    QString qualifiedClassName() const override { return QString::fromLatin1(kQualifiedName); }

    // "updated" and "issued" hold the moment the object is made.
    Cell();

    std::size_t hash() const;

    const std::optional<QString>& key() const { return key_; }
    void setKey(std::optional<QString> v) { change("key", key_, std::move(v)); }
    const std::optional<QString>& name() const { return name_; }
    void setName(std::optional<QString> v) { change("name", name_, std::move(v)); }
    const std::optional<QString>& title() const { return title_; }
    void setTitle(std::optional<QString> v) { change("title", title_, std::move(v)); }
    const std::optional<QString>& format() const { return format_; }
    void setFormat(std::optional<QString> v) { change("format", format_, std::move(v)); }
    double east() const { return east_; }
    void setEast(double v) { change("east", east_, v); }
    double west() const { return west_; }
    void setWest(double v) { change("west", west_, v); }
    double north() const { return north_; }
    void setNorth(double v) { change("north", north_, v); }
    double south() const { return south_; }
    void setSouth(double v) { change("south", south_, v); }
    const std::optional<QString>& comment() const { return comment_; }
    void setComment(std::optional<QString> v) { change("comment", comment_, std::move(v)); }
    quint64 chartNo() const { return quint64(chartNo_); }
    void setChartNo(quint64 v) { change("chartNo", chartNo_, stored(v)); }
    quint64 edition() const { return quint64(edition_); }
    void setEdition(quint64 v) { change("edition", edition_, stored(v)); }
    quint64 update() const { return quint64(update_); }
    void setUpdate(quint64 v) { change("update", update_, stored(v)); }
    const std::optional<QDateTime>& updated() const { return updated_; }
    void setUpdated(std::optional<QDateTime> v) { change("updated", updated_, std::move(v)); }
    const std::optional<QDateTime>& issued() const { return issued_; }
    void setIssued(std::optional<QDateTime> v) { change("issued", issued_, std::move(v)); }
    quint64 scale() const { return quint64(scale_); }
    void setScale(quint64 v) { change("scale", scale_, stored(v)); }
    bool isTopLevel() const { return isTopLevel_; }
    void setIsTopLevel(bool v) { change("isTopLevel", isTopLevel_, v); }
    quint64 minScale() const { return quint64(minScale_); }
    void setMinScale(quint64 v) { change("minScale", minScale_, stored(v)); }
    quint64 maxScale() const { return quint64(maxScale_); }
    void setMaxScale(quint64 v) { change("maxScale", maxScale_, stored(v)); }
    // The updates belong to this cell: setting the list makes it their parent, so a change
    // of one reaches the cell and its catalog.
    const std::vector<std::shared_ptr<Delta>>& deltas() const { return deltas_; }
    void setDeltas(std::vector<std::shared_ptr<Delta>> v);

private:
    static qint64 stored(quint64 v) { return qint64(v > kLargestNumber ? kLargestNumber : v); }

    std::optional<QString> key_ = QString::fromLatin1("");
    std::optional<QString> name_ = QString::fromLatin1("");
    std::optional<QString> title_ = QString::fromLatin1("");
    std::optional<QString> format_ = QString::fromLatin1("");
    double east_ = 0.0;
    double west_ = 0.0;
    double north_ = 0.0;
    double south_ = 0.0;
    std::optional<QString> comment_ = QString::fromLatin1("");
    qint64 chartNo_ = 0;
    qint64 edition_ = 0;
    qint64 update_ = 0;
    std::optional<QDateTime> updated_;
    std::optional<QDateTime> issued_;
    qint64 scale_ = 0;
    bool isTopLevel_ = true;
    qint64 minScale_ = 5000;
    qint64 maxScale_ = 20000000;
    std::vector<std::shared_ptr<Delta>> deltas_;
};

} // namespace marlix
