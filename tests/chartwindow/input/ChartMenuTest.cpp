// The chart's context menu on an overlay with the waypoint, route and AIS side faked by
// recorders: what the menu's opening hits, which entries are enabled, what the actions ask of
// the lists, the waypoint made at a navigational aid, the maps address, the tide application and
// the globe viewer's look-at file.

#include "../controllers/ControllerFixtures.h"
#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/bsb/KapTestFiles.h"
#include "chartwindow/ChartOverlayNavigation.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/NSChartAnnotateView.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"
#include "chartwindow/ScrollToController.h"
#include "core/NSPositionFormatter.h"
#include "core/OldSettings.h"
#include "core/UnitsModel.h"
#include "core/S57Controller.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"
#include "navdata/formats/KMLExport.h"
#include "platform/Bundle.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace marlix::chart_menu_test {
namespace {

using Ref = OverlayNavigation::Ref;

// A waypoint's address doubles as the Ref handed to the overlay. The position holds longitude in x
// and latitude in y, while the label is a rectangle in chart points, the space in which the menu
// is opened.
struct Wp {
    QPointF position;
    QRectF label;
    QString name;
    bool show = true;
};

// The waypoint and route windows as plain values; every change the menu asks for is logged.
class MenuNavigation : public OverlayNavigation {
public:
    // Held through unique_ptr so that a Wp keeps its address when the vector grows: gotoWp,
    // shownRoute and the overlay's current hit are bare pointers to these.
    std::vector<std::unique_ptr<Wp>> list;
    Wp* gotoWp = nullptr;
    bool fromGPS = false;
    bool editing = false;
    bool routesEdited = false;
    bool routeSelected = false;
    std::vector<Ref> shownRoute;
    std::vector<std::string> calls;

    // Casts back without a check, so it may be given only a Ref that came from this list.
    // Annotation Refs are something else, and the methods that take one leave it unread.
    static Wp* wp(Ref r) { return const_cast<Wp*>(static_cast<const Wp*>(r)); }
    Wp* add(const QString& name, const QPointF& position, const QRectF& label)
    {
        list.push_back(std::make_unique<Wp>(Wp{position, label, name}));
        return list.back().get();
    }

    // Null means there is no goto, which also makes gotoWaypointFromGPS() false.
    Ref gotoWaypoint() const override { return gotoWp; }
    bool hasWaypoints() const override { return !list.empty(); }
    NavPoint waypointPosition(Ref w) const override { return NavPoint{wp(w)->position.x(), wp(w)->position.y()}; }
    QString waypointName(Ref w) const override { return wp(w)->name; }
    // The goto waypoint counts as shown even when its own flag is off; waypointShowFlag() gives
    // the bare flag without that exception.
    bool showWaypoint(Ref w) const override { return wp(w)->show || w == gotoWp; }
    std::vector<WaypointItem> waypointItems() const override
    {
        std::vector<WaypointItem> items;
        for (const auto& w : list) {
            WaypointItem item;
            item.waypoint = w.get();
            item.name = w->name;
            item.shown = showWaypoint(w.get());
            items.push_back(item);
        }
        return items;
    }
    QRectF waypointHitRect(Ref w) const override { return wp(w)->label; }
    // Needs both parts: fromGPS alone has no effect until a test also sets gotoWp.
    bool gotoWaypointFromGPS() const override { return fromGPS && gotoWp; }
    bool waypointsEditing() const override { return editing; }
    // Compares addresses, not names, so a second waypoint of the same name would not count as
    // being in the route.
    bool shownRouteHasWaypoint(Ref w) const override
    {
        return std::find(shownRoute.begin(), shownRoute.end(), w) != shownRoute.end();
    }
    bool showWaypoints() const override { return true; }
    bool waypointShowFlag(Ref w) const override { return wp(w)->show; }
    using OverlayNavigation::createWaypoint;
    // The generated name is the list size before the insertion plus one: WP1 in an empty list, WP2
    // when one waypoint of whatever name is there. The label stays an empty rectangle, so unlike
    // Menu::add() this gives the waypoint no area on the chart.
    Ref createWaypoint(const NavPoint& p, const std::optional<QString>& name, const QString& description) override
    {
        // A unique name when none is given, as the list does.
        Wp* w = add(name.value_or(QStringLiteral("WP%1").arg(list.size() + 1)), QPointF(p.x, p.y), {});
        // The description goes in brackets so that an empty one shows in the log: "create WP1 []".
        calls.push_back("create " + w->name.toStdString() + " [" + description.toStdString() + "]");
        return w;
    }
    // The first match wins, and null means the name is not in the list. The goto action depends on
    // this answer to choose between making its waypoint and moving the one it has.
    Ref waypointFromName(const QString& name) const override
    {
        for (const auto& w : list)
            if (w->name == name)
                return w.get();
        return nullptr;
    }
    // Changes the waypoint in place: its address and the list's size stay as they were, which is
    // how a test tells a move from a second creation. The label is not moved along.
    void moveWaypoint(Ref w, const NavPoint& p) override
    {
        wp(w)->position = QPointF(p.x, p.y);
        calls.push_back("move " + wp(w)->name.toStdString());
    }
    void addWaypointToRoute(Ref w) override { calls.push_back("route add " + wp(w)->name.toStdString()); }
    void startGoto(Ref w) override { calls.push_back("goto " + wp(w)->name.toStdString()); }
    void editWaypointInList(Ref w) override { calls.push_back("edit " + wp(w)->name.toStdString()); }
    void hideWaypointInList(Ref w) override { calls.push_back("hide " + wp(w)->name.toStdString()); }
    void deleteWaypoint(Ref w) override { calls.push_back("delete " + wp(w)->name.toStdString()); }
    bool routesEditing() const override { return routesEdited; }
    bool hasSelectedRoute() const override { return routeSelected; }
    void createRoute() override { calls.push_back("new route"); }
    // The Ref is ignored on purpose: tests pass the address of their Menu as the annotation, which
    // must not be read as a waypoint.
    void createRouteFromAnnotation(Ref) override { calls.push_back("route from annotation"); }
    void removeAnnotateSegment(Ref) override { calls.push_back("remove segment"); }
};

// The AIS window: what the overlay asks of it by name.
class RecordingAIS : public QObject {
    Q_OBJECT
public:
    // Addresses in the order asked, so a test can check that the very target under the menu was
    // passed on.
    std::vector<const AISPosition*> hidden;
    // Invokable because the overlay holds this only as a QObject and calls by name. Qt matches the
    // parameter type by its spelling, so the namespace has to stay written out here.
    Q_INVOKABLE void hidePosition(const marlix::AISPosition* position) { hidden.push_back(position); }
};

// The overlay with the chart objects under the point and the world beyond it recorded.
class MenuOverlay : public NSChartAnnotateView {
public:
    // Handed back for whatever point is asked, since s57ObjectsForPoint() ignores its argument. An
    // aid is therefore found even beside its square: one at (0, 0) reaches only to -5 but is still
    // the hit at (0, -10).
    std::vector<std::shared_ptr<S57Object>> objects;
    std::vector<QString> messages;
    std::vector<QUrl> urls;
    // The answer of hasOndrel(), on by default so that only the tests that turn it off see the
    // tide entry disabled for want of an application.
    bool ondrel = true;
    std::vector<QPointF> ondrelAsked;
    std::vector<std::shared_ptr<S57Object>> s57ObjectsForPoint(const QPointF&) const override { return objects; }
    void showMessage(const QString& text) override { messages.push_back(text); }
    void openURL(const QUrl& url) override { urls.push_back(url); }
    bool hasOndrel() const override { return ondrel; }
    // Notes the position and then runs the real method, so the message a test sees is the
    // overlay's own answer and not one made up here.
    QString openOndrelNearestStation(const QPointF& position) override
    {
        ondrelAsked.push_back(position);
        return NSChartAnnotateView::openOndrelNearestStation(position);
    }
};

// The names under which the overlay is given its actions. The maps entry comes last, which the
// raster test relies on when it finds the later entries by their distance from it.
const char* const kKeys[] = {
    "routeNewMenuItem", "waypointNewMenuItem", "waypointGotoMenuItem", "waypointEditMenuItem",
    "waypointDeleteMenuItem", "waypointHideMenuItem", "waypointAddRouteMenuItem", "viewZoomInMenuItem",
    "viewZoomOutMenuItem", "viewOndrelMenuItem", "viewGoogleEarthMenuItem", "viewScrollToMenuItem",
    "viewMapsMenuItem",
};

// An overlay at 1:50,000 over (10, 54) with a menu of every entry, the in-route one included.
struct Menu {
    // The overlay keeps plain pointers to the projection, the recorders and the palette, so they
    // live beside it in one object and share its lifetime.
    S57Controller projection;
    MenuOverlay overlay;
    MenuNavigation nav;
    RecordingAIS ais;
    ChartSettingsController palette;
    QMenu menu;
    std::map<std::string, QAction*> items;
    std::vector<std::unique_ptr<AISPosition>> targets;
    // The chart point of (10, 54). Tests give places as offsets from it in chart points.
    QPointF c;

