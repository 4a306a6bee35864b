#pragma once
// The second engine's map view and the scroll view it sits in.
//
// A chart at a large scale is tens of millions of points wide, beyond any widget, so the view is
// built the way the chart window's is (NSChartView in NSChartScrollView): `MapScrollView` is a
// scroll area over a virtual document in the controller's chart points, y up, with its scroll
// origin (the lower-left corner of the visible part) in double precision, and `MapView` is that
// scroll area's viewport. Everything the view draws or is asked to redraw is in whole-document
// chart points, as the atlas's tiles and the features are.
//
// Each display pass draws one rectangle, the bounding rectangle of what Qt repaints, as one image
// the shared atlas hands out for it (the placeholder, the quick image or the final one), scaled
// into that rectangle. Until the view has both its chart controller and its scroll view it draws
// nothing and asks for no tile. A scroll by whole points moves the pixels and repaints only the
// strips it uncovers, so the tiles of a pan are those strips, as a scroll view's redraws make
// them.
//
// The view is the atlas's view (`AtlasView`): making one makes it the view of the atlas (the
// shared one unless a test hands its own), the last one made wins, and the atlas holds it weakly
// (a reference that expires with the widget). When its window moves to another screen the atlas
// drops every tile, so that they are drawn again at the new screen's pixel ratio; Qt repaints
// the moved window itself, so the view asks for no redraw of its own. Nothing of the host window
// (its delegate, its title) is taken over.
//
// Main thread only.

#include "engine/render/Atlas.h"

#include <QAbstractScrollArea>
#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <memory>

class QWindow;

namespace marlix {

class MapScrollView;
class S57Controller;

class MapView : public QWidget, public AtlasView {
    Q_OBJECT
public:
    // Becomes the view of `atlas` (none: the shared atlas). No controller, no scroll view.
    explicit MapView(QWidget* parent = nullptr, std::shared_ptr<Atlas> atlas = nullptr);
    ~MapView() override;

    // Shared with the host: the maps of tiles still rendering on other threads go on using it.
    const std::shared_ptr<S57Controller>& s57Controller() const { return s57Controller_; }
    void setS57Controller(std::shared_ptr<S57Controller> controller);
    // The scroll view whose viewport this view is (owned by the widget tree, not by the view).
    MapScrollView* scrollView() const { return scrollView_.data(); }
    void setScrollView(MapScrollView* scrollView);
    Atlas& atlas() const { return *atlas_; }

    // Whole-document chart points (y up) and the view's own coordinates (logical pixels, y down)
    // under the scroll view's origin; without a scroll view the origin is (0, 0).
    QRectF chartRectOf(const QRectF& widgetRect) const;
    QRectF widgetRectOf(const QRectF& chartRect) const;
    QPointF chartPointOf(const QPointF& widgetPoint) const;

    // AtlasView, from blocks the atlas and the chart cache queue on the main thread.
    void setNeedsDisplay() override;
    void setNeedsDisplayInRect(const QRectF& chartRect) override;

    // The window's screen changed: the atlas drops every tile (no redraw asked for).
    void windowDidChangeScreen();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Follows the screen of the window the view is in now (again after every move to another).
    void watchWindow();
    QPointF origin() const;

    std::shared_ptr<Atlas> atlas_;
    // Keeps the atlas's weak reference alive exactly as long as the widget.
    std::shared_ptr<AtlasView> self_;
    std::shared_ptr<S57Controller> s57Controller_;
    QPointer<MapScrollView> scrollView_;
    QPointer<QWindow> watched_;
    QMetaObject::Connection screenConnection_;
};

class MapScrollView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit MapScrollView(QWidget* parent = nullptr);
    ~MapScrollView() override;

    // Makes `view` the viewport (the scroll view owns it) and hands it this scroll view.
    void setDocumentView(MapView* view);
    MapView* documentView() const { return documentView_; }

    // The document in chart points (the controller's chart size); the origin stays inside it.
    QSizeF documentSize() const { return documentSize_; }
    void setDocumentSize(const QSizeF& size);
    // The lower-left corner of the visible part, in whole chart points (a fraction is dropped,
    // so the dirty rectangles, and with them the tiles, stay on whole points), held inside the
    // document: 0 to the document size less the viewport's.
    QPointF scrollOrigin() const { return origin_; }
    void scrollToOrigin(const QPointF& origin);
    // Puts the chart point at the centre of the viewport (as far as the document allows).
    void centerOn(const QPointF& chartPoint);
    // The scroll origin with the viewport's size.
    QRectF documentVisibleRect() const;

    QSize sizeHint() const override { return {800, 600}; }

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void clampOrigin();
    void updateScrollBars();

    MapView* documentView_ = nullptr;
    QSizeF documentSize_;
    QPointF origin_;
    bool settingBars_ = false;
};

} // namespace marlix
