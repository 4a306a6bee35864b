#pragma once
// A plain view of the chart account window painted the way a layer-backed view looks: a
// background colour, rounded corners and a border drawn inside its bounds. The colours given
// are the day's; under Low Light (a dark palette) they show as `inPalette` turns them
// (platform/DimImages), as do a rule's. The account views
// build on it and lay their children out in `layout`, which runs at every resize.

#include <QColor>
#include <QWidget>

namespace marlix {

class LayerView : public QWidget {
    Q_OBJECT
public:
    explicit LayerView(QWidget* parent = nullptr);

    QColor background() const { return background_; }
    void setBackground(const QColor& color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    QColor borderColor() const { return borderColor_; }
    double borderWidth() const { return borderWidth_; }
    void setBorder(const QColor& color, double width);

    // Places the children; called at every resize and by whoever changed what they show.
    virtual void layout() {}

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor background_ = Qt::transparent;
    double cornerRadius_ = 0;
    QColor borderColor_ = Qt::transparent;
    double borderWidth_ = 0;
};

// Sets `view`'s frame given with the origin at its container's bottom left (y up), flipped
// once into Qt's geometry: top = H − y − h, H the parent's height (the screen's without one).
void placeFrame(QWidget* view, double x, double y, double w, double h);

// Shows `text` on a link and centres its label again at the text's size.
class Link;
void setLinkText(Link* link, const QString& text);

// A line of one colour (the views' rules and separators).
class RuleView : public QWidget {
    Q_OBJECT
public:
    explicit RuleView(const QColor& color, QWidget* parent = nullptr);
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

} // namespace marlix
