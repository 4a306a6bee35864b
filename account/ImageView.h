#pragma once
// An image drawn scaled proportionally up or down into the view, centred. The scaled picture
// is made once per view size and image, so a repaint only draws it; a window about to be shown
// can have it made ahead, off the main thread (prepare). In a dark palette (Low Light) the
// picture is dimmed to the palette's ceiling (platform/DimImages), made again as the light changes.

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <functional>

namespace marlix {

class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);

    // The picture; null once a view with a source has scaled it (see setImageSource).
    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    // A picture the view asks `source` for whenever it scales it, and lets go of once it has: it
    // keeps only its size and the scaled part its parent shows.
    void setImageSource(std::function<QImage()> source);
    QSize imageSize() const { return imageSize_; }
    bool hasImage() const { return !imageSize_.isEmpty(); }

    // Rounds the top corners of the drawn picture (the invitation panel's picture sits in its
    // rounded top); 0, the default, draws it square.
    void setTopCornerRadius(double radius);

    // Where the image is drawn, in the view's coordinates (empty without an image).
    QRectF imageRect() const;
    // Scales `image` ahead for a view of `viewSize` at the device pixel ratio `ratio`, on the
    // calling thread (any): the first paint of a view showing that image at that size takes it
    // instead of scaling on the main thread. The same picture either way. `shown`: the part of
    // the view its parent shows (view coordinates; empty: all of it), the only part kept.
    static void prepare(const QImage& image, QSize viewSize, qreal ratio, const QRect& shown = QRect());
    // The picture's size in device pixels for a view of `viewSize` (empty without an image).
    static QSize scaledPixels(QSize imageSize, QSize viewSize, qreal ratio);
    // The part of the view its parent shows (view coordinates): the whole view without a parent.
    QRect shownPart() const;

    // How many times the scaled picture was made here, not taken from prepare (the bench and
    // tests watch it).
    int scalings() const { return scalings_; }
    // The size of the scaled picture kept for the paints, in device pixels.
    QSize keptPixels() const { return scaled_.size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QSize imageSize_;
    std::function<QImage()> source_;
    // The scaled picture's part the parent shows (a window's background lies mostly above the
    // window: 153 of its 972 rows show), its place in the scaled picture's pixels, and the
    // whole scaled picture's size it was cut from.
    QPixmap scaled_;
    QRect scaledPart_;
    QSize scaledFor_;
    // The palette's ceiling the kept picture was dimmed to (255: not dimmed).
    int scaledCeiling_ = 255;
    int scalings_ = 0;
    double topCornerRadius_ = 0;
};

} // namespace marlix
