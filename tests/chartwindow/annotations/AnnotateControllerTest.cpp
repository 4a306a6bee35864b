// The annotation switch and the annotation file's life: loaded when the controller is made,
// written at the quit's save step when changed, and the chart window's peers reaching both.

#include "chartwindow/AnnotateController.h"
#include "chartwindow/ChartWindowPeers.h"
#include "core/OldSettings.h"
#include "navdata/AnnotateModel.h"
#include "navdata/ChartMarkerView.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace marlix {
namespace {

// Keeps the argument of each redraw request in order, so a test can check both how many redraws a
// flip caused and which start annotation each one named.
class RedrawView : public ChartMarkerView {
public:
    void setNeedsDisplayForAnnotate(const Annotate* start) override { requests.push_back(start); }
    std::vector<const Annotate*> requests;
};

QString annotateFile()
{
    return Paths::libraryDir() + QLatin1Char('/') + QString::fromLatin1(AnnotateModel::kFile);
}

// The annotation file and the showAnnotation setting outlive a single test, so both are cleared
// before and after each one. Removing a file that does not exist simply returns false, which is
// ignored here.
class AnnotateControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(Paths::preferencesDir());
        QFile::remove(annotateFile());
        OldSettings::removeItem(QStringLiteral("showAnnotation"));
    }
    void TearDown() override
    {
        QFile::remove(annotateFile());
        OldSettings::removeItem(QStringLiteral("showAnnotation"));
    }
};

TEST_F(AnnotateControllerTest, LoadsTheFileWhenMadeAndWritesItBackAtQuitOnlyWhenChanged)
{
    // The names have gaps and exceed the count: three entries load and sequence() is then 4, not
    // 11, so it does not follow the highest name, 10.
    QVariantMap root;
    for (const char* n : {"4", "10", "7"})
        root.insert(QString::fromLatin1(n), QVariantMap{{"name", QString::fromLatin1(n)}, {"latitude", 1.0},
                                                        {"longitude", 2.0}, {"start", true}});
    ASSERT_TRUE(PropertyList::writeFile(annotateFile(), root));

    AnnotateModel model;
    AnnotateController controller(nullptr, &model);
    ASSERT_EQ(model.count(), 3);
    EXPECT_EQ(model.sequence(), 4u);

    // Unchanged: the file is left as it was.
    QFile::remove(annotateFile());
    // With the file deleted first, a write would bring it back, so its absence afterwards shows
    // that an unchanged list is not saved.
    controller.saveSettings();
    EXPECT_FALSE(QFileInfo::exists(annotateFile()));

    // A second controller over the same list does not load it again.
    ASSERT_TRUE(PropertyList::writeFile(annotateFile(), root));
    AnnotateController second(nullptr, &model);
    EXPECT_EQ(model.count(), 3);

    // The preferences' delete-all survives a restart.
    model.removeAll();
    // Emptying the list counts as a change, so an empty map replaces the three stored entries, and
    // the save clears the changed flag.
    controller.saveSettings();
    QVariant back;
    // The read must succeed first, or a missing file would pass for an empty map.
    ASSERT_TRUE(PropertyList::readFile(annotateFile(), back));
    EXPECT_TRUE(back.toMap().isEmpty());
    EXPECT_FALSE(model.changed());
}

TEST_F(AnnotateControllerTest, TheSwitchIsKeptUnderShowAnnotationAndRedrawsWhenFlipped)
{
    AnnotateModel model;
    AnnotateController controller(nullptr, &model);
    RedrawView view;
    controller.setChartView(&view);
    QAction* item = controller.viewAnnotationMenuItem();
    EXPECT_TRUE(item->isCheckable());
    EXPECT_EQ(item->objectName(), QStringLiteral("viewAnnotationMenuItem"));

    controller.loadSettings();  // nothing stored: the item keeps its state
    EXPECT_TRUE(controller.showAnnotation());

    // trigger() makes QAction flip its own check mark before the handler runs, so the handler must
    // not flip it again.
    item->trigger();  // the menu item toggles itself
    EXPECT_FALSE(controller.showAnnotation());
    EXPECT_EQ(view.requests, (std::vector<const Annotate*>{nullptr}));
    // Called directly, no QAction toggle comes first, yet the switch still flips once, from false
    // to true, and adds the second redraw.
    controller.onViewAnnotation();
    EXPECT_TRUE(controller.showAnnotation());
    EXPECT_EQ(view.requests.size(), 2u);

    controller.setShowAnnotation(false);
    controller.saveSettings();
    // The fallback is true, so false can only come from the stored value.
    EXPECT_FALSE(OldSettings::boolItem(QStringLiteral("showAnnotation"), true));
    AnnotateController again(nullptr, &model);
    again.loadSettings();
    EXPECT_FALSE(again.showAnnotation());
    EXPECT_TRUE(again.validateMenuItem(item));
}

TEST_F(AnnotateControllerTest, ChartWindowPeersReachTheSwitchAndDropTheCachedPaths)
{
    ChartWindowPeers peers;
    EXPECT_TRUE(peers.annotationsShown());  // without a switch annotations show
    AnnotateModel model;
    {
        // The inner scope destroys the controller while the peers still exist. They were hiding
        // annotations, so showing them afterwards proves they fell back to the default.
        AnnotateController controller(nullptr, &model);
        peers.setAnnotateController(&controller);
        peers.setShowAnnotation(false);
        EXPECT_FALSE(controller.showAnnotation());
        EXPECT_FALSE(peers.annotationsShown());
    }
    EXPECT_TRUE(peers.annotationsShown());  // the switch is gone

    auto a = Annotate::annotate();
    a->set(QStringLiteral("0"), QPointF(1, 1), QColor(Qt::blue), true);
    // The annotation goes into the shared list, not the local model, because that is where the
    // peers' reset takes effect.
    AnnotateModel::annotate()->add(a);
    a->setPath(1);
    a->setPositionOnChart(QPointF(3, 4));
    peers.resetPositionsOnChart();
    EXPECT_FALSE(a->path().has_value());
    EXPECT_EQ(a->positionOnChart(), QPointF(-10000, -10000));
    // The shared list outlives this test, so the annotation must be taken out again.
    AnnotateModel::annotate()->remove(a.get());
}

} // namespace
} // namespace marlix
