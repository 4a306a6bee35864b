/*
 * Draws, edits and handles clicks for the waypoint table's special cells. When the view starts an
 * edit, createEditor makes the widget, setEditorData fills it from the model and setModelData
 * writes the choice back; columns other than the icon's are left to QStyledItemDelegate. The two
 * button columns get no editor: paint draws them and editorEvent turns a click into a setData
 * call. createEditor and destroyEditor keep the count behind editing().
 */
#include "navdata/WaypointsTableDelegate.h"

#include "navdata/WaypointIcons.h"
#include "navdata/WaypointsModel.h"
#include "navdata/WaypointsTableModel.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionButton>

namespace marlix {

namespace {

bool isEditButton(const QModelIndex& index)
{
    return index.column() == WaypointsTableModel::LatitudeEditColumn
        || index.column() == WaypointsTableModel::LongitudeEditColumn;
}

} // namespace

// The list is held by reference and need not be the parent, so it must outlive the delegate.
WaypointsTableDelegate::WaypointsTableDelegate(WaypointsModel& list, QObject* parent)
    : QStyledItemDelegate(parent), list_(list)
{
}

QWidget* WaypointsTableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                              const QModelIndex& index) const
{
    // The model flags these cells as editable, so the view may ask for an editor; null leaves the
    // button as it is.
    if (isEditButton(index))
        return nullptr;
    if (!list_.shouldEdit(list_.waypointMatch(index.row())))
        return nullptr;
    if (index.column() != WaypointsTableModel::IconColumn) {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        // Only an editor that was really made is counted, since destroyEditor takes one off for
        // each.
        if (editor)
            ++openEditors_;
        return editor;
    }
    ++openEditors_;
    auto* popUp = new QComboBox(parent);
    popUp->setIconSize(QSize(16, 16));
    for (const WaypointIconEntry& entry : WaypointIcons::entries()) {
        const QImage image = list_.iconImage(entry.index);
        const QIcon icon = image.isNull()
            ? QIcon()
            : QIcon(QPixmap::fromImage(image.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        popUp->addItem(icon, WaypointsModel::iconLabel(entry.index), entry.index);
    }
    return popUp;
}

void WaypointsTableDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    if (openEditors_ > 0)
        --openEditors_;
    QStyledItemDelegate::destroyEditor(editor, index);
}

void WaypointsTableDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* popUp = qobject_cast<QComboBox*>(editor); popUp && index.column() == WaypointsTableModel::IconColumn) {
        // findData gives -1 for an index that no item carries; the pop-up then shows no choice,
        // and setModelData writes nothing.
        popUp->setCurrentIndex(popUp->findData(int(index.data(Qt::EditRole).toLongLong())));
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void WaypointsTableDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* popUp = qobject_cast<QComboBox*>(editor); popUp && index.column() == WaypointsTableModel::IconColumn) {
        if (popUp->currentIndex() >= 0)
            model->setData(index, popUp->currentData(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void WaypointsTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!isEditButton(index)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionButton button;
    // Leaves a margin of one on every side: a 24 x 20 cell gets a 22 x 18 button.
    button.rect = option.rect.adjusted(1, 1, -1, -1);
    button.text = index.data(Qt::DisplayRole).toString();
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
}

bool WaypointsTableDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                         const QModelIndex& index)
{
    if (isEditButton(index)) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint())) {
                // The value carries nothing, as the model's setData does not read it for these
                // columns; the column decides which coordinate is entered. Returning true marks
                // the click as used up.
                model->setData(index, true, Qt::EditRole);
                return true;
            }
        }
        return false;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

} // namespace marlix