    Menu()
    {
        // The scale is set and the projection handed over before c is worked out, because the
        // overlay converts positions to chart points through that projection.
        projection.setScale(50000);
        projection.chartSize();
        overlay.setS57Controller(&projection);
        c = overlay.chartPointForPosition(QPointF(10, 54));
        // An 800 x 600 view centred on c: offsets up to 400 sideways and 300 up or down lie inside
        // it.
        overlay.setVisibleRect(QRectF(c.x() - 400, c.y() - 300, 800, 600));
        overlay.setNavigation(&nav);
        overlay.setAISController(&ais);
        palette.awakeFromNib();
        overlay.setChartSettingsController(&palette);
        // Builds the list anew at each call, so targets added or cleared by a test count from the
        // next opening on. The lambda captures this, which ties it to the Menu's address.
        overlay.setTargetSource({[this] {
                                     std::vector<AISPosition*> out;
                                     for (auto& t : targets)
                                         out.push_back(t.get());
                                     return out;
                                 },
                                 {}, {}});
        QVariantMap map;
        // Each action is registered twice: in items for the tests to look up, and in the map
        // through which the overlay learns which action has which role.
        for (const char* key : kKeys) {
            QAction* a = menu.addAction(QString::fromLatin1(key));
            items[key] = a;
            map.insert(QString::fromLatin1(key), QVariant::fromValue(a));
        }
        // Kept out of the map, so the overlay is told of no key for it; only the tests can look it
        // up by name. It must be added before setContextMenu() to sit directly after the maps
        // entry.
        items["waypointNewInRouteMenuItem"] = menu.addAction(QStringLiteral("in route"));
        overlay.setContextMenu(&menu, map);
    }
    QPointF pos(const QPointF& offset) const { return overlay.chartPositionForViewPoint(c + offset); }
    // A waypoint whose 60 x 16 label lies at the offset.
    Wp* add(const QString& name, const QPointF& offset)
    {
        // The label starts 5 points up and left of the offset. For (0, 0) it spans -5 to 55 across
        // and -5 to 11 down, so (10, 5) is on it and (0, -10) is not.
        return nav.add(name, pos(offset), QRectF(c + offset - QPointF(5, 5), QSizeF(60, 16)));
    }
    // The hit rectangle reaches 10 points each way from the offset. The returned pointer is good
    // only while targets holds the object.
    AISPosition* addTarget(const QPointF& offset)
    {
        targets.push_back(std::make_unique<AISPosition>());
        targets.back()->setHitRect(QRectF(c + offset - QPointF(10, 10), QSizeF(20, 20)));
        return targets.back().get();
    }
    // Goes through the overlay's own event handling, which works out the hit, the menu position
    // and the enabled states that the tests then read.
    QMenu* open(const QPointF& offset) { return overlay.menuForEvent(c + offset); }
    // At a chart point that is no position.
    void openOutside() { overlay.menuForEvent(QPointF(kNoPosition, kNoPosition)); }
    // Validates afresh at each call instead of reading the action's state from the last opening.
    // at() throws on a misspelt key, where operator[] would add a null action.
    bool enabled(const char* key) const { return overlay.validateMenuItem(items.at(key)); }
};

// A navigational aid whose hit path is a 10-point square at the chart point.
std::shared_ptr<S57Object> aid(const QPointF& at, const std::string& description, const std::string& name = {},
                               const std::string& information = {})
{
    // The object refers to its feature weakly: the cell holds it.
    static std::vector<std::shared_ptr<S57Feature>> cell;
    // The cell is static and only grows, so a feature outlives the test that made it and the weak
    // reference holds for as long as the object is used.
    auto feature = cell.emplace_back(std::make_shared<S57Feature>());
    // Without this mark the object would be an ordinary chart object, and the menu looks for aids.
    feature->setIsNavAid();
    feature->setDescription(description);
    auto object = S57Object::s57Object();
    object->setS57Feature(nullptr, feature);
    object->setName(name);
    object->setInformation(information);
    // Symmetric about the given point, so the centre of the path, where a waypoint for the aid is
    // made, is that point itself.
    QPainterPath path;
    path.addRect(QRectF(at - QPointF(5, 5), QSizeF(10, 10)));
    object->setHitPath(path);
    return object;
}

// ---------------------------------------------------------------- opening

TEST(ChartMenu, OpeningHitsOnlyTheFirstOfWaypointTargetAndAid)
{
    // Waypoint, target and aid are stacked on one spot and uncovered one after another, which
    // shows their precedence: the waypoint hides the target, and the target hides the aid.
    Menu m;
    Wp* w = m.add("A", {0, 0});
    m.addTarget({0, 0});
    m.overlay.objects = {aid(m.c, "Buoy, lateral")};

    // (10, 5) is inside both the label and the target's square, so the target is passed over
    // because of precedence and not because it was missed.
    ASSERT_EQ(m.open({10, 5}), &m.menu);
    EXPECT_EQ(m.overlay.hitWaypoint(), w);
    EXPECT_EQ(m.overlay.hitAISPosition(), nullptr);
    EXPECT_EQ(m.overlay.hitS57Object(), nullptr);
    // The menu position is that of the clicked point, not that of the waypoint hit, which lies 10
    // points to the left.
    EXPECT_NEAR(m.overlay.menuPositionOnGPSPoint().x(), m.pos({10, 5}).x(), 1e-9);

    // Away from the label: the target; then away from the target: the aid.
    m.open({0, -10});
    // The label begins at -5, so (0, -10) misses it, but the target's square reaches to -10 and
    // its edge counts.
    EXPECT_EQ(m.overlay.hitWaypoint(), nullptr);
    EXPECT_EQ(m.overlay.hitAISPosition(), m.targets[0].get());
    EXPECT_EQ(m.overlay.hitS57Object(), nullptr);
    // This destroys the target that is the current hit, so the hit is asked for again only after
    // another opening.
    m.targets.clear();
    m.open({0, -10});
    EXPECT_EQ(m.overlay.hitAISPosition(), nullptr);
    EXPECT_EQ(m.overlay.hitS57Object(), m.overlay.objects[0].get());
    // The entries are enabled as they are validated when the menu opens.
    EXPECT_TRUE(m.items["waypointNewMenuItem"]->isEnabled());
    // With an aid as the hit there is no waypoint to edit, while a new one can still be made.
    EXPECT_FALSE(m.items["waypointEditMenuItem"]->isEnabled());

    // A child aid under a plain object is found too.
    auto parent = S57Object::s57Object();
    // The parent gets no feature and is no aid itself, so the hit can only come from looking
    // through its children.
    auto child = aid(m.c, "Light");
    parent->addChildS57Object(child);
    m.overlay.objects = {parent};
    m.open({0, -10});
    EXPECT_EQ(m.overlay.hitS57Object(), child.get());

    // Outside the projection the menu position is none.
    m.openOutside();
    EXPECT_FALSE(isKnown(m.overlay.menuPositionOnGPSPoint()));
}

// ---------------------------------------------------------------- enabling

TEST(ChartMenu, EveryEntryIsEnabledAsItsRowSays)
{
    // A row with none or target opens the menu at c; the waypoint kinds open it over the label of
    // "A".
    enum Hit { none, waypoint, gotoWaypoint, hiddenWaypoint, routeWaypoint, target };
    // Rows are filled by position, so a new field must go where each row's values still line up.
    // The list at the end names the enabled entries, and an entry left out is expected to be
    // disabled.
    const struct Case {
        const char* name;
        Hit hit;
        // Whether a position is plotted before the menu opens. The row without one also has both
        // lists in editing, so its disabled entries are the joint result of several conditions.
        bool fix = true;
        // Compared with the empty chart this turns off the four entries that need a place: new
        // waypoint, tide application, globe viewer and maps. Goto stays enabled.
        bool outside = false;        // the menu opened outside the projection
        bool editing = false;        // the waypoint list
        bool routesEditing = false;
        // Works only together with the gotoWaypoint hit. Compared with a plain waypoint it turns
        // off goto, edit, delete, hide and add-to-route.
        bool fromGPS = false;
        // In this mode delete looks to the annotation: with a waypoint hit but no annotation it is
        // off, while edit, hide and add-to-route remain.
        bool pen = false;            // annotation-pen mode
        bool annotate = false;       // a hit annotation
        // Read together with annotate: in the last row no waypoint is hit, and add-to-route is
        // enabled by the annotation and the selected route.
        bool routeSelected = false;
        bool ondrel = true;
        std::vector<std::string> on;
    } cases[] = {
        {"empty chart", none, true, false, false, false, false, false, false, false, true,
         {"routeNewMenuItem", "waypointNewMenuItem", "waypointGotoMenuItem", "viewOndrelMenuItem",
          "viewGoogleEarthMenuItem", "viewMapsMenuItem", "viewScrollToMenuItem", "waypointNewInRouteMenuItem",
          "viewZoomInMenuItem", "viewZoomOutMenuItem"}},
        {"no fix, no tide application, lists edited", none, false, false, true, true, false, false, false, false,
         false,
         {"viewGoogleEarthMenuItem", "viewMapsMenuItem", "viewScrollToMenuItem", "waypointNewInRouteMenuItem",
          "viewZoomInMenuItem", "viewZoomOutMenuItem"}},
        {"outside the projection", none, true, true, false, false, false, false, false, false, true,
         {"routeNewMenuItem", "waypointGotoMenuItem", "viewScrollToMenuItem", "waypointNewInRouteMenuItem",
          "viewZoomInMenuItem", "viewZoomOutMenuItem"}},
        {"a waypoint", waypoint, true, false, false, false, false, false, false, false, true,
         {"routeNewMenuItem", "waypointGotoMenuItem", "waypointEditMenuItem", "waypointDeleteMenuItem",
          "waypointHideMenuItem", "waypointAddRouteMenuItem", "viewOndrelMenuItem", "viewGoogleEarthMenuItem",
          "viewMapsMenuItem", "viewScrollToMenuItem", "waypointNewInRouteMenuItem", "viewZoomInMenuItem",
          "viewZoomOutMenuItem"}},
        {"the goto waypoint, driven by the receiver", gotoWaypoint, true, false, false, false, true, false, false,
         false, true,
         {"routeNewMenuItem", "viewOndrelMenuItem", "viewGoogleEarthMenuItem", "viewMapsMenuItem",
          "viewScrollToMenuItem", "waypointNewInRouteMenuItem", "viewZoomInMenuItem", "viewZoomOutMenuItem"}},
        {"a waypoint of the shown route cannot be hidden", routeWaypoint, true, false, false, false, false, false,
         false, false, true,
         {"routeNewMenuItem", "waypointGotoMenuItem", "waypointEditMenuItem", "waypointDeleteMenuItem",
          "waypointAddRouteMenuItem", "viewOndrelMenuItem", "viewGoogleEarthMenuItem", "viewMapsMenuItem",
          "viewScrollToMenuItem", "waypointNewInRouteMenuItem", "viewZoomInMenuItem", "viewZoomOutMenuItem"}},
        {"a target", target, true, false, false, false, false, false, false, false, true,
         {"routeNewMenuItem", "waypointNewMenuItem", "waypointGotoMenuItem", "waypointHideMenuItem",
          "viewOndrelMenuItem", "viewGoogleEarthMenuItem", "viewMapsMenuItem", "viewScrollToMenuItem",
          "waypointNewInRouteMenuItem", "viewZoomInMenuItem", "viewZoomOutMenuItem"}},
        {"pen mode: delete and add-to-route follow the annotation", waypoint, true, false, false, false, false,
         true, true, true, true,
         {"routeNewMenuItem", "waypointGotoMenuItem", "waypointEditMenuItem", "waypointDeleteMenuItem",
          "waypointHideMenuItem", "waypointAddRouteMenuItem", "viewOndrelMenuItem", "viewGoogleEarthMenuItem",
          "viewMapsMenuItem", "viewScrollToMenuItem", "waypointNewInRouteMenuItem", "viewZoomInMenuItem",
          "viewZoomOutMenuItem"}},
        {"pen mode without an annotation: no delete", waypoint, true, false, false, false, false, true, false,
         false, true,
         {"routeNewMenuItem", "waypointGotoMenuItem", "waypointEditMenuItem", "waypointHideMenuItem",
          "waypointAddRouteMenuItem", "viewOndrelMenuItem", "viewGoogleEarthMenuItem", "viewMapsMenuItem",
          "viewScrollToMenuItem", "waypointNewInRouteMenuItem", "viewZoomInMenuItem", "viewZoomOutMenuItem"}},
        {"an annotation needs a selected route to make one", none, true, false, false, false, false, false, true,
         true, true,
         {"routeNewMenuItem", "waypointNewMenuItem", "waypointGotoMenuItem", "waypointAddRouteMenuItem",
          "viewOndrelMenuItem", "viewGoogleEarthMenuItem", "viewMapsMenuItem", "viewScrollToMenuItem",
          "waypointNewInRouteMenuItem", "viewZoomInMenuItem", "viewZoomOutMenuItem"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new Menu for each row, so no mode, hit or plotted position carries over from the row
        // before.
        Menu m;
        // Both zoom entries are expected in each row, so the rows share one scale index.
        m.palette.selectScaleIndex(9);
        // "A" is on the chart in each row, also where nothing is to be hit. Its label runs from
        // (95, 95) to (155, 111), clear of c.
        Wp* w = m.add("A", {100, 100});
        if (k.hit == gotoWaypoint)
            m.nav.gotoWp = w;
        if (k.hit == routeWaypoint)
            m.nav.shownRoute = {w};
        if (k.hit == target)
            m.addTarget({0, 0});
        // The recorder's state is set before the opening, because opening already validates the
        // entries.
        m.nav.editing = k.editing;
        m.nav.routesEdited = k.routesEditing;
        m.nav.fromGPS = k.fromGPS;
        m.nav.routeSelected = k.routeSelected;
        m.overlay.ondrel = k.ondrel;
        if (k.pen)
            m.palette.setDragMode(ChartSettingsController::kAnnotateMode);
        // The plotted position is 50 points up and left of c, away from the places where the menu
        // opens.
        if (k.fix)
            m.overlay.plotPosition(m.pos({-50, -50}));
        // (110, 100) lies on the label of "A", which is how the waypoint rows get their hit.
        if (k.outside)
            m.openOutside();
        else
            m.open(k.hit == none || k.hit == target ? QPointF(0, 0) : QPointF(110, 100));
        // Set after the opening, so that the opening's own hit test has no say in it. Only the
        // presence of an annotation matters here, so the address of the Menu serves as one.
        m.overlay.setHitAnnotate(k.annotate ? &m : nullptr);
        // Checks both directions over the 14 entries: one that is wrongly enabled fails just as
        // one that is wrongly disabled.
        for (const auto& [key, item] : m.items) {
            const bool expected = std::find(k.on.begin(), k.on.end(), key) != k.on.end();
            EXPECT_EQ(m.enabled(key.c_str()), expected) << key;
        }
    }
}

// ---------------------------------------------------------------- actions

TEST(ChartMenu, NewWaypointsAreMadeAtTheMenuPositionOrAtTheAidAndConsumeIt)
{
    Menu m;
    m.open({0, 0});
    // Copied before the action runs, because the action resets the menu position to none.
    const QPointF at = m.overlay.menuPositionOnGPSPoint();
    m.overlay.onWaypointNew();
    // An ASSERT because the next check calls back() on the list, which must not be empty.
    ASSERT_EQ(m.nav.calls, std::vector<std::string>{"create WP1 []"});
    EXPECT_EQ(m.nav.list.back()->position, at);
    EXPECT_FALSE(isKnown(m.overlay.menuPositionOnGPSPoint()));
    // Consumed: a second choice makes nothing.
    m.overlay.onWaypointNew();
    // Still one call: with the position gone, the action has no place to make a waypoint at.
    EXPECT_EQ(m.nav.calls.size(), 1u);

    // In route: made and appended; nothing while the list is edited.
    m.open({40, 0});
    m.overlay.onWaypointNewInRoute();
    // Two calls were logged, the creation and then the append, and the last one is looked at. The
    // name is WP2 because the list held one waypoint already.
    EXPECT_EQ(m.nav.calls.back(), "route add WP2");
    m.nav.editing = true;
    m.open({80, 0});
    m.overlay.onWaypointNewInRoute();
    // Refused while the list is edited, so the count stays at two; the menu position is used up
    // all the same, as the next check shows.
    EXPECT_EQ(m.nav.list.size(), 2u);
    EXPECT_FALSE(isKnown(m.overlay.menuPositionOnGPSPoint()));
    m.nav.editing = false;

    // At an aid: named after it, at the centre of its hit path, its description its own.
    const QPointF buoy = m.c + QPointF(3, -20);
    m.overlay.objects = {aid(buoy, "Buoy, lateral", "No 4")};
    // Opened 2 points below and 3 to the left of the aid, so that the position checked below can
    // only come from the hit path's centre and not from the menu point.
    m.open({0, -18});
    m.overlay.onWaypointNew();
    EXPECT_EQ(m.nav.calls.back(), "create No 4 [Buoy, lateral]");
    EXPECT_NEAR(m.nav.list.back()->position.x(), m.pos({3, -20}).x(), 1e-9);
    EXPECT_NEAR(m.nav.list.back()->position.y(), m.pos({3, -20}).y(), 1e-9);
}

TEST(ChartMenu, AWaypointAtAnAidIsNamedByTheObjectThenItsParentAndNeedsADescriptionAndAPath)
{
    // Each row blanks one more source than the row before, which fixes the order: own name, own
    // information, parent's name, parent's information, and last a generated name.
    const struct {
        const char* name;
        std::string objectName, objectInformation, parentName, parentInformation;
        std::string expected;  // "" = a unique name
    } cases[] = {
        {"its own name", "Own", "Info", "Parent", "Parent info", "Own"},
        {"its information", "", "Info", "Parent", "Parent info", "Info"},
        {"the parent's name", "", "", "Parent", "Parent info", "Parent"},
        {"the parent's information", "", "", "", "Parent info", "Parent info"},
        {"none", "", "", "", "", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Menu m;
        // This local pointer keeps the parent alive while the name is looked up through it.
        auto parent = S57Object::s57Object();
        parent->setName(k.parentName);
        parent->setInformation(k.parentInformation);
        auto buoy = aid(m.c, "Buoy", k.objectName, k.objectInformation);
        // Linked in both directions: the hit test goes from a parent down to its children, and
        // naming goes from the child up to its parent.
        parent->addChildS57Object(buoy);
        buoy->setParentS57Object(parent);
        Ref w = m.overlay.createWaypointWithS57Object(buoy.get());
        ASSERT_NE(w, nullptr);
        // An empty expectation stands for the generated name, which is WP1 because each row starts
        // with an empty list.
        EXPECT_EQ(MenuNavigation::wp(w)->name.toStdString(), k.expected.empty() ? "WP1" : k.expected);
    }

    Menu m;
    // The temporary lives to the end of the full expression, so the plain pointer taken from it
    // stays valid during the call.
    EXPECT_EQ(m.overlay.createWaypointWithS57Object(aid(m.c, "").get()), nullptr);
    auto pathless = aid(m.c, "Buoy");
    // The helper gives its objects a path, so it is taken away here to leave the description as
    // the only thing present.
    pathless->resetHitPath();
    EXPECT_EQ(m.overlay.createWaypointWithS57Object(pathless.get()), nullptr);
    // Outside the projection.
    EXPECT_EQ(m.overlay.createWaypointWithS57Object(aid(QPointF(kNoPosition, kNoPosition), "Buoy").get()), nullptr);
    // None of the three refusals reached the list, not even with a creation undone later.
    EXPECT_TRUE(m.nav.calls.empty());

    // The new-waypoint entry on an aid that makes none still makes the waypoint asked for.
    m.overlay.objects = {aid(m.c, "")};
    // The aid is still the hit here, but without a description it yields no waypoint. The action
    // then falls back to the menu position, hence the generated name and the empty brackets.
    m.open({0, 0});
    m.overlay.onWaypointNew();
    EXPECT_EQ(m.nav.calls, std::vector<std::string>{"create WP1 []"});
}

TEST(ChartMenu, GotoTakesTheHitWaypointTheAidOrOneGotoWaypointMovedToEachPlace)
{
    Menu m;
    // The goto waypoint is recognised by its localized name alone, so the test takes the text from
    // the same lookup instead of spelling it out.
    const QString gotoName = Bundle::localizedString(QStringLiteral("NSGoto"));
    m.open({0, 0});
    m.overlay.onWaypointGoto();
    m.open({200, 100});
    const QPointF second = m.overlay.menuPositionOnGPSPoint();
    m.overlay.onWaypointGoto();
    const std::string g = gotoName.toStdString();
    // The first goto finds no waypoint of that name and creates it. The second finds it and moves
    // it, so there are two starts but one creation.
    EXPECT_EQ(m.nav.calls, (std::vector<std::string>{"create " + g + " []", "goto " + g, "move " + g, "goto " + g}));
    ASSERT_EQ(m.nav.list.size(), 1u);
    // Exact equality works because the recorder stores doubles unchanged; the real list needs a
    // tolerance.
    EXPECT_EQ(m.nav.list[0]->position, second);

    // A hit waypoint is the target; an aid makes one that becomes the hit.
    Wp* a = m.add("A", {-200, 0});
    m.nav.calls.clear();
    // 5 points to the right of the offset at which "A" was added, and so on its label, which
    // starts 5 points to the left of it.
    m.open({-195, 0});
    m.overlay.onWaypointGoto();
    // One call only: a waypoint that was hit is neither copied nor moved to become the goto.
    EXPECT_EQ(m.nav.calls, std::vector<std::string>{"goto A"});
    m.overlay.objects = {aid(m.c + QPointF(0, -100), "Beacon", "B")};
    m.open({0, -100});
    m.overlay.onWaypointGoto();
    EXPECT_EQ(m.nav.calls.back(), "goto B");
    // The waypoint made for the aid has become the hit, so later actions of the same menu would
    // apply to it.
    EXPECT_EQ(MenuNavigation::wp(m.overlay.hitWaypoint())->name, QStringLiteral("B"));

    // Nothing while the receiver drives the goto.
    m.nav.gotoWp = a;
    // The flag counts only because a goto waypoint is set as well. The beacon is still in the
    // overlay's objects, so the refusal holds with an aid on offer too.
    m.nav.fromGPS = true;
    m.nav.calls.clear();
    m.open({300, 0});
    m.overlay.onWaypointGoto();
    EXPECT_TRUE(m.nav.calls.empty());
}

TEST(ChartMenu, TwoGotosAtEmptyPlacesLeaveOneGotoWaypointInTheRealListAtTheSecond)
{
    Menu m;
    WaypointsModel list;
    WaypointController controller(nullptr, &list);
    ChartOverlayNavigation navigation(&controller, &list);
    // Takes the recorder's place, so that finding by name, moving and starting the goto run
    // through the program's own list and controller.
    m.overlay.setNavigation(&navigation);
    controller.plotPosition(m.pos({-300, -300}));
    m.open({0, 0});
    m.overlay.onWaypointGoto();
    m.open({150, 80});
    const QPointF second = m.overlay.menuPositionOnGPSPoint();
    m.overlay.onWaypointGoto();
    // The count shows that the second goto reused the waypoint, which the recorder's log could
    // only suggest.
    ASSERT_EQ(list.count(), 1);
    const std::shared_ptr<Waypoint> w = list.waypointFromName(Bundle::localizedString(QStringLiteral("NSGoto")));
    ASSERT_NE(w, nullptr);
    // Stored in single precision.
    EXPECT_NEAR(w->positionOnGPS().x(), second.x(), 1e-5);
    // Near 54 neighbouring floats are about 3.8e-6 apart, so rounding stays well inside the
    // tolerance of 1e-5, while an exact comparison could fail.
    EXPECT_NEAR(w->positionOnGPS().y(), second.y(), 1e-5);
    // Compares the pointers: the goto is the very waypoint in the list and not a copy with the
    // same name and position.
    EXPECT_EQ(controller.gotoWaypoint(), w);
}

TEST(ChartMenu, EditHideAddToRouteAndNewRouteAskTheListsForTheHit)
{
    Menu m;
    m.add("A", {0, 0});
    m.open({5, 0});
    m.overlay.onWaypointEdit();
    m.overlay.onWaypointHide();
    m.overlay.onWaypointAddToRoute();
    m.overlay.onRouteNew();
    // With the routes in editing the second request is dropped, so five actions leave four calls
    // in the log.
    m.nav.routesEdited = true;
    m.overlay.onRouteNew();
    EXPECT_EQ(m.nav.calls, (std::vector<std::string>{"edit A", "hide A", "route add A", "new route"}));

    // A target is hidden by the AIS window; an annotation makes a route.
    m.nav.calls.clear();
    // 200 points to the right, beyond the end of the label of "A" at 55, so the target is the hit
    // and no waypoint comes first.
    AISPosition* t = m.addTarget({200, 0});
    m.open({200, 0});
    // The same entry as for the waypoint above: the kind of hit decides whether the list or the
    // AIS window is asked.
    m.overlay.onWaypointHide();
    EXPECT_EQ(m.ais.hidden, std::vector<const AISPosition*>{t});
    // With no waypoint hit, add-to-route turns to the annotation. The edit that follows has
    // nothing to work on and leaves no call.
    m.overlay.setHitAnnotate(&m);
    m.overlay.onWaypointAddToRoute();
    m.overlay.onWaypointEdit();
    EXPECT_EQ(m.nav.calls, std::vector<std::string>{"route from annotation"});
}

TEST(ChartMenu, TheTideApplicationIsAskedAtTheMenuPositionAndItsAnswerShownOnce)
{
    Menu m;
    m.open({0, 0});
    const QPointF at = m.overlay.menuPositionOnGPSPoint();
    m.overlay.onViewOndrel();
    // Exact equality: the position is handed on as it is, without a detour through text or single
    // precision.
    EXPECT_EQ(m.overlay.ondrelAsked, std::vector<QPointF>{at});
    EXPECT_EQ(m.overlay.messages, std::vector<QString>{Bundle::localizedString(QStringLiteral("NSOndrelNotAvailable"))});
    // Asking uses up the menu position even though the application was not available, which is why
    // the second choice below stays silent.
    EXPECT_FALSE(isKnown(m.overlay.menuPositionOnGPSPoint()));
    m.overlay.onViewOndrel();
    EXPECT_EQ(m.overlay.messages.size(), 1u);
}

TEST(ChartMenu, TheMapsAddressHoldsThePositionAndTheSpansWithSixDecimals)
{
    // The text puts latitude first although the points hold longitude in x. In the first row the
    // spans are 54.5 - 54.0 = 0.5 and 11 - 10 = 1. In the second they are 34.25 - 33 = 1.25 and
    // 71.5 - 69 = 2.5 once the sign is dropped, and -70.123456789 rounds to -70.123457.
    const struct {
        QPointF position, c0, c1;
        const char* expected;
    } cases[] = {
        {{10.5, 54.25}, {10.0, 54.0}, {11.0, 54.5}, "B?ll=54.250000,10.500000&spn=0.500000,1.000000&t=k"},
        // Spans are absolute whichever corner is which; west and south are negative.
        {{-70.123456789, -33.5}, {-69.0, -33.0}, {-71.5, -34.25}, "B?ll=-33.500000,-70.123457&spn=1.250000,2.500000&t=k"},
    };
    for (const auto& k : cases)
        EXPECT_EQ(NSChartAnnotateView::mapsURLText(QStringLiteral("B"), k.position, k.c0, k.c1).toStdString(), k.expected);

    // The page opened: the setting's host, the query kept as it is, the rest escaped as UTF-8.
    Menu m;
    // The setting is shared by the whole process. It is taken away again straight after the
    // action, before an ASSERT could leave the test and let it leak into others.
    OldSettings::setItem(QStringLiteral("MapsBaseURL"), QStringLiteral("https://maps.example/kärta"));
    m.open({0, 0});
    const QPointF at = m.overlay.menuPositionOnGPSPoint();
    m.overlay.onViewMaps();
    OldSettings::removeItem(QStringLiteral("MapsBaseURL"));
    ASSERT_EQ(m.overlay.urls.size(), 1u);
    const QUrl url = m.overlay.urls[0];
    // The one letter outside ASCII becomes its two UTF-8 bytes, C3 and A4, so the encoded address
    // up to the query is 31 characters long.
    EXPECT_EQ(url.toEncoded().left(31).toStdString(), "https://maps.example/k%C3%A4rta");
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("ll")),
              QString::asprintf("%f,%f", at.y(), at.x()));
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("t")), QStringLiteral("k"));
    // No menu position: nothing.
    m.openOutside();
    m.overlay.onViewMaps();
    // The count is still one from the first choice: outside the projection no page is opened.
    EXPECT_EQ(m.overlay.urls.size(), 1u);
}

