#pragma once
// A text cell with an image left of its text, as an item delegate: the groups table of the
// waypoint window and the routes outline draw their name column with it. For a cell frame
// (x, y, width, height) and an image of width w:
//   the image is drawn in (x + 2, y, w, height - 1);
//   the text is drawn, edited and selected in (x + w + 4, y, width - w - 4, height);
//   without an image the text uses the whole frame.
// The image is the cell's own (setCellImage), unless the model gives the row one of its own
// as a QImage or QPixmap under Qt::DecorationRole. Main thread only.

#include <QImage>
#include <QRect>
#include <QStyledItemDelegate>

namespace marlix {

class NSTextFieldImageCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit NSTextFieldImageCell(QObject* parent = nullptr);

    // A null image removes it.
    void setCellImage(const QImage& image) { image_ = image; }
    const QImage& cellImage() const { return image_; }

    // The two parts of a frame for an image `imageWidth` points wide (0: no image).
    static QRect imageFrame(const QRect& frame, int imageWidth);
    static QRect textFrame(const QRect& frame, int imageWidth);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;

    // An editor of this cell is open.
    bool editing() const { return openEditors_ > 0; }

Q_SIGNALS:
    void editingChanged(bool editing);

private:
    // The image this row shows: the model's, else the cell's.
    QImage imageFor(const QModelIndex& index) const;

    QImage image_;
    mutable int openEditors_ = 0;
};

} // namespace marlix
