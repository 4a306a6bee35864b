// File ▸ Save As of the chart window over the composition root's peers and the shared raster
// charts model: the loaded NOAA chart 14988_2 saved as TIFF and read back with gdalinfo (its
// size, three 8-bit bands, no compression), a synthetic chart over 10,000 pixels wide saved at
// half size, and the entry refused for charts it cannot write.

#include "app/AppChartWindowPeers.h"
#include "navdata/RouteController.h"
#include "app/PreferencesController.h"
#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsModel.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/controllers/ControllerFixtures.h"
#include "core/Alert.h"
#include "core/OSXUtil.h"
#include "platform/Process.h"
#include "support/TestSupport.h"
#include "tools/kap-writer/KapWriter.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace marlix {
namespace {

// A chart window over the application's peers with one raster chart loaded into the shared
// model (unloaded again at the end), and the raster chart view on.
struct SaveAsWindow {
    AppChartWindowPeers peers{nullptr, nullptr};
    PreferencesController prefs;
    ChartSettingsController palette;
    ChartController chart;
    std::shared_ptr<BSBChart> raster = BSBChart::bsbChart();
    QStringList proposed;

    SaveAsWindow()
    {
        test::wireChartWindow(chart, palette, prefs, &peers);
        chart.viewRasterChartMenuItem()->setChecked(true);
    }
    ~SaveAsWindow() { BSBChartsModel::bsbCharts()->unloadChart(raster); }

    ::testing::AssertionResult load(const QString& path)
    {
        if (!raster->loadHeader(path) || !BSBChartsModel::bsbCharts()->loadChart(raster))
            return ::testing::AssertionFailure() << "cannot load " << path.toStdString();
        return ::testing::AssertionSuccess();
    }
    // Save As answered with `target`; the message the window then shows.
    QString saveAs(const QString& target)
    {
        ChartController::Panels panels;
        panels.save = [this, target](const QString& title, const QString& folder, const QString& name,
                                     const QString& extension) {
            proposed = {title, folder, name, extension};
            return target;
        };
        chart.setPanels(panels);
        chart.onFileSaveAs();
        QString said;
        for (QMessageBox* box : chart.window()->findChildren<QMessageBox*>()) {
            said = box->text();
            box->accept();
        }
        return said;
    }
};

// gdalinfo's JSON of `path`, or an empty object (the test then skips or fails).
QJsonObject gdalinfo(const QString& path)
{
    const ProcessResult run = Process::run(QStringLiteral("gdalinfo"), {QStringLiteral("-json"), path});
    if (test::peerMissing(run, "gdalinfo"))
        return {};
    EXPECT_TRUE(run.ok()) << run.errorOutput.toStdString();
    return QJsonDocument::fromJson(run.output).object();
}

TEST(ChartSaveAs, TheLoadedNoaaChartIsSavedAsAnUncompressedRgbTiff)
{
    QString kap = test::sharedDataPath(QStringLiteral("kap/noaa-maproom/14988_2.KAP"));
    if (kap.isEmpty() || !QFile::exists(kap))
        kap = test::dataPath(QStringLiteral("kap/14988_2.KAP"));
    SaveAsWindow w;
    ASSERT_TRUE(w.load(kap));
    ASSERT_TRUE(w.chart.validateMenuItem(w.chart.fileSaveAsMenuItem()));

    QTemporaryDir dir;
    // A name typed without the required extension gets it.
    const QString said = w.saveAs(dir.filePath(QStringLiteral("basswood")));
    EXPECT_EQ(said, Alert::localizedStringWithKey(QStringLiteral("NSExportComplete")));
    EXPECT_EQ(w.proposed, (QStringList{Alert::localizedStringWithKey(QStringLiteral("NSSaveTiff")),
                                       OSXUtil::documentsFolder(),
                                       QStringLiteral("14988_2"), QStringLiteral("tif")}));
    const QString tiff = dir.filePath(QStringLiteral("basswood.tif"));
    ASSERT_TRUE(QFile::exists(tiff));
    // The next panel opens where this one saved.
    EXPECT_EQ(w.chart.lastSaveFolder(), dir.path());

    const QJsonObject info = gdalinfo(tiff);
    if (info.isEmpty())
        GTEST_SKIP() << "gdalinfo missing";
    EXPECT_EQ(info.value("driverShortName").toString(), "GTiff");
    EXPECT_EQ(info.value("size").toArray(), (QJsonArray{637, 665}));
    const QJsonArray bands = info.value("bands").toArray();
    ASSERT_EQ(bands.size(), 3);
    for (const QJsonValue& band : bands)
        EXPECT_EQ(band.toObject().value("type").toString(), "Byte");
    const QJsonObject structure = info.value("metadata").toObject().value("IMAGE_STRUCTURE").toObject();
    EXPECT_FALSE(structure.contains("COMPRESSION")) << QJsonDocument(structure).toJson().toStdString();

    // A folder that cannot be written: said as a failure, nothing left behind.
    const QString failed = w.saveAs(dir.filePath(QStringLiteral("no/such/folder/out.tif")));
    EXPECT_EQ(failed, Alert::localizedStringWithKey(QStringLiteral("NSFailSaveFile")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("no/such/folder/out.tif"))));
}

