#pragma once
// The item models behind the palette's information tabs: the pick report outline (the S-57
// objects found under a chart click, their attributes and child objects) and the rows of the
// route and proximity tables. The palette (ChartSettingsController) owns one of each and fills
// them; they hold no widget. Main thread only.

#include "charts/s57/S57Object.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace marlix {

class NSFormatter;
class Route;
class Waypoint;
class WaypointReference;

// One picked item: a readable S-57 object or a line of text.
using PickedItem = std::variant<std::shared_ptr<S57Object>, QString>;

class PickReportModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { kObjectColumn = 0, kValueColumn = 1 };
    // Value texts of this length or longer get a tool tip (they do not fit the column).
    static constexpr qsizetype kToolTipLength = 40;
    using ValueText = std::function<std::optional<QString>(const QString& key, const S57Object::Value* value)>;

    explicit PickReportModel(QObject* parent = nullptr);
    ~PickReportModel() override;

    // Replaces the report (the whole tree is built now; an object met again below itself is
    // shown without children, so a damaged cell whose features point at each other cannot
    // make the tree endless).
    void setItems(std::vector<PickedItem> items);
    const std::vector<PickedItem>& items() const { return items_; }
    // How attribute values become text; the readable objects model's by default.
    void setValueText(ValueText valueText) { valueText_ = std::move(valueText); }

    // A text line split before its first double quote, else before its first "(": the part
    // before and the part from there on; without either the whole line and "".
    static std::pair<QString, QString> splitTextLine(const QString& line);

    // For an attribute row: its key, value and object; false for any other row.
    bool attributeAt(const QModelIndex& index, QString* key, const S57Object::Value** value,
                     std::shared_ptr<S57Object>* object) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The report is read-only.
    bool setData(const QModelIndex&, const QVariant&, int = Qt::EditRole) override { return false; }

    // A row of the built tree.
    struct Node;

private:
    const Node* nodeAt(const QModelIndex& index) const;
    QString valueText(const Node& node) const;

    std::vector<PickedItem> items_;
    std::unique_ptr<Node> root_;
    ValueText valueText_;
};

// A row of the route or proximity table; a figure left empty shows nothing.
struct PaletteTableRow {
    QString name;
    QColor color; // invalid: the table's own text colour
    std::optional<float> bearing, distance, timeToGo;
};

class PaletteTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The column identifiers, in order.
    static const char* const kColumns[4];

    explicit PaletteTableModel(QObject* parent = nullptr);
    // The formatters are not owned; they live as long as the palette.
    void setFormatters(const NSFormatter* bearing, const NSFormatter* distance, const NSFormatter* timeToGo);
    void setRows(std::vector<PaletteTableRow> rows);
    const std::vector<PaletteTableRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Rows are shown, not picked or edited.
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The legs of the active route from the goto: g is the active reference's index (none: every
    // cell empty); names red at g, grey before (sailed), black after; bearing at g the palette's,
    // after g the leg's; distance along the route from the own ship; time only while vmg > 0.
    static std::vector<PaletteTableRow> routeRows(const Route* route, const WaypointReference* active,
                                                  float distanceToWaypoint, float bearingToWaypoint,
                                                  float vmgToWaypoint);
    // Every waypoint with its own figures from the own ship; the goto waypoint's name red.
    static std::vector<PaletteTableRow> proximityRows(const std::vector<std::shared_ptr<Waypoint>>& waypoints,
                                                      const Waypoint* gotoWaypoint);

private:
    std::vector<PaletteTableRow> rows_;
    const NSFormatter* formatters_[3] = {};
};

} // namespace marlix
