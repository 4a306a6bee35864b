// The chart overlay's hit tests (what lies under a chart point), the waypoint the context menu
// may hide, the in-place editor of a waypoint's name, and the deletion of what the mouse is on.
// Labels are hit edges included; lists are tried in their order, so the earlier item wins.
// Main thread only.

#include "chartwindow/NSChartAnnotateView.h"

#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/NSChartView.h"
#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "charts/s57/S57ChartsModel.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"

#include <QLineEdit>

#include <algorithm>

namespace marlix {

namespace {

// A label's side where the annotation hit square takes over from the segment's bounds.
constexpr double kAnnotateHitSize = 64;
constexpr int kEditorHeight = 20;
constexpr int kEditorMinimumWidth = 100;

// Edges included; an empty rectangle holds nothing.
bool holds(double x, double y, double width, double height, const QPointF& p)
{
    return width > 0 && height > 0 && p.x() >= x && p.x() <= x + width && p.y() >= y && p.y() <= y + height;
}

bool holds(const QRectF& r, const QPointF& p)
{
    const QRectF n = r.normalized();
    return holds(n.x(), n.y(), n.width(), n.height(), p);
}

bool isNavAid(const S57Object& object)
{
    const std::shared_ptr<S57Feature> feature = object.s57Feature();
    return feature && feature->isNavAid();
}

} // namespace

OverlayNavigation::Ref NSChartAnnotateView::waypointAtPositionOnChart(const QPointF& point) const
{
    if (!navigation_)
        return nullptr;
    // The label boxes lie right of and above their waypoints: those that may hold the point.
    std::vector<OverlayNavigation::WaypointItem> near;
    shownWaypointsNear(QRectF(point - QPointF(1, 1), QSizeF(2, 2)), near);
    for (const OverlayNavigation::WaypointItem& item : near) {
        // Shown: by the switches and its group, as the goto waypoint, or in the shown route.
        if (item.shown && holds(navigation_->waypointHitRect(item.waypoint), point))
            return item.waypoint;
    }
    return nullptr;
}

OverlayNavigation::Ref NSChartAnnotateView::annotateAtPositionOnChart(const QPointF& point) const
{
    if (!navigation_ || !navigation_->showAnnotation())
        return nullptr;
    const QRectF visible = visibleRect();
    for (const OverlayNavigation::Ref start : navigation_->annotateStarts()) {
        // The bounds of the segment's path: the chart points it joins.
        bool any = false;
        double left = 0, right = 0, bottom = 0, top = 0;
        for (const OverlayNavigation::AnnotatePoint& a : navigation_->annotateSegment(start)) {
            const QPointF p = chartPointForPosition(a.position);
            if (!isKnown(p))
                continue;
            left = any ? std::min(left, p.x()) : p.x();
            right = any ? std::max(right, p.x()) : p.x();
            bottom = any ? std::min(bottom, p.y()) : p.y();
            top = any ? std::max(top, p.y()) : p.y();
            any = true;
        }
        if (!any)
            continue;
        QRectF bounds(left, bottom, right - left, top - bottom);
        // A long stroke is picked near its middle only.
        if (bounds.width() > kAnnotateHitSize || bounds.height() > kAnnotateHitSize)
            bounds = QRectF(bounds.center() - QPointF(kAnnotateHitSize / 2, kAnnotateHitSize / 2),
                            QSizeF(kAnnotateHitSize, kAnnotateHitSize));
        if (bounds.intersects(visible) && holds(bounds, point))
            return start;
    }
    return nullptr;
}

AISPosition* NSChartAnnotateView::aisPositionAtPositionOnChart(const QPointF& point) const
{
    if (!targets_.positions)
        return nullptr;
    for (AISPosition* target : targets_.positions()) {
        if (!target || (targets_.showPosition && !targets_.showPosition(*target)))
            continue;
        if (holds(target->hitRect(), point))
            return target;
    }
    return nullptr;
}

std::shared_ptr<S57CatalogRecord> NSChartAnnotateView::s57CatalogRecordAtPositionOnChart(const QPointF& point) const
{
    if (!showExtents_ || rasterChart())
        return nullptr;
    for (const auto& chart : S57ChartsModel::s57Charts()->s57ChartsArray()) {
        if (!chart || !chart->s57CatalogRecords())
            continue;
        for (const auto& record : chart->s57CatalogRecords()->s57CatalogRecords()) {
            if (!record || !record->binaryPrimary())
                continue;
            const S57CatalogRecord::Rect& r = record->hitRect();
            if (holds(r.x, r.y, r.width, r.height, point))
                return record;
        }
    }
    return nullptr;
}

std::shared_ptr<BSBChart> NSChartAnnotateView::bsbChartAtPositionOnChart(const QPointF& point) const
{
    if (!showExtents_ || !rasterChart())
        return nullptr;
    for (const auto& folder : BSBChartsModel::bsbCharts()->chartFolders()) {
        for (const auto& chart : folder->charts()) {
            if (chart && holds(chart->hitRect(), point))
                return chart;
        }
    }
    return nullptr;
}

std::shared_ptr<S57Object> NSChartAnnotateView::s57ObjectAtPositionOnChart(const QPointF& point,
                                                                           bool withChildren) const
{
    for (const std::shared_ptr<S57Object>& object : s57ObjectsForPoint(point)) {
        if (!object)
            continue;
        if (isNavAid(*object))
            return object;
        if (!withChildren)
            continue;
        for (const std::shared_ptr<S57Object>& child : object->childS57Objects()) {
            if (child && isNavAid(*child))
                return child;
        }
    }
    return nullptr;
}

bool NSChartAnnotateView::hideWaypoint(OverlayNavigation::Ref waypoint) const
{
    return navigation_ && waypoint && !navigation_->shownRouteHasWaypoint(waypoint) && navigation_->showWaypoints()
        && navigation_->waypointShowFlag(waypoint);
}

// ---------------------------------------------------------------- name editor

QLineEdit* NSChartAnnotateView::waypointNameEditor() const
{
    return nameEditor_.data();
}

void NSChartAnnotateView::editWaypointName(OverlayNavigation::Ref waypoint)
{
    if (!waypoint || !navigation_ || !chartView_)
        return;
    if (nameEditor_)
        controlTextDidEndEditing();
    // Over the label: its lower-left corner, 20 points tall (y down in the viewport).
    const QRectF label = navigation_->waypointHitRect(waypoint).normalized();
    const QPointF corner = chartView_->mapFromChart(QPointF(label.left(), label.top()));
    const int width = std::max(int(label.width()) + 8, kEditorMinimumWidth);
    auto* editor = new QLineEdit(chartView_);
    editor->setObjectName(QStringLiteral("waypointNameEditor"));
    editor->setGeometry(int(corner.x()), int(corner.y()) - kEditorHeight, width, kEditorHeight);
    editor->setAlignment(Qt::AlignLeft);
    editor->setFrame(true);
    // Ground and letters from the palette (black on white by day, the night palette's under Low
    // Light), the border in the letters' colour.
    editor->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(text); }"));
    editor->setText(navigation_->waypointName(waypoint));
    editor->selectAll();
    connect(editor, &QLineEdit::editingFinished, this, &NSChartAnnotateView::controlTextDidEndEditing);
    nameEditor_ = editor;
    editWaypoint_ = waypoint;
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

void NSChartAnnotateView::controlTextDidEndEditing()
{
    if (!editWaypoint_ || !nameEditor_)
        return;
    const OverlayNavigation::Ref waypoint = editWaypoint_;
    const QString text = nameEditor_->text();
    // Cleared first: taking the editor away ends its editing once more.
    editWaypoint_ = nullptr;
    QLineEdit* editor = nameEditor_;
    nameEditor_ = nullptr;
    editor->disconnect(this);
    editor->hide();
    editor->deleteLater();
    if (navigation_)
        navigation_->renameWaypoint(waypoint, text);
    if (chartView_)
        chartView_->setFocus(Qt::OtherFocusReason);
}

void NSChartAnnotateView::onWaypointDelete()
{
    if (!navigation_)
        return;
    if (chartSettingsController_ && chartSettingsController_->annotate()) {
        if (const OverlayNavigation::Ref point = hitAnnotate_) {
            hitAnnotate_ = nullptr;
            navigation_->removeAnnotateSegment(point);
        }
        return;
    }
    if (const OverlayNavigation::Ref waypoint = hitWaypoint_) {
        hitWaypoint_ = nullptr;
        navigation_->deleteWaypoint(waypoint);
    }
}

} // namespace marlix