TEST(ChartSaveAs, AChartWiderThanTenThousandPixelsIsSavedReduced)
{
    QTemporaryDir dir;
    kapwriter::Chart c;
    c.width = 12050;
    c.height = 30;
    const double r = c.width - 1, b = c.height - 1;
    c.references = {{0, 0, 11, 20}, {r, 0, 11, 21}, {r, b, 10, 21}, {0, b, 10, 20}};
    c.outline = {{11, 20}, {11, 21}, {10, 21}, {10, 20}};
    const QString kap = dir.filePath(QStringLiteral("WIDE.KAP"));
    kapwriter::writeFile(kap.toStdString(), kapwriter::fileBytes(c));

    SaveAsWindow w;
    ASSERT_TRUE(w.load(kap));
    const QString tiff = dir.filePath(QStringLiteral("wide.tif"));
    EXPECT_EQ(w.saveAs(tiff), Alert::localizedStringWithKey(QStringLiteral("NSExportComplete")));
    const QJsonObject info = gdalinfo(tiff);
    if (info.isEmpty())
        GTEST_SKIP() << "gdalinfo missing";
    // Every second pixel of every second row: both sides at most 10,000.
    EXPECT_EQ(info.value("size").toArray(), (QJsonArray{6025, 15}));
    EXPECT_EQ(info.value("bands").toArray().size(), 3);
}

TEST(ChartSaveAs, RefusedForAVersionFourChartOrAnotherExtension)
{
    QTemporaryDir dir;
    SaveAsWindow w;
    // No chart loaded: no entry and no panel.
    EXPECT_FALSE(w.chart.validateMenuItem(w.chart.fileSaveAsMenuItem()));
    EXPECT_EQ(w.saveAs(dir.filePath(QStringLiteral("none.tif"))), QString());
    EXPECT_TRUE(w.proposed.isEmpty());

    struct Case {
        const char* version;
        const char* name;
        bool offered;
    };
    for (const Case& k : {Case{"3.0", "A.KAP", true}, Case{"2.0", "b.kap", true}, Case{"4.0", "C.KAP", false},
                          Case{"3.0", "D.CAP", false}}) {
        SCOPED_TRACE(k.name);
        kapwriter::Chart c;
        c.version = k.version;
        const double r = c.width - 1, b = c.height - 1;
        c.references = {{0, 0, 11, 20}, {r, 0, 11, 21}, {r, b, 10, 21}, {0, b, 10, 20}};
        c.outline = {{11, 20}, {11, 21}, {10, 21}, {10, 20}};
        const QString path = dir.filePath(QString::fromLatin1(k.name));
        kapwriter::writeFile(path.toStdString(), kapwriter::fileBytes(c));
        SaveAsWindow chart;
        ASSERT_TRUE(chart.load(path));
        EXPECT_EQ(chart.chart.validateMenuItem(chart.chart.fileSaveAsMenuItem()), k.offered);
    }
}

} // namespace
} // namespace marlix
