// The chart's context menu: what lies under the point where it opens, which entries are
// enabled, and the entries' actions (waypoints, the goto and routes from the chart, zoom, the
// scroll-to panel, the position handed to the tide application, a maps page and a globe viewer).
//
// The menu position is the position where the menu opened, (-10000, -10000) when none or after
// an action that consumed it. Main thread only.

#include "chartwindow/NSChartAnnotateView.h"

#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/NSChartView.h"
#include "chartwindow/ScrollToController.h"
#include "core/Alert.h"
#include "core/OldSettings.h"
#include "core/Ondrel.h"
#include "navdata/ChartMarker.h"
#include "navdata/formats/KMLExport.h"
#include "platform/Bundle.h"
#include "platform/Paths.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <cmath>

namespace marlix {

namespace {

constexpr QPointF kNoPoint{kNoPosition, kNoPosition};
// The title font of a raster entry whose chart covers the menu point.
constexpr int kCoveringTitleSize = 14;

// A new waypoint at the menu position, or at the navigational aid under it. An aid that
// cannot make one (no description) gives the plain waypoint at the menu position: the user
// asked for a waypoint there.
OverlayNavigation::Ref newWaypoint(NSChartAnnotateView& view, OverlayNavigation& nav,
                                   const S57Object* object, const NavPoint& position)
{
    // A null comes back not only for a missing description but also when the aid has no drawn
    // path, or when its centre has no chart position. The test below therefore covers each of
    // those cases, as well as a menu opened on no aid at all.
    OverlayNavigation::Ref waypoint = object ? view.createWaypointWithS57Object(object) : nullptr;
    if (!waypoint)
        waypoint = nav.createWaypoint(position, std::nullopt, QString());
    return waypoint;
}

} // namespace

// ---------------------------------------------------------------- opening

QMenu* NSChartAnnotateView::menuForEvent(const QPointF& viewPoint)
{
    // The actions work from this stored position, because the mouse has moved on to an entry by
    // the time one is chosen. It is set even when there is no menu. A point with no chart position
    // makes it unknown, which disables the entries that need one.
    menuPositionOnGPSPoint_ = toNav(chartPositionForViewPoint(viewPoint));

    // One hit at most, in this order of precedence.
    hitAISPosition_ = nullptr;
    // The new hit is kept in a local so that it can still be compared with the one from the last
    // opening, whose highlight may have to be erased.
    std::shared_ptr<S57Object> object;
    // A waypoint hides an AIS target, and either hides a charted aid. The later tests run only
    // when the earlier ones found nothing, so at most one of the three hits is set afterwards.
    // hitAnnotate_ is not touched here.
    hitWaypoint_ = waypointAtPositionOnChart(viewPoint);
    if (!hitWaypoint_) {
        hitAISPosition_ = aisPositionAtPositionOnChart(viewPoint);
        if (!hitAISPosition_)
            object = s57ObjectAtPositionOnChart(viewPoint, true);
    }
    // The mark-name highlight of the mouse goes with the object it was on.
    if (object != hitS57Object_ && hitS57Object_) {
        // This must come before hitS57Object_ is replaced below: the area to redraw is the old
        // object's path. The renderer forgets the object first, so that the redraw shows it
        // without the highlight.
        setRendererHitS57Object(nullptr);
        if (const QPainterPath* path = hitS57Object_->hitPath())
            setNeedsDisplayForS57Object(*path);
    }
    // The local is empty when a waypoint or an AIS target was hit, so this also drops an aid left
    // from an earlier opening.
    hitS57Object_ = std::move(object);

    QMenu* menu = contextMenu_;
    const std::shared_ptr<BSBChart> loaded = menu && rasterChart() && !intersectingBSBChartArray_.empty()
        ? loadedBSBChart()
        : nullptr;
    if (loaded) {
        const QList<QAction*> actions = menu->actions();
        const qsizetype maps = actions.indexOf(menuItems_[kViewMapsItem]);
        // The raster entries are found by their distance from the maps entry: with that at index
        // 10, the automatic entry is 12 and chart i is 13 + i. Whoever builds the menu has to keep
        // this layout. A menu without the maps entry gives -1 and is left alone.
        if (maps >= 0 && maps + 2 < actions.size()) {
            QAction* automatic = actions[maps + 2];
            automatic->setCheckable(true);
            automatic->setChecked(selectedIntersectingBSBChart_ == nullptr);
            QFont covering = QApplication::font();
            covering.setBold(true);
            covering.setPointSize(kCoveringTitleSize);
            for (std::size_t i = 0; i < intersectingBSBChartArray_.size(); ++i) {
                // Entry and chart are paired by index alone, so the menu must list the charts in
                // the order of intersectingBSBChartArray_. The check that follows ends the loop if
                // the menu has fewer entries than the array has charts.
                const qsizetype at = maps + 3 + qsizetype(i);
                if (at >= actions.size())
                    break;
                const std::shared_ptr<BSBChart>& chart = intersectingBSBChartArray_[i];
                QAction* entry = actions[at];
                entry->setCheckable(true);
                // The tick goes to the chart that is loaded, and only when one was selected
                // explicitly. With no selection the automatic entry has the tick instead, so the
                // two are not ticked together.
                entry->setChecked(selectedIntersectingBSBChart_ && chart == loaded);
                // The default font clears the bold that an earlier opening may have left on the
                // same entry.
                entry->setFont(chart && chart->hasPositionOnChart(toNav(viewPoint)) ? covering : QFont());
            }
        }
    }

    trackMouse(kNoPoint, false);
    if (menu) {
        // Enabling runs last because validateMenuItem reads the position and the hits stored
        // above. Only the menu's own entries are visited, not those inside a submenu.
        for (QAction* entry : menu->actions()) {
            if (!entry->isSeparator())
                entry->setEnabled(validateMenuItem(entry));
        }
    }
    return menu;
}

// ---------------------------------------------------------------- enabling

bool NSChartAnnotateView::validateMenuItem(const QAction* item) const
{
    // With null turned away here, a slot of menuItems_ that is itself null cannot match in the
    // comparisons below.
    if (!item)
        return false;
    const OverlayNavigation* nav = navigation_;
    const bool menuPosition = isKnown(menuPositionOnGPSPoint_);
    const OverlayNavigation::Ref gotoWaypoint = nav ? nav->gotoWaypoint() : nullptr;
    const bool listHasWaypoints = nav && nav->hasWaypoints();
    // A waypoint the menu may edit, delete or add to a route: never the goto's.
    const bool editable = listHasWaypoints && hitWaypoint_ && hitWaypoint_ != gotoWaypoint;
    const ChartSettingsController* palette = chartSettingsController_;

    if (item == menuItems_[kRouteNewItem])
        return nav && !nav->routesEditing();
    // Only a waypoint under the menu rules out a new one. An AIS target or a charted aid does not,
    // and onWaypointNew then tries to build the waypoint from the aid.
    if (item == menuItems_[kWaypointNewItem])
        return !hitWaypoint_ && menuPosition && nav && !nav->waypointsEditing();
    if (item == menuItems_[kWaypointGotoItem])
        return hasActivePosition() && nav && !nav->gotoWaypointFromGPS();
    if (item == menuItems_[kWaypointEditItem])
        return editable;
    // In the palette's annotate mode the annotation hit alone decides, and a waypoint under the
    // menu does not count.
    if (item == menuItems_[kWaypointDeleteItem])
        return palette && palette->annotate() ? hitAnnotate_ != nullptr : editable;
    if (item == menuItems_[kWaypointHideItem]) {
        // A waypoint hit settles the answer by itself; the AIS target is considered only without
        // one, in the same order as in onWaypointHide.
        if (hitWaypoint_)
            return listHasWaypoints && hideWaypoint(hitWaypoint_) && hitWaypoint_ != gotoWaypoint;
        return hitAISPosition_ != nullptr;
    }
    if (item == menuItems_[kWaypointAddRouteItem])
        return editable || (hitAnnotate_ && nav && nav->hasSelectedRoute());
    if (item == menuItems_[kViewOndrelItem])
        return hasOndrel() && menuPosition;
    if (item == menuItems_[kViewGoogleEarthItem] || item == menuItems_[kViewMapsItem])
        return menuPosition;
    if (item == menuItems_[kViewScrollToItem])
        return true;
    if (item == menuItems_[kViewZoomInItem])
        return palette && palette->canZoomIn();
    if (item == menuItems_[kViewZoomOutItem])
        return palette && palette->canZoomOut();
    // Entries without a case above stay enabled, among them the automatic and raster chart
    // entries.
    return true;
}

// ---------------------------------------------------------------- actions

void NSChartAnnotateView::onRouteNew()
{
    // The condition from validateMenuItem is tested again, since enabling was settled when the
    // menu opened and editing may have begun since.
    if (navigation_ && !navigation_->routesEditing())
        navigation_->createRoute();
}

// The position is taken and cleared before any test, so it is used up even when nothing is
// created. A second trigger without a new opening finds no position and does nothing.
void NSChartAnnotateView::onWaypointNew()
{
    const NavPoint position = menuPositionOnGPSPoint_;
    menuPositionOnGPSPoint_ = noPosition<NavPoint>();
    if (!navigation_ || !isKnown(position) || navigation_->waypointsEditing())
        return;
    newWaypoint(*this, *navigation_, hitS57Object_.get(), position);
}

void NSChartAnnotateView::onWaypointNewInRoute()
{
    const NavPoint position = menuPositionOnGPSPoint_;
    menuPositionOnGPSPoint_ = noPosition<NavPoint>();
    if (!navigation_ || !isKnown(position) || navigation_->waypointsEditing())
        return;
    if (const OverlayNavigation::Ref waypoint = newWaypoint(*this, *navigation_, hitS57Object_.get(), position))
        navigation_->addWaypointToRoute(waypoint);
}

// The target is the first available of: the waypoint hit, a waypoint made at the aid, the reusable
// goto waypoint moved to the menu position, and a new one there. An AIS target is not followed;
// the goto leads to the place clicked. The menu position is kept.
void NSChartAnnotateView::onWaypointGoto()
{
    if (!navigation_ || navigation_->gotoWaypointFromGPS())
        return;
    OverlayNavigation::Ref target = hitWaypoint_;
    if (!target && hitS57Object_) {
        target = createWaypointWithS57Object(hitS57Object_.get());
        // Remembering the new waypoint as the hit makes a second goto from the same opening use
        // it, instead of creating another at the same aid.
        hitWaypoint_ = target;
    }
    if (!target && isKnown(menuPositionOnGPSPoint_)) {
        // Repeated gotos at clicked places reuse one waypoint.
        const QString name = Bundle::localizedString(QStringLiteral("NSGoto"));
        // The localized name is the only key to the reusable waypoint, so it must be the same text
        // that createWaypoint receives below.
        if (const OverlayNavigation::Ref existing = navigation_->waypointFromName(name)) {
            // The redraw is requested on both sides of the move: first for the place the waypoint
            // leaves, then for the place it reaches. Without the first, its old symbol could stay
            // on the chart.
            setNeedsDisplayForWaypoint(existing);
            navigation_->moveWaypoint(existing, menuPositionOnGPSPoint_);
            setNeedsDisplayForWaypoint(existing);
            target = existing;
        } else {
            target = navigation_->createWaypoint(menuPositionOnGPSPoint_, name, QString());
        }
    }
    if (target)
        navigation_->startGoto(target);
}

void NSChartAnnotateView::onWaypointEdit()
{
    if (navigation_ && hitWaypoint_)
        navigation_->editWaypointInList(hitWaypoint_);
}

// The AIS call is looked up by name at run time, so the slot's name and its argument type must
// match the strings exactly; the compiler does not check them. The direct connection runs it
// before this method returns, so the raw pointer is not held in an event queue.
void NSChartAnnotateView::onWaypointHide()
{
    if (hitWaypoint_) {
        if (!navigation_)
            return;
        navigation_->hideWaypointInList(hitWaypoint_);
        resetCursorRects(chartPointForPosition(menuPositionOnGPSPoint_));
    } else if (hitAISPosition_ && aisController_) {
        // The AIS window finds the target in its table first: it may have expired meanwhile.
        QMetaObject::invokeMethod(aisController_.data(), "hidePosition", Qt::DirectConnection,
                                  Q_ARG(const marlix::AISPosition*, hitAISPosition_));
    }
}

// A waypoint hit is added to the route; an annotation is turned into a route only when no waypoint
// was hit.
void NSChartAnnotateView::onWaypointAddToRoute()
{
    if (!navigation_)
        return;
    if (hitWaypoint_)
        navigation_->addWaypointToRoute(hitWaypoint_);
    else if (hitAnnotate_)
        navigation_->createRouteFromAnnotation(hitAnnotate_);
}

void NSChartAnnotateView::onViewZoomIn()
{
    if (chartSettingsController_)
        chartSettingsController_->onViewZoomIn();
}

void NSChartAnnotateView::onViewZoomOut()
{
    if (chartSettingsController_)
        chartSettingsController_->onViewZoomOut();
}

// The position is consumed first, as for a new waypoint. An empty text from the call means there
// is nothing to tell the user.
void NSChartAnnotateView::onViewOndrel()
{
    const QPointF position = toQ(menuPositionOnGPSPoint_);
    menuPositionOnGPSPoint_ = noPosition<NavPoint>();
    if (!isKnown(position))
        return;
    if (const QString text = openOndrelNearestStation(position); !text.isEmpty())
        showMessage(text);
}

// A temporary folder of /tmp gives /tmp/Marlix/lookAt.kml. The Marlix folder is not created here,
// and an empty result tells onViewGoogleEarth that there is nowhere to write.
QString NSChartAnnotateView::lookAtPath()
{
    const QString temporary = Paths::tempDir();
    return temporary.isEmpty() ? QString() : QDir(temporary).filePath(QStringLiteral("Marlix/lookAt.kml"));
}

void NSChartAnnotateView::onViewGoogleEarth()
{
    if (!isKnown(menuPositionOnGPSPoint_))
        return;
    const QString path = lookAtPath();
    // A file that could not be written cannot be opened either: the user hears of it.
    bool written = !path.isEmpty() && QDir().mkpath(QFileInfo(path).path());
    // The export runs only if the folder exists or could be made; mkpath also succeeds for a
    // folder that is already there.
    written = written && KMLExport().exportPosition(path, toQ(menuPositionOnGPSPoint_));
    const QString unable = Bundle::localizedString(QStringLiteral("NSUnableGoogleEarth"));
    if (!written) {
        showMessage(unable);
        return;
    }
    // The desktop's launcher answers later, by its exit status.
    KMLExport::openGoogleEarth(path, [self = QPointer<NSChartAnnotateView>(this), unable](bool opened, const QString& why) {
        // The view may be gone when the answer arrives. The QPointer is then null and the failure
        // goes unreported, instead of reaching a destroyed object.
        if (!opened && self)
            self->showMessage(why.isEmpty() ? unable : unable + QStringLiteral("\n\n") + why);
    });
}

QString NSChartAnnotateView::mapsBaseURL()
{
    return OldSettings::stringItem(QStringLiteral("MapsBaseURL"), QStringLiteral("https://maps.google.com/maps"));
}

// Latitude is y and is written first. A position of (10.25, 54.375) with corners (10, 54.5) and
// (10.5, 54.25) gives ?ll=54.375000,10.250000&spn=0.250000,0.500000&t=k. The absolute values make
// the order of the corners irrelevant. The base must not have a query of its own, since the
// question mark is added here.
QString NSChartAnnotateView::mapsURLText(const QString& base, const QPointF& position, const QPointF& c0,
                                         const QPointF& c1)
{
    const float latitudeSpan = std::fabs(float(c0.y() - c1.y()));
    const float longitudeSpan = std::fabs(float(c0.x() - c1.x()));
    return base
        + QString::asprintf("?ll=%f,%f&spn=%f,%f&t=k", position.y(), position.x(), double(latitudeSpan),
                            double(longitudeSpan));
}

void NSChartAnnotateView::onViewMaps()
{
    if (!isKnown(menuPositionOnGPSPoint_))
        return;
    const QRectF visible = scrollOnChartRect();
    const QPointF c0 = chartPositionForViewPoint(visible.topLeft());
    const QPointF c1 = chartPositionForViewPoint(visible.topLeft() + QPointF(visible.width(), visible.height()));
    // The span needs both corners of the visible part, so no page opens if either lies where the
    // chart gives no position.
    if (!isKnown(c0) || !isKnown(c1))
        return;
    // Tolerant parsing percent-escapes what the text holds beyond an address's characters as
    // UTF-8.
    openURL(QUrl(mapsURLText(mapsBaseURL(), toQ(menuPositionOnGPSPoint_), c0, c1), QUrl::TolerantMode));
}

void NSChartAnnotateView::onViewScrollTo()
{
    // The cast gives null both for a panel that does not exist and for an object of another class.
    auto* panel = qobject_cast<ScrollToController*>(scrollToController_.data());
    if (!panel)
        return;
    panel->open(centerPointOnGPS());
    // The answer is read as soon as open returns, so this relies on open lasting until the user
    // has finished with the panel. An unknown position leaves the chart where it is.
    const QPointF position = panel->scrollTo();
    if (!isKnown(position))
        return;
    const std::shared_ptr<ChartMarker> marker = ChartMarker::chartMarker();
    marker->setPositionOnGPS(position);
    scrollToChartMarker(*marker);
}

// ---------------------------------------------------------------- a waypoint at an aid

OverlayNavigation::Ref NSChartAnnotateView::createWaypointWithS57Object(const S57Object* object)
{
    if (!object || !navigation_)
        return nullptr;
    const std::shared_ptr<S57Feature> feature = object->s57Feature();
    const QPainterPath* path = object->hitPath();
    // The description is required because it is passed on to the new waypoint, and the path
    // because the position is derived from it.
    if (!feature || feature->description().empty() || !path || path->isEmpty())
        return nullptr;
    // The waypoint goes to the centre of the aid's drawn outline, not to the point clicked. The
    // path is in view points and has to be converted to a chart position.
    const QPointF position = chartPositionForViewPoint(path->boundingRect().center());
    if (!isKnown(position))
        return nullptr;
    std::optional<QString> name;
    // Holding the parent here keeps it alive while the loop uses pointers to its strings.
    const std::shared_ptr<S57Object> parent = object->parent();
    // The first text that is not empty wins, and the aid's own come before its parent's. With both
    // of its own empty and a parent named Outer Bank, the waypoint is named Outer Bank. If all are
    // empty the name stays unset, as for a plain waypoint.
    for (const std::string* text : {&object->name(), &object->information(), parent ? &parent->name() : nullptr,
                                    parent ? &parent->information() : nullptr}) {
        if (text && !text->empty()) {
            name = QString::fromStdString(*text);
            break;
        }
    }
    return navigation_->createWaypoint(toNav(position), name, QString::fromStdString(feature->description()));
}

// ---------------------------------------------------------------- beyond the overlay

void NSChartAnnotateView::showMessage(const QString& text)
{
    // Without a chart view the message is shown with no parent window.
    Alert::showMessage(chartView_ ? chartView_->window() : nullptr, text);
}

void NSChartAnnotateView::openURL(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

bool NSChartAnnotateView::hasOndrel() const
{
    return Ondrel::hasOndrel();
}

QString NSChartAnnotateView::openOndrelNearestStation(const QPointF& position)
{
    return Ondrel::openOndrelNearestStation(position);
}

// The result may be null, in which case menuForEvent leaves the ticks and fonts of the raster
// entries as they are.
std::shared_ptr<BSBChart> NSChartAnnotateView::loadedBSBChart() const
{
    return BSBChartsModel::bsbCharts()->loadedChart();
}

} // namespace marlix
