/*
 * Draws a table cell as an image at the left with the text beside it, and keeps the editor over
 * the text part so the image stays visible. Painting, editor placement and sizing all take the
 * image from imageFor and allow for its width, so they agree on where the text begins. Open
 * editors are counted to signal when editing starts and ends.
 */
#include "navdata/NSTextFieldImageCell.h"

#include <QApplication>
#include <algorithm>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QWidget>

namespace marlix {

NSTextFieldImageCell::NSTextFieldImageCell(QObject* parent) : QStyledItemDelegate(parent) {}

QRect NSTextFieldImageCell::imageFrame(const QRect& frame, int imageWidth)
{
    if (imageWidth <= 0)
        return QRect();
    return QRect(frame.x() + 2, frame.y(), imageWidth, frame.height() - 1);
}

// Leaves 2 pixels on either side of the image: in a frame at x 10, 100 wide, an 18 wide image
// covers 12 to 30 and the text starts at 32 with a width of 78.
QRect NSTextFieldImageCell::textFrame(const QRect& frame, int imageWidth)
{
    if (imageWidth <= 0)
        return frame;
    return QRect(frame.x() + imageWidth + 4, frame.y(), frame.width() - imageWidth - 4, frame.height());
}

QImage NSTextFieldImageCell::imageFor(const QModelIndex& index) const
{
    // The index's own image wins even when it is null, which means no image; image_ serves only
    // when the decoration is neither a QImage nor a QPixmap.
    const QVariant own = index.data(Qt::DecorationRole);
    if (own.typeId() == QMetaType::QImage)
        return own.value<QImage>();
    if (own.typeId() == QMetaType::QPixmap)
        return own.value<QPixmap>().toImage();
    return image_;
}

void NSTextFieldImageCell::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QImage image = imageFor(index);
    // The selection and background span the whole frame; the text only its part.
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Text and icon are taken out so that the style paints only the panel; otherwise it would also
    // draw them at its own places, under those drawn below.
    QStyleOptionViewItem background = opt;
    background.text.clear();
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    if (!image.isNull()) {
        const QRect at = imageFrame(option.rect, image.width());
        // Drawn at its own size, centred in its frame's height, never stretched.
        const QRect target(at.x(), at.y() + std::max(0, (at.height() - image.height()) / 2), image.width(),
                           std::min(image.height(), at.height()));
        // The source is cut to the target's height, so a tall image loses its lower lines: 18 high
        // in a row of 16, the upper 15 are drawn. In a row of 24 it starts 2 down.
        painter->drawImage(target, image, QRect(0, 0, image.width(), target.height()));
    }
    QStyleOptionViewItem text = opt;
    text.rect = textFrame(option.rect, image.isNull() ? 0 : image.width());
    text.icon = QIcon();
    text.features &= ~QStyleOptionViewItem::HasDecoration;
    text.backgroundBrush = Qt::NoBrush;
    text.state &= ~QStyle::State_Selected;
    // drawItemText below takes its colour from the Text role, so the highlighted colour has to be
    // put there to show on a selected row.
    if (opt.state & QStyle::State_Selected)
        text.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
    painter->save();
    painter->setClipRect(text.rect);
    // The text is shortened beforehand to the width it is drawn in, 2 pixels in from each side: a
    // text frame of 78 leaves 74.
    style->drawItemText(painter, text.rect.adjusted(2, 0, -2, 0), int(Qt::AlignLeft | Qt::AlignVCenter), text.palette,
                        true, text.fontMetrics.elidedText(text.text, Qt::ElideRight, text.rect.width() - 4),
                        QPalette::Text);
    painter->restore();
}

void NSTextFieldImageCell::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex& index) const
{
    const QImage image = imageFor(index);
    editor->setGeometry(textFrame(option.rect, image.isNull() ? 0 : image.width()));
}

QSize NSTextFieldImageCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    QSize size = QStyledItemDelegate::sizeHint(opt, index);
    const QImage image = imageFor(index);
    if (!image.isNull()) {
        // The 4 is the space textFrame takes beside the image, the 1 below is the line imageFrame
        // leaves free: an 18 high image needs a row of 19.
        size.rwidth() += image.width() + 4;
        size.setHeight(std::max(size.height(), image.height() + 1));
    }
    return size;
}

QWidget* NSTextFieldImageCell::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    // A second editor can open before the first is destroyed; the count then goes 1, 2, 1 and no
    // signal is sent in between.
    if (editor && ++openEditors_ == 1)
        Q_EMIT const_cast<NSTextFieldImageCell*>(this)->editingChanged(true);
    return editor;
}

void NSTextFieldImageCell::destroyEditor(QWidget* editor, const QModelIndex& index) const
{
    QStyledItemDelegate::destroyEditor(editor, index);
    if (openEditors_ > 0 && --openEditors_ == 0)
        Q_EMIT const_cast<NSTextFieldImageCell*>(this)->editingChanged(false);
}

} // namespace marlix