TEST(ChartMenu, TheGlobeViewerGetsTheLookAtFileAsItsOneArgumentOrTheUserHears)
{
    Menu m;
    m.open({0, 0});
    const QPointF at = m.overlay.menuPositionOnGPSPoint();

    // A viewer on the path that writes down its arguments.
    const QString bin = QDir::temp().filePath(QStringLiteral("globe-bin"));
    QDir().mkpath(bin);
    const QString got = QDir(bin).filePath(QStringLiteral("arguments"));
    {
        // Named like the first program in the list of viewers, so that the search along PATH finds
        // this script in its stead. The surrounding block closes the file before it is run; Linux
        // refuses to execute a file that is still open for writing.
        QFile script(QDir(bin).filePath(KMLExport::viewers().front().program));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Writes the number of arguments and then each one on its own line. The result goes to a
        // temporary file that is renamed when complete, so the wait for its existence cannot end
        // on a half-written file.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                         .arg(got)
                         .toUtf8());
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // The script's directory goes first to win over an installed viewer; the old path stays behind
    // it because the script needs mv.
    qputenv("PATH", bin.toUtf8() + ":" + path);
    m.overlay.onViewGoogleEarth();
    // Put back at once, before a failing check can leave the test with the changed path.
    qputenv("PATH", path);
    EXPECT_TRUE(m.overlay.messages.empty());
    // The viewer is a separate process, so its output has to be waited for.
    ASSERT_TRUE(test::spinUntil([&] { return QFileInfo::exists(got); }));
    QFile arguments(got);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    const QString lookAt = NSChartAnnotateView::lookAtPath();
    // The leading 1 is the argument count: the path arrived whole, and nothing was passed beside
    // it.
    EXPECT_EQ(QString::fromUtf8(arguments.readAll()), QStringLiteral("1\n") + lookAt + QStringLiteral("\n"));
    EXPECT_TRUE(lookAt.endsWith(QStringLiteral("/Marlix/lookAt.kml")));

    QFile kml(lookAt);
    ASSERT_TRUE(kml.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(kml.readAll());
    // The file holds single precision, and near 54 that can change the sixth decimal. The expected
    // text therefore takes the same way through float before it is printed.
    EXPECT_TRUE(text.contains(QString::asprintf("<longitude>%f</longitude>", double(float(at.x())))));
    EXPECT_TRUE(text.contains(QString::asprintf("<latitude>%f</latitude>", double(float(at.y())))));
    EXPECT_TRUE(text.contains(QStringLiteral("<range>5000</range>")));

    // Without a viewer the file is still written, and the user is told.
    qputenv("PATH", "/nonexistent");
    m.overlay.onViewGoogleEarth();
    qputenv("PATH", path);
    // The failure may be reported only after the action has returned, so the test keeps spinning
    // until the message arrives.
    ASSERT_TRUE(test::spinUntil([&] { return !m.overlay.messages.empty(); }));
    EXPECT_TRUE(m.overlay.messages.front().startsWith(Bundle::localizedString(QStringLiteral("NSUnableGoogleEarth"))));

    // No viewer, and the desktop's launcher on the path: its exit status decides. 3 is "no
    // program for this type" (xdg-open with no KML handler); 0 is opened, and nobody hears.
    for (const int status : {3, 0}) {
        SCOPED_TRACE(status);
        // Messages from the step before must go, since both the wait and the final count below
        // read this list.
        m.overlay.messages.clear();
        const QString launcherBin = QDir::temp().filePath(QStringLiteral("launcher-bin-%1").arg(status));
        QDir().mkpath(launcherBin);
        const QString ran = QDir(launcherBin).filePath(QStringLiteral("ran"));
        // A marker left by an earlier run would make the wait below succeed before the launcher
        // had run.
        QFile::remove(ran);
        QFile script(QDir(launcherBin).filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Only the shell's own words: the path holds nothing else.
        script.write(QStringLiteral("#!/bin/sh\n: > '%1'\nexit %2\n").arg(ran).arg(status).toUtf8());
        // Closed by hand because the file object lives on to the end of the round: the text must
        // be written out, and the file must not be open for writing when it is executed.
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The launcher's directory alone, so no viewer is found and the choice falls to xdg-open.
        // The script still starts because its interpreter is given by an absolute path.
        qputenv("PATH", launcherBin.toUtf8());
        m.overlay.onViewGoogleEarth();
        qputenv("PATH", path);
        if (status != 0) {
            ASSERT_TRUE(test::spinUntil([&] { return !m.overlay.messages.empty(); }));
            EXPECT_TRUE(m.overlay.messages.front().startsWith(Bundle::localizedString(QStringLiteral("NSUnableGoogleEarth"))));
            // The message has to carry the reason read from exit status 3 and not only the general
            // text that also appears when no program is found.
            EXPECT_TRUE(m.overlay.messages.front().contains(QStringLiteral("no program for KML files")))
                << m.overlay.messages.front().toStdString();
        } else {
            // The launcher ran, and its answer was taken: nothing to say.
            ASSERT_TRUE(test::spinUntil([&] { return QFileInfo::exists(ran) && KMLExport::launchesUnanswered() == 0; }));
            // Looked at only after the wait has seen both the marker and no launch left
            // unanswered. With the marker alone, a message could still be on its way.
            EXPECT_TRUE(m.overlay.messages.empty());
        }
        // Exactly one message on failure, so the user is not told twice.
        ASSERT_EQ(m.overlay.messages.size(), status != 0 ? 1u : 0u);
    }
}

// On the ECDIS Chart 1 set, drawn at 1:50,000 so the hit paths are recorded: the aids under the
// menu point come from the shared objects model as the program's do. The sample names none of its
// aids, so the parent of a light on a buoy is given a name here; the light then gives a waypoint
// named after it, with the light's description. A buoy picked from the menu, with no name
// anywhere, gives a waypoint of a unique name and the buoy's description.
TEST(ChartMenu, OnTheChart1SetAnAidWithoutANameIsNamedAfterItsParent)
{
    // The chart settings are shared with other tests; they are cleared here so that earlier
    // choices cannot change what is drawn, and again at the end.
    test::clearChartSettings();
    RenderChartScene scene;
    QString error;
    ASSERT_TRUE(scene.load(test::dataPath(QStringLiteral("ecdis-chart1/ENC_ROOT/CATALOG.031")), &error))
        << error.toStdString();
    const QRectF visible = scene.setView(NavPoint{-5.07, 15.07}, 50000, QSize(1000, 800));
    scene.render();

    // The plain overlay and not MenuOverlay, because the recorder would answer with its own
    // objects instead of those of the chart.
    NSChartAnnotateView overlay;
    MenuNavigation nav;
    overlay.setS57Controller(&scene.projection());
    overlay.setVisibleRect(visible);
    overlay.setNavigation(&nav);
    // The first aid the menu would pick, and the first child aid of an aid.
    std::shared_ptr<S57Object> picked, child;
    QPointF pickedAt;
    // Walks the view in steps of 3 chart points and stops as soon as both objects are found, so
    // the result depends on the scan order: top to bottom, and left to right within a row.
    for (double y = visible.top(); y < visible.bottom() && !(picked && child); y += 3) {
        for (double x = visible.left(); x < visible.right() && !(picked && child); x += 3) {
            const std::shared_ptr<S57Object> aid = overlay.s57ObjectAtPositionOnChart(QPointF(x, y), true);
            if (!aid)
                continue;
            // The point is remembered along with the object, because the menu is later opened
            // there and has to hit the same aid.
            if (!picked && aid->childObjectCount() > 0) {
                picked = aid;
                pickedAt = QPointF(x, y);
            }
            // Asks of the child what a waypoint needs from its object, an aid's feature and a hit
            // path that is not empty, so that a refusal further down can be put down to the
            // missing description.
            for (const std::shared_ptr<S57Object>& c : aid->childS57Objects())
                if (!child && c->s57Feature() && c->s57Feature()->isNavAid() && c->hitPath() && !c->hitPath()->isEmpty())
                    child = c;
        }
    }
    // If the scan finds nothing the test fails here, instead of passing without having checked an
    // aid.
    ASSERT_TRUE(picked) << "no aid with children in view";
    ASSERT_TRUE(child) << "no child aid in view";

    overlay.menuForEvent(pickedAt);
    ASSERT_EQ(overlay.hitS57Object(), picked.get());
    overlay.onWaypointNew();
    EXPECT_EQ(nav.calls, std::vector<std::string>{"create WP1 [" + picked->s57Feature()->description() + "]"});

    // The naming looks at the child first, so the parent's texts can show through only if the
    // child has neither.
    ASSERT_TRUE(child->name().empty() && child->information().empty());
    const std::shared_ptr<S57Object> parent = child->parent();
    ASSERT_TRUE(parent);
    // The information is tried alone first; once the name is set as well, the name has to win.
    parent->setInformation("Outer fairway");
    ASSERT_NE(overlay.createWaypointWithS57Object(child.get()), nullptr);
    EXPECT_EQ(nav.calls.back(), "create Outer fairway [" + child->s57Feature()->description() + "]");
    parent->setName("No 4");
    overlay.createWaypointWithS57Object(child.get());
    EXPECT_EQ(nav.calls.back(), "create No 4 [" + child->s57Feature()->description() + "]");
    // The objects belong to the shared model, so the texts given here are taken off again for
    // whoever uses it next.
    parent->setName({});
    parent->setInformation({});

    // Its feature without a description makes none.
    const std::string description = child->s57Feature()->description();
    child->s57Feature()->setDescription({});
    EXPECT_EQ(overlay.createWaypointWithS57Object(child.get()), nullptr);
    child->s57Feature()->setDescription(description);
    // One call from the menu and two from the named parent; the refused attempt added none.
    EXPECT_EQ(nav.calls.size(), 3u);
    test::clearChartSettings();
}

// The scroll-to entry: the panel's typed position becomes a marker the chart centres on; Cancel
// moves nothing.
TEST(ChartMenu, ScrollToCentresTheChartOnThePanelsPosition)
{
    // The position format is a setting for the whole process, so it is remembered here and
    // restored at the end. Fixing it makes the text typed into the panel independent of what was
    // set before.
    const uint32_t units = UnitsModel::units()->positionFormatUnits();
    UnitsModel::units()->setPositionFormatUnits(2);
    Menu m;
    test::ChartWindowFixture window;
    window.zoomTo(9);
    // The overlay does not scroll by itself: the chart window as its delegate does the centring,
    // so that window's centre is what the test measures.
    m.overlay.setDelegate(&window.chart);
    ScrollToController panel;
    m.overlay.setScrollToController(&panel);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "scroll to");
        const QPointF before = window.chart.centerPointOnGPS();
        // Has to exist before the action, which opens the panel as a modal dialog and does not
        // return until a button is clicked. Dialogs other than the panel are left alone.
        test::ModalAnswerer answer([&](QWidget* dialog) {
            if (dialog != panel.scrollToPanel())
                return;
            // The formatters produce the text, 0 for latitude and 1 for longitude, so what is
            // typed has the form the current setting asks for.
            panel.latitudeField()->setText(*NSPositionFormatter(0).stringForObjectValue(-33.5));
            panel.longitudeField()->setText(*NSPositionFormatter(1).stringForObjectValue(151.25));
            (cancel ? panel.cancelButton() : panel.scrollToButton())->click();
        });
        m.overlay.onViewScrollTo();
        const QPointF after = window.chart.centerPointOnGPS();
        // Compared with the position before on cancel and with the typed one otherwise. The
        // tolerance allows for the way from position to chart point and back.
        EXPECT_NEAR(after.x(), cancel ? before.x() : 151.25, 1e-3);
        EXPECT_NEAR(after.y(), cancel ? before.y() : -33.5, 1e-3);
    }
    UnitsModel::units()->setPositionFormatUnits(units);
}

