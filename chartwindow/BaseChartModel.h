#pragma once
// The world base chart: one picture of the world behind the chart picture and the overview at
// small scales, where no chart covers the view. The model holds the picture, the part of it that
// is drawn (srcRect) and where that part lies in chart points for the current projection
// (drawInRect), and the user's switch that shows or hides it.
//
// The picture is the application image "world.jpg" (tools/world-image draws it): the world from
// longitude -180 to 180 and latitude -60 to 75, in Mercator, fills srcRect. Like the rectangles of
// the chart views, srcRect counts from the picture's bottom-left corner with y upwards;
// imageRect gives the same part in QImage's top-left pixel coordinates.
//
// Main thread only; the pyramid it hands out serves any thread.

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace marlix {

class S57Controller;
class WorldPyramid;

class BaseChartModel {
public:
    // The shared model over "world.jpg"; never freed.
    static BaseChartModel* baseChart();

    // Reads the header of the picture at `imagePath`; a missing or unreadable picture, or one
    // too small for srcRect, makes the model invalid, and then it is never shown. The pixels are
    // read as the views need them, through the picture's pyramid (WorldPyramid): never the whole
    // picture (143 MB decoded) at once.
    explicit BaseChartModel(const QString& imagePath);
    BaseChartModel(const BaseChartModel&) = delete;
    BaseChartModel& operator=(const BaseChartModel&) = delete;

    void setS57Controller(const S57Controller* projection) { s57Controller_ = projection; }
    const S57Controller* s57Controller() const { return s57Controller_; }
    // Switching on an invalid model leaves it off.
    void setShow(bool on) { show_ = on && isValid(); }
    bool show() const { return show_ && isValid(); }
    // False also once the pixels failed to decode (the file went or is damaged).
    bool isValid() const;
    // The whole picture, decoded now and not kept (143 MB): for comparisons only; drawing goes
    // through draw(). A null image for an invalid model, and one that fails turns it invalid.
    QImage baseChartImage() const;
    // The pyramid both engines draw from; null for an invalid model.
    std::shared_ptr<WorldPyramid> pyramid() const { return pyramid_; }

    // The drawn part of the picture: origin (216, 270), size (7830, 4176), counted from the
    // bottom-left corner (y up).
    static QRectF srcRect() { return QRectF(216, 270, 7830, 4176); }
    // srcRect in the picture's own pixel rows (top-left origin); empty for an invalid model.
    QRectF imageRect() const;
    // The chart-point rectangle (y up) the drawn part covers under the current projection:
    // from the Mercator point of (-180, -60), |Mercator point of (180, 75) - origin| + 1 wide
    // and high. Worked out at every call; empty without a projection.
    QRectF drawInRect() const;

    // Draws srcRect into `destination` (chart points, y up; the painter maps them to its
    // device) with copy compositing at full opacity, dimmed in low light. Nothing for an invalid
    // model. Without `ready` the pixels the painter's device needs are decoded there and then;
    // with it the draw never waits (main thread): parts not decoded yet are drawn coarser or
    // left out, the answer is false, and `ready` runs on the main thread once they are in.
    bool draw(QPainter& painter, const QRectF& destination, std::function<void()> ready = {}) const;
    // What draw reads of the model, taken on the main thread, for a pass on another thread:
    // none for an invalid model. The pyramid serves any thread; `ready` still runs on the main
    // thread.
    struct Snapshot {
        std::shared_ptr<WorldPyramid> pyramid;
        QRectF source;
        QRectF destination;
        bool lowLight = false;
        int dimAlpha = 0;
    };
    std::optional<Snapshot> snapshot() const;
    static bool draw(QPainter& painter, const Snapshot& snapshot, std::function<void()> ready = {});

    // Dusk and night: the photograph is drawn dimmed (black laid over it, enough to take white
    // down to the night table's brightest colour, LowLightColors::dimAlpha), as the chart's own
    // colours turn to their night table; a bright picture would spoil night vision.
    void setLowLight(bool on) { lowLight_ = on; }
    bool lowLight() const { return lowLight_; }

private:
    const S57Controller* s57Controller_ = nullptr;
    QString imagePath_;
    QSize imageSize_;
    // Mutable: a picture that fails to decode turns the model invalid and hidden.
    mutable bool valid_ = false;
    bool show_ = false;
    std::shared_ptr<WorldPyramid> pyramid_;
    bool lowLight_ = false;
};

} // namespace marlix
