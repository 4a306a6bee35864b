#pragma once
// The cells of the waypoint table that are not plain text: the icon column's pop-up (one item
// per icon, its label and the icon at 16 x 16 points) and the "..." push buttons of the two
// position-edit columns, which open the position entry when clicked. The show column's check
// box is the standard one (the model's check state). Main thread only.

#include <QStyledItemDelegate>

namespace marlix {

class WaypointsModel;

class WaypointsTableDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    WaypointsTableDelegate(WaypointsModel& list, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // An editor is open in the table (a cell is being edited).
    bool editing() const { return openEditors_ > 0; }

private:
    WaypointsModel& list_;
    mutable int openEditors_ = 0;
};

} // namespace marlix
