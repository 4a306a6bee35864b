#pragma once
// An image drawn scaled proportionally up or down into the view, centred. The scaled picture
// is made once per view size and image, so a repaint only draws it; a window about to be shown
// can have it made ahead, off the main thread (prepare).

#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace marlix {

class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);

    const QImage& image() const { return image_; }
    void setImage(const QImage& image);
    bool hasImage() const { return !image_.isNull(); }

    // Rounds the top corners of the drawn picture (the invitation panel's picture sits in its
    // rounded top); 0, the default, draws it square.
    void setTopCornerRadius(double radius);

    // Where the image is drawn, in the view's coordinates (empty without an image).
    QRectF imageRect() const;
    // Scales `image` ahead for a view of `viewSize` at the device pixel ratio `ratio`, on the
    // calling thread (any): the first paint of a view showing that image at that size takes it
    // instead of scaling on the main thread. The same picture either way.
    static void prepare(const QImage& image, QSize viewSize, qreal ratio);
    // The picture's size in device pixels for a view of `viewSize` (empty without an image).
    static QSize scaledPixels(QSize imageSize, QSize viewSize, qreal ratio);

    // How many times the scaled picture was made here, not taken from prepare (the bench and
    // tests watch it).
    int scalings() const { return scalings_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
    QPixmap scaled_;
    QSize scaledFor_;
    int scalings_ = 0;
    double topCornerRadius_ = 0;
};

} // namespace marlix
