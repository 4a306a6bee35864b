// The chart's context menu as the main interface builds it: its entries handed to the chart
// container by key (the maps entry the last fixed one, the new-waypoint-in-route entry in the menu
// but not handed over), a right click on the chart opening it, and its scroll-to entry opening the
// scroll-to panel.

#include "FoundationFixtures.h"
#include "app/MainInterface.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/NSChartAnnotateView.h"
#include "chartwindow/NSChartView.h"
#include "core/NoPosition.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

TEST(ChartContextMenu, TheMainInterfaceHandsTheEntriesToTheChartByKeyWithTheMapsEntryLast)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    NSChartView* view = ui.outlets().chartController->nsChartView();
    ASSERT_NE(view, nullptr);
    QMenu* menu = view->outlets().contextMenu;
    ASSERT_NE(menu, nullptr);
    NSChartAnnotateView* overlay = view->chartAnnotateView();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->contextMenu(), menu);

    QStringList keys;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            keys << a->objectName();
    for (const char* key : {"routeNewMenuItem", "waypointNewMenuItem", "waypointNewInRouteMenuItem", "waypointGotoMenuItem",
                            "waypointEditMenuItem", "waypointDeleteMenuItem", "waypointHideMenuItem",
                            "waypointAddRouteMenuItem", "viewZoomInMenuItem", "viewZoomOutMenuItem", "viewOndrelMenuItem",
                            "viewGoogleEarthMenuItem", "viewMapsMenuItem", "viewScrollToMenuItem"})
        EXPECT_TRUE(keys.contains(QLatin1String(key))) << key;
    EXPECT_EQ(keys.size(), 14);
    // The raster entries go after the maps entry.
    EXPECT_EQ(menu->actions().last(), overlay->viewMapsMenuItem());
    EXPECT_EQ(overlay->viewMapsMenuItem()->objectName(), QStringLiteral("viewMapsMenuItem"));
    // The in-route entry is not the overlay's: always enabled, like any entry it does not hold.
    QAction* inRoute = menu->findChild<QAction*>(QStringLiteral("waypointNewInRouteMenuItem"));
    ASSERT_NE(inRoute, nullptr);
    EXPECT_TRUE(overlay->validateMenuItem(inRoute));

    // A right click on the chart opens the menu at a position.
    const QPoint centre = view->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, centre, view->mapToGlobal(centre));
    QApplication::sendEvent(view, &event);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(isKnown(overlay->menuPositionOnGPSPoint()));
    menu->hide();

    // Its scroll-to entry opens the scroll-to panel; Cancel leaves the chart where it was.
    QAction* scrollTo = menu->findChild<QAction*>(QStringLiteral("viewScrollToMenuItem"));
    ASSERT_NE(scrollTo, nullptr);
    const ScrollToCancelled cancelled = cancelScrollTo(scrollTo, *ui.outlets().chartController);
    EXPECT_EQ(cancelled.opened, 1);
    EXPECT_EQ(cancelled.after, cancelled.whileOpen);
}

TEST(ChartContextMenu, AContainerWithoutAnOverlayEnablesNothingAndDoesNothing)
{
    NSChartView view;
    QAction entry(QStringLiteral("New Waypoint"));
    EXPECT_FALSE(view.validateMenuItem(&entry));
    view.onWaypointNew();
    view.onWaypointGoto();
    view.onViewMaps();
}
