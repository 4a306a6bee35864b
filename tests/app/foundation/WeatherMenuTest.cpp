// The weather panel is found where a user looks for it: Weather ▸ Open GRIB File…, and the
// chart's overlay draws the GRIB layer and answers the menu's requests.

#include "FoundationFixtures.h"
#include "app/MainInterface.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/GribController.h"
#include "chartwindow/NSChartAnnotateView.h"
#include "chartwindow/NSChartView.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"
#include "weather/GribModel.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace marlix {
namespace {

TEST(WeatherMenu, OpenGribShowsThePanelAndTheLayer)
{
    test::ScopedDataHome home;
    MainInterface ui;
    ui.load();
    GribController* grib = ui.outlets().gribController;
    QMenu* weather = nullptr;
    for (QAction* a : ui.menuBar()->actions())
        if (a->menu() == grib->weatherMenu())
            weather = a->menu();
    ASSERT_NE(weather, nullptr);
    ASSERT_TRUE(weather->actions().contains(grib->weatherOpenGribMenuItem()));
    NSChartView* chart = ui.outlets().chartController->nsChartView();
    ASSERT_NE(chart, nullptr);
    // No address in the preferences: the requests are not offered.
    ui.outlets().chartController->window()->show();
    Q_EMIT weather->aboutToShow();
    EXPECT_TRUE(grib->weatherOpenGribMenuItem()->isEnabled());
    EXPECT_FALSE(grib->weatherRequestGribWindSurfaceMenuItem()->isEnabled());
    EXPECT_FALSE(grib->weatherExportGoogleEarthMenuItem()->isEnabled());

    const QString file = test::dataPath("grib/uv_on_different_levels.grib");
    {
        test::FilePanelAnswerer answer([&](QFileDialog& files) {
            EXPECT_EQ(files.fileMode(), QFileDialog::ExistingFile);
            return QStringList{file};
        });
        grib->weatherOpenGribMenuItem()->trigger();
        EXPECT_EQ(answer.count(), 1);
    }
    EXPECT_TRUE(grib->weatherPanel()->isVisible());
    EXPECT_EQ(grib->weatherForecastPopUpButton()->count(), 2);
    EXPECT_EQ(GribModel::grib()->filename(), file);
    Q_EMIT weather->aboutToShow();
    EXPECT_TRUE(grib->weatherShowGribMenuItem()->isEnabled());
    EXPECT_TRUE(grib->weatherShowGribMenuItem()->isChecked());
    EXPECT_TRUE(grib->weatherExportGoogleEarthMenuItem()->isEnabled());
    // The menu item hides the layer and the panel.
    grib->weatherShowGribMenuItem()->trigger();
    EXPECT_FALSE(grib->showGrib());
    EXPECT_FALSE(grib->weatherPanel()->isVisible());
    ui.outlets().chartController->window()->hide();
    GribModel::grib()->close();
}

} // namespace
} // namespace marlix