// ---------------------------------------------------------------- raster entries

// Two raster charts of 1 x 1 degree overlapping by half a degree each way, the first loaded.
TEST(ChartMenu, RasterEntriesAreCheckedByThePickAndTheLoadedChartAndBoldWhereTheirChartCovers)
{
    const QString dir = QDir::temp().filePath(QStringLiteral("menu-raster"));
    QDir().mkpath(dir);
    kapwriter::Chart southWest = test::cornerChart();
    southWest.name = "SOUTH WEST";
    kapwriter::Chart northEast = test::cornerChart();
    northEast.name = "NORTH EAST";
    // The reference points tie the image to positions and the outline bounds the chart, so both
    // are shifted by the same half degree to keep the chart consistent.
    for (auto& r : northEast.references) {
        r.latitude += 0.5;
        r.longitude += 0.5;
    }
    for (auto& v : northEast.outline) {
        v[0] += 0.5;
        v[1] += 0.5;
    }
    Menu m;
    std::vector<std::shared_ptr<BSBChart>> charts;
    // The extents are built in the projection of the Menu, because the menu point that is tested
    // against them is a chart point of that projection.
    for (const auto& [name, chart] : {std::pair{"sw.kap", &southWest}, std::pair{"ne.kap", &northEast}}) {
        charts.push_back(BSBChart::bsbChart());
        ASSERT_TRUE(charts.back()->loadHeader(test::writeChart(dir, QString::fromLatin1(name), *chart)));
        charts.back()->buildExtentOnChartPath(m.projection);
    }
    BSBChartsModel* model = BSBChartsModel::bsbCharts();
    // Only the south-west chart is loaded. The table below relies on it: the north-east one is
    // merely known to the overlay.
    ASSERT_TRUE(model->loadChart(charts[0]));
    test::ChartWindowFixture window;
    m.overlay.setDelegate(&window.chart);
    // This adds the raster entries to the menu, so the actions are fetched only afterwards.
    m.overlay.setIntersectingBSBCharts(charts);
    const QList<QAction*> actions = m.menu.actions();
    const qsizetype maps = actions.indexOf(m.items["viewMapsMenuItem"]);
    // The maps entry is followed by the in-route one at maps + 1, then by the automatic entry and
    // one entry for each of the two charts, which makes maps + 5 in all. It is checked before the
    // indexing below.
    ASSERT_EQ(actions.size(), maps + 5);
    QAction* automatic = actions[maps + 2];
    QAction* sw = actions[maps + 3];
    QAction* ne = actions[maps + 4];
    const auto at = [&](double longitude, double latitude) {
        return m.overlay.chartPointForPosition(QPointF(longitude, latitude));
    };

    // The south-west chart covers 20 to 21 east and 10 to 11 north, the other one half a degree
    // more each way. So 20.2 / 10.2 is in the first only, 20.7 / 10.7 in both and 21.2 / 11.2 in
    // the second only.
    const struct {
        const char* name;
        bool raster;
        std::shared_ptr<BSBChart> picked;
        QPointF where;  // longitude, latitude
        bool automatic, sw, ne, swBold, neBold;
    } cases[] = {
        {"automatic, in the south-west only", true, nullptr, {20.2, 10.2}, true, false, false, true, false},
        {"automatic, in both", true, nullptr, {20.7, 10.7}, true, false, false, true, true},
        {"the loaded chart picked", true, charts[0], {21.2, 11.2}, false, true, false, false, true},
        // The check follows the loaded chart, whichever was picked.
        {"the other picked", true, charts[1], {21.2, 11.2}, false, true, false, false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // The overlay takes from this item of the chart window whether raster charts are shown, so
        // it is set before the menu opens.
        window.chart.viewRasterChartMenuItem()->setChecked(k.raster);
        m.overlay.setSelectedIntersectingBSBChart(k.picked);
        // Opening the menu is what renews the checks and fonts; picking a chart alone is not
        // relied on for that.
        m.overlay.menuForEvent(at(k.where.x(), k.where.y()));
        EXPECT_EQ(automatic->isChecked(), k.automatic);
        EXPECT_EQ(sw->isChecked(), k.sw);
        EXPECT_EQ(ne->isChecked(), k.ne);
        // Bold says that the chart covers the menu point and is independent of the check: in the
        // last two rows the south-west entry is checked while the north-east one is bold.
        EXPECT_EQ(sw->font().bold(), k.swBold);
        EXPECT_EQ(ne->font().bold(), k.neBold);
        if (k.neBold) {
            EXPECT_EQ(ne->font().pointSize(), 14);
        }
        // The chart's name is stored in capitals and shown in the menu with only the initials
        // capital.
        EXPECT_TRUE(sw->text().startsWith(QStringLiteral("South West"))) << sw->text().toStdString();
    }
    // Without a raster chart shown the entries are left as they were.
    window.chart.viewRasterChartMenuItem()->setChecked(false);
    // With raster charts shown, this pick and place would uncheck the south-west entry, as in the
    // first row. That it keeps its check from the last row shows that the update was skipped.
    m.overlay.setSelectedIntersectingBSBChart(nullptr);
    m.overlay.menuForEvent(at(20.2, 10.2));
    EXPECT_TRUE(sw->isChecked());
    // The charts model is shared by the process, so the chart is unloaded to leave none behind for
    // other tests.
    model->unloadChart(charts[0]);
}

} // namespace
} // namespace marlix::chart_menu_test

#include "ChartMenuTest.moc"
