// The chart window's entries in the main interface's menu bar, where a user looks for them:
// File (open, Save As, print, close), View (follow, light, charts, symbols, Objects ▸ the
// renderer's switches) and the GPS menu's depth alarms, each enabled by the chart window when
// its menu opens.

#include "FoundationFixtures.h"
#include "app/MainInterface.h"
#include "chartwindow/ChartController.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QFileDialog>
#include <QMenu>

#include <gtest/gtest.h>

namespace marlix::test {
namespace {

TEST(ChartMenusInterface, TheChartEntriesAreInTheirMenusAndValidatedByTheChartWindow)
{
    ScopedDataHome home;
    MainInterface ui;
    ui.load();
    ChartController* chart = ui.outlets().chartController;

    const QList<QAction*> file = ui.fileMenu()->actions();
    ASSERT_GE(file.size(), 5);
    EXPECT_EQ(file.mid(0, 4), chart->fileMenuItems());
    EXPECT_TRUE(file[4]->isSeparator());
    for (QAction* a : chart->viewMenuItems())
        EXPECT_TRUE(ui.viewMenu()->actions().contains(a)) << a->objectName().toStdString();
    QMenu* objects = ui.viewMenu()->findChild<QMenu*>(QStringLiteral("viewObjectsMenu"));
    ASSERT_NE(objects, nullptr);
    EXPECT_EQ(objects->actions(), chart->viewObjectsMenuItems());
    EXPECT_EQ(objects->actions().size(), 12);
    for (QAction* a : chart->gpsMenuItems())
        EXPECT_TRUE(ui.gpsMenu()->actions().contains(a));

    // Opening a menu asks the chart window: Save As needs a loaded raster chart (none here),
    // low light is always offered, the instrument depth alarm needs a depth.
    chart->fileSaveAsMenuItem()->setEnabled(true);
    chart->viewLowLightMenuItem()->setEnabled(false);
    chart->gpsDepthAlarmInstrumentsMenuItem()->setEnabled(true);
    chart->viewObjectsMenuItem(QStringLiteral("viewObjectsAllScales"))->setEnabled(false);
    chart->fileOpenChartMenuItem()->setEnabled(false);
    Q_EMIT ui.fileMenu()->aboutToShow();
    Q_EMIT ui.viewMenu()->aboutToShow();
    Q_EMIT ui.gpsMenu()->aboutToShow();
    Q_EMIT objects->aboutToShow();
    EXPECT_FALSE(chart->fileSaveAsMenuItem()->isEnabled());
    EXPECT_TRUE(chart->viewLowLightMenuItem()->isEnabled());
    EXPECT_FALSE(chart->gpsDepthAlarmInstrumentsMenuItem()->isEnabled());
    EXPECT_TRUE(chart->viewObjectsMenuItem(QStringLiteral("viewObjectsAllScales"))->isEnabled());

    // Open Chart opens its panel of chart files, the library empty as it is here.
    EXPECT_TRUE(chart->fileOpenChartMenuItem()->isEnabled());
    FilePanelAnswerer panel([](QFileDialog& shown) {
        EXPECT_EQ(shown.objectName(), QStringLiteral("openChartPanel"));
        return QStringList();
    });
    chart->fileOpenChartMenuItem()->trigger();
    EXPECT_EQ(panel.count(), 1);
}

} // namespace
} // namespace marlix::test
