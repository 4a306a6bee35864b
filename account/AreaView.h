#pragma once
// One Coast Guard district of the NOAA areas view: the district's image ("Area" + nn in colour
// when the account holds it, "Grey" + nn otherwise) over the whole map area, opaque only where
// the district lies. The nine districts lie exactly on top of each other; the view that holds
// them asks each, topmost first, whether the pointer is on an opaque pixel of its image
// (`hitTest`), so a click on a transparent part reaches the district below.

#include <QWidget>

#include <functional>
#include <memory>

namespace marlix {

class ImageView;
class NOAAChart;

class AreaView : public QWidget {
    Q_OBJECT
public:
    // The district "01" … "17"; its NOAAChart document is looked up by its SKU. Without one
    // (the start-up graph writes the nine at every launch) the district shows but cannot be
    // switched on.
    explicit AreaView(const QString& areaNo, QWidget* parent = nullptr);

    const QString& areaNo() const { return areaNo_; }
    // "US" + nn + "CGD".
    QString sku() const;
    const std::shared_ptr<NOAAChart>& noaaChart() const { return noaaChart_; }
    ImageView* imageView() const { return imageView_; }
    double aspect() const { return aspect_; }

    bool isOn = false;
    std::function<void()> onClick;
    bool currentlyInside = false;

    // Shows "Area" + nn or "Grey" + nn by isOn and takes its width / height as the aspect. The
    // image is decoded when the district is shown: the account window builds the NOAA view with
    // its first page, and nine district images held for a page not opened are 15 MB.
    void refreshImage();
    // The image view centred, as wide as the view and width / aspect high.
    void layout();

    // This view when `point` (in the parent's coordinates) lies on an opaque pixel of the
    // shown image as drawn; none otherwise or without an image.
    AreaView* hitTest(const QPointF& point) const;
    void mouseDown() { currentlyInside = true; }
    // Clicks when the press was on this district.
    void mouseUp();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void takePending();

    QString areaNo_;
    std::shared_ptr<NOAAChart> noaaChart_;
    ImageView* imageView_;
    double aspect_ = 1.0;
    // The image refreshImage chose, not yet handed to the image view (the district not shown).
    QString pending_;
};

} // namespace marlix
