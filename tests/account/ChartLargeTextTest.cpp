// The chart window's large-text switch reaches the second engine's settings document through
// the composition root's peers: inside a store transaction once the store is open.

#include "AccountStore.h"

#include "app/AppChartWindowPeers.h"
#include "navdata/RouteController.h"
#include "chartwindow/ChartController.h"
#include "store/persist/Settings.h"

#include <QAction>

#include <gtest/gtest.h>

namespace marlix::test {
namespace {

using ChartLargeText = AccountTest;

TEST_F(ChartLargeText, TheSwitchIsStoredInTheSettingsDocument)
{
    AppChartWindowPeers peers(nullptr, nullptr);
    ChartController chart;
    chart.setPeers(&peers);
    chart.awakeFromNib();
    testing::internal::CaptureStdout();
    const int transactions = persist->transactions;
    chart.viewObjectsLargeTextMenuItem()->trigger();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(chart.viewObjectsLargeTextMenuItem()->isChecked());
    const std::shared_ptr<Settings> settings = Derovoz::settings();
    ASSERT_TRUE(settings);
    EXPECT_TRUE(settings->largeText());
    EXPECT_GT(persist->transactions, transactions);
    // Stored: a new run over the same store reads it back.
    Derovoz::resetForTests();
    basket->clearCache();
    ASSERT_TRUE(Derovoz::settings());
    EXPECT_TRUE(Derovoz::settings()->largeText());

    chart.viewObjectsLargeTextMenuItem()->trigger();
    EXPECT_FALSE(Derovoz::settings()->largeText());
}

} // namespace
} // namespace marlix::test
