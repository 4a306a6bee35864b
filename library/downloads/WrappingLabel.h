#pragma once
// A status line that wraps within the width it is given: at word boundaries, and anywhere in
// a word too long for one line (an address, a path), so a long failure text never widens its
// window and is never cut. Its height follows its width (height for width); the width it asks
// for is small, so the layout decides it. Plain text only; the alignment's horizontal part
// applies to each line, the text starts at the top. The download manager's status lines and
// the chart account's NOAA district page show failures through it. Main thread only.

#include <QLabel>

class QTextLayout;

namespace marlix {

class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The number of lines the text takes at the label's width.
    int lineCount() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in `layout` at `width`; answers the height.
    qreal layOut(QTextLayout& layout, qreal width) const;
};

} // namespace marlix
