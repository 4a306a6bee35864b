#pragma once
// A clickable text drawn as a rounded, bordered box. It looks pressed while the button is down
// over it, follows the pointer out and back in while dragging, and calls onClick only when the
// button is released inside.

#include <QColor>
#include <QWidget>

#include <functional>

namespace marlix {

class Label;

class Link : public QWidget {
    Q_OBJECT
public:
    explicit Link(QWidget* parent = nullptr);

    Label* label() const { return label_; }
    void setLabel(Label* label);

    // The look captured at a press; white on black until the first press.
    QColor foreColor = Qt::white;
    QColor backColor = Qt::black;
    QColor borderColor = Qt::gray;
    bool currentlyInside = false;
    std::function<void()> onClick;

    void showNormal();
    void showPressed();

    // What the box is painted with now.
    QColor background() const { return background_; }
    QColor border() const { return border_; }

    static constexpr double kCornerRadius = 16;
    static constexpr double kBorderWidth = 2;
    // The account window's title link is rounder.
    double cornerRadius = kCornerRadius;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void layoutLabel();

    Label* label_ = nullptr;
    QColor background_;
    QColor border_;
};

} // namespace marlix
