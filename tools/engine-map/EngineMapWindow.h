#pragma once
// A window that hosts the second engine's map view: a scroll view over the controller's chart
// points with the map view as its viewport, and the feature inspector beside it. The
// developer tool engine-map opens one; the engine's tests host the view the same way.
//
// The host keeps the view in step with the controller: a scale change recomputes the chart size,
// which becomes the document size, and keeps the position at the centre of the view. "+" and
// "-" halve and double the scale; a click prints the features under it (Librarian's report) and
// shows them in the inspector.
//
// Main thread only.

#include <QPointF>
#include <QWidget>

#include <memory>

class QTreeView;

namespace marlix {

class Atlas;
class MapScrollView;
class MapView;
class ReduxViewOutlineViewDataSource;
class S57Controller;

class EngineMapWindow : public QWidget {
    Q_OBJECT
public:
    // `atlas`: none for the shared one.
    explicit EngineMapWindow(std::shared_ptr<Atlas> atlas = nullptr, QWidget* parent = nullptr);
    ~EngineMapWindow() override;

    MapScrollView* scrollView() const { return scrollView_; }
    MapView* mapView() const { return mapView_; }
    const std::shared_ptr<S57Controller>& s57Controller() const { return s57Controller_; }
    QTreeView* inspector() const { return inspector_; }

    // Chart scale denominator (1:n, n >= 1); the position at the view's centre stays there.
    void setScale(int scale);
    // Puts the position (x longitude, y latitude, degrees) at the view's centre.
    void centerOn(const QPointF& lonLat);
    // The position at the view's centre.
    QPointF centerPosition() const;
    // What a click at a point of the view (logical pixels) does: the report on standard output
    // and the inspector filled.
    void inspect(const QPointF& widgetPoint);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<S57Controller> s57Controller_;
    MapScrollView* scrollView_ = nullptr;
    MapView* mapView_ = nullptr;
    QTreeView* inspector_ = nullptr;
    std::unique_ptr<ReduxViewOutlineViewDataSource> inspected_;
};

} // namespace marlix
