// The annotation list: segments, their removal, the redraw requests, and the file's renaming
// on load.

#include "navdata/AnnotateModel.h"

#include "navdata/ChartMarkerView.h"
#include "platform/Process.h"
#include "platform/PropertyList.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace marlix::annotate_model_test {
namespace {

// Records each redraw request in arrival order, so a missing, extra or misplaced one makes a
// comparison fail. An entry is the start point of the segment to redraw, or null for everything.
// The pointers are compared by address and not followed.
class RedrawView : public ChartMarkerView {
public:
    void setNeedsDisplayForAnnotate(const Annotate* start) override { requests.push_back(start); }
    std::vector<const Annotate*> requests;
};

// Points named by sequence; `starts` marks which ones start a segment.
std::vector<std::shared_ptr<Annotate>> draw(AnnotateModel& model, const std::vector<bool>& starts)
{
    // The returned vector shares ownership of the points, so a test can still pass p[i].get() to
    // the model after the model has dropped that point.
    std::vector<std::shared_ptr<Annotate>> points;
    for (bool start : starts) {
        auto a = Annotate::annotate();
        // The name is taken from the sequence before add() raises it, so a fresh model gives "0",
        // "1", "2" and a point's name equals its index in the returned vector.
        a->set(QString::number(model.sequence()), QPointF(10, 50), QColor(Qt::red), start);
        points.push_back(a);
        model.add(a);
    }
    return points;
}

QStringList names(const AnnotateModel& model)
{
    QStringList out;
    for (const auto& m : model.chartMarkerArray())
        out << m->name();
    return out;
}

TEST(AnnotateModelTest, AddingCountsTheSequenceAndRedrawsTheSegment)
{
    AnnotateModel model;
    RedrawView view;
    model.setView(&view);
    const auto p = draw(model, {true, false, false});
    EXPECT_EQ(model.sequence(), 3u);
    EXPECT_TRUE(model.changed());
    // Points 1 and 2 belong to the segment that p[0] starts, so adding them asks for p[0] again
    // and not for the added point.
    EXPECT_EQ(view.requests, (std::vector<const Annotate*>{p[0].get(), p[0].get(), p[0].get()}));
    EXPECT_EQ(names(model), (QStringList{"0", "1", "2"}));
    EXPECT_FALSE(model.add(nullptr));
}

TEST(AnnotateModelTest, RemovingAPointRemovesItsWholeSegment)
{
    // `removed` is an index into the drawn points and `left` holds names. On a fresh model the two
    // agree, so `left` also reads as the indices that survive.
    struct Case {
        const char* what;
        std::vector<bool> starts;
        int removed;
        QStringList left;
    };
    // A segment runs from its start up to the next start. In the first case point 2 belongs to the
    // start at 0 and the next start is 5, so 0 to 4 go and 5 and 6 stay. In the last case point 1
    // has no start at or before it, so nothing is removed.
    const std::vector<Case> cases = {
        {"third of five", {true, false, false, false, false, true, false}, 2, {"5", "6"}},
        {"the start point", {true, false, true, false}, 2, {"0", "1"}},
        {"the last segment", {true, false, true, false}, 3, {"0", "1"}},
        {"a lone start", {true, true, true}, 1, {"0", "2"}},
        {"before any start", {false, false, true, false}, 1, {"0", "1", "2", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnnotateModel model;
        const auto p = draw(model, c.starts);
        RedrawView view;
        model.setView(&view);
        model.remove(p[static_cast<std::size_t>(c.removed)].get());
        EXPECT_EQ(names(model), c.left);
        EXPECT_TRUE(model.changed());
    }

    AnnotateModel model;
    const auto p = draw(model, {true, false});
    // A point that was never added, and null, must both leave the list as it is.
    auto stranger = Annotate::annotate();
    model.remove(stranger.get());
    model.remove(nullptr);
    EXPECT_EQ(model.count(), 2);
}

TEST(AnnotateModelTest, NeighboursAndStartPoints)
{
    AnnotateModel model;
    // Point 0 lies before any start, 1 and 2 form a segment, and 3 is a segment of its own. That
    // gives each lookup below both a hit and a miss.
    const auto p = draw(model, {false, true, false, true});
    auto stranger = Annotate::annotate();
    EXPECT_EQ(model.startAnnotate(p[1].get()), p[1]);  // a start point is its own start
    EXPECT_EQ(model.startAnnotate(p[2].get()), p[1]);
    EXPECT_EQ(model.startAnnotate(p[0].get()), nullptr);
    EXPECT_EQ(model.startAnnotate(stranger.get()), nullptr);
    EXPECT_EQ(model.nextAnnotate(p[2].get()), p[3]);
    EXPECT_EQ(model.nextAnnotate(p[3].get()), nullptr);
    EXPECT_EQ(model.previousAnnotate(p[0].get()), nullptr);
    EXPECT_EQ(model.previousAnnotate(p[1].get()), p[0]);
    EXPECT_EQ(model.nextAnnotate(stranger.get()), nullptr);
    EXPECT_EQ(model.previousAnnotate(stranger.get()), nullptr);
    EXPECT_EQ(model.lastAnnotate(), p[3]);
    EXPECT_EQ(model.annotate(4), nullptr);

    // A point with no start before it asks for no redraw; null asks for all.
    RedrawView view;
    model.setNeedsDisplay(&view, p[0].get());
    model.setNeedsDisplay(&view, nullptr);
    // p[2] does have a start, p[1], but with no view to tell, the call must simply return.
    model.setNeedsDisplay(nullptr, p[2].get());
    EXPECT_EQ(view.requests, (std::vector<const Annotate*>{nullptr}));

    // The path holds values of different types, here an integer and a string, and resetPath() has
    // to clear both.
    p[1]->setPath(42);
    p[3]->setPath(QStringLiteral("path"));
    p[1]->setPositionOnChart(QPointF(1, 2));
    model.resetPath();
    model.resetPositionOnChart();
    EXPECT_FALSE(p[1]->path().has_value());
    EXPECT_FALSE(p[3]->path().has_value());
    // The same value that a new ChartMarker reports while it has no chart point.
    EXPECT_EQ(p[1]->positionOnChart(), QPointF(-10000, -10000));
}

TEST(AnnotateModelTest, RemoveAllMarksEvenAnEmptyListChangedAndRedrawsEverything)
{
    AnnotateModel model;
    RedrawView view;
    model.setView(&view);
    model.removeAll();
    EXPECT_TRUE(model.changed());
    EXPECT_EQ(view.requests, (std::vector<const Annotate*>{nullptr}));
}

class AnnotateFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(AnnotateFileTest, LoadingSortsByNumberRenamesAndSetsTheSequence)
{
    QVariantMap root;
    // As text the keys sort "10", "4", "7", as numbers 4, 7, 10, so only a numeric sort passes.
    // The longitude repeats the number and still tells the points apart once they are renamed "0",
    // "1", "2".
    for (const char* n : {"4", "10", "7"}) {
        root.insert(QString::fromLatin1(n), QVariantMap{{"name", QString::fromLatin1(n)},
                                                        {"latitude", 1.0},
                                                        {"longitude", QString::fromLatin1(n).toDouble()},
                                                        {"red", 1.0},
                                                        {"start", QString::fromLatin1(n) == "4"}});
    }
    const QString file = path(QStringLiteral("a.plist"));
    ASSERT_TRUE(PropertyList::writeFile(file, root));
    AnnotateModel model;
    ASSERT_TRUE(model.load(file));
    EXPECT_EQ(names(model), (QStringList{"0", "1", "2"}));
    EXPECT_EQ(model.annotate(0)->longitude(), 4.0f);
    EXPECT_EQ(model.annotate(1)->longitude(), 7.0f);
    EXPECT_EQ(model.annotate(2)->longitude(), 10.0f);
    // Three loaded points leave the sequence at 4, not 3, so a point named from it next would be
    // "4".
    EXPECT_EQ(model.sequence(), 4u);
    EXPECT_FALSE(model.changed());
    EXPECT_TRUE(model.annotate(0)->startSegment());
    EXPECT_FALSE(model.annotate(1)->startSegment());
    // Missing colour components read 0 and the colour is opaque.
    EXPECT_EQ(model.annotate(0)->color(), QColor::fromRgbF(1, 0, 0));
}

TEST_F(AnnotateFileTest, RoundTripKeepsColourAndStartsAndPythonSeesTheTypes)
{
    AnnotateModel model;
    auto a = Annotate::annotate();
    a->set(QStringLiteral("0"), QPointF(11.25, 58.5), QColor::fromRgbF(0.25f, 0.5f, 1.0f), true);
    auto b = Annotate::annotate();
    b->set(QStringLiteral("1"), QPointF(11.5, 58.75), QColor::fromRgbF(0.25f, 0.5f, 1.0f), false);
    model.add(a);
    model.add(b);
    const QString file = path(QStringLiteral("MarlixAnnotate.plist"));
    ASSERT_TRUE(model.save(file));

    // Python checks the exact set of keys and the stored types: a start flag written as an
    // integer, or a colour written as text, would fail. The colour tolerance is needed because
    // QColor keeps 16 bits per component, so 0.25 becomes 16384/65535, about 0.250004.
    const char* script = R"(
import plistlib, sys
root = plistlib.load(open(sys.argv[1], 'rb'))
e = root['0']
assert sorted(e) == ['blue', 'green', 'latitude', 'longitude', 'name', 'red', 'start'], sorted(e)
assert type(e['start']) is bool and e['start'] is True and root['1']['start'] is False
for k in ('red', 'green', 'blue', 'latitude', 'longitude'):
    assert type(e[k]) is float, k
assert all(abs(a - b) < 1e-4 for a, b in zip((e['red'], e['green'], e['blue']), (0.25, 0.5, 1.0)))
assert e['name'] == '0' and e['latitude'] == 58.5
print('ok')
)";
    const ProcessResult r = Process::run(test::python3(), {QStringLiteral("-c"), QString::fromLatin1(script), file}, {});
    // A missing Python fails the test only in CI. Elsewhere the check is passed over and the
    // reload below still runs.
    if (!r.started) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            ADD_FAILURE() << "python3 missing";
    } else {
        EXPECT_TRUE(r.ok()) << r.errorOutput.toStdString();
    }

    AnnotateModel again;
    ASSERT_TRUE(again.load(file));
    ASSERT_EQ(again.count(), 2);
    EXPECT_EQ(again.annotate(0)->color(), a->color());
    EXPECT_TRUE(again.annotate(0)->startSegment());
    EXPECT_FALSE(again.annotate(1)->startSegment());
    // Both coordinates are multiples of 0.25, which a float holds exactly, so they can be compared
    // without a tolerance.
    EXPECT_EQ(again.annotate(1)->positionOnGPS(), QPointF(11.5, 58.75));
}

TEST_F(AnnotateFileTest, AFailedLoadKeepsTheSequencePastTheNamesInUse)
{
    AnnotateModel model;
    const auto p = draw(model, {true, false, false, true, false});  // names 0 ... 4
    // Point 0 starts the segment 0 to 2, so the whole of it goes.
    model.remove(p[0].get());                                         // 3, 4 left
    EXPECT_FALSE(model.load(path(QStringLiteral("missing.plist"))));
    // Two points are left, named "3" and "4". A sequence restarted from the count would hand out
    // "2" and then "3", a name already in use.
    EXPECT_EQ(model.sequence(), 5u);
}

} // namespace
} // namespace marlix::annotate_model_test
