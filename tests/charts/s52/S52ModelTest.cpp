// The presentation library model: the whole IHO library, look-up table choice, the drawing
// paths built from vector descriptions (hand-written symbols in tests/data/s52/symbols.dai),
// and the item colour cache.

#include "charts/s52/OldS52Color.h"
#include "charts/s52/S52Model.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace marlix {
namespace {

struct Segment {
    QPointF from, to;
};

// The straight lines a path draws, in order.
std::vector<Segment> segments(const QPainterPath& path)
{
    std::vector<Segment> out;
    QPointF at;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isLineTo())
            out.push_back({at, QPointF(e.x, e.y)});
        at = QPointF(e.x, e.y);
    }
    return out;
}

// A file point (column, row) of an item with pivot (cl, rw) in drawing units.
QPointF drawn(double x, double y, int cl = 0, int rw = 0)
{
    const double k = double(0.028f);
    return QPointF((x - cl) * k, (rw - y) * k);
}

void expectSegments(const QPainterPath& path, const std::vector<Segment>& expected, const char* what)
{
    const std::vector<Segment> actual = segments(path);
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(actual[i].from.x(), expected[i].from.x(), 1e-4) << what << " segment " << i;
        EXPECT_NEAR(actual[i].from.y(), expected[i].from.y(), 1e-4) << what << " segment " << i;
        EXPECT_NEAR(actual[i].to.x(), expected[i].to.x(), 1e-4) << what << " segment " << i;
        EXPECT_NEAR(actual[i].to.y(), expected[i].to.y(), 1e-4) << what << " segment " << i;
    }
}

OldS52Color& shippedConverter()
{
    static OldS52Color converter(test::sourcePath("resources/CIE2RGB.ini"));
    return converter;
}

std::unique_ptr<S52Model> fixtureModel(const char* name)
{
    auto model = std::make_unique<S52Model>();
    EXPECT_TRUE(model->loadPresentationLibrary(test::dataPath(QString("s52/") + name), shippedConverter()));
    return model;
}

size_t entries(const S52Model::LuptTable& table)
{
    size_t n = 0;
    for (const auto& [acronym, list] : table)
        n += list.size();
    return n;
}

class S52LibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        library_ = new S52Model;
        ASSERT_TRUE(library_->loadPresentationLibrary(test::sourcePath("resources/PresLib_e4.0.0.dai"),
                                                      shippedConverter()));
    }
    static void TearDownTestSuite()
    {
        delete library_;
        library_ = nullptr;
    }
    static S52Model* library_;
};

S52Model* S52LibraryTest::library_ = nullptr;

TEST_F(S52LibraryTest, WholeIhoLibraryLoads)
{
    const S52Model& m = *library_;
    EXPECT_EQ(m.messageCount(), 0u) << (m.messages().empty() ? "" : m.messages().front());

    ASSERT_EQ(m.cols().size(), 3);
    for (const char* name : {"DAY", "DUSK", "NIGHT"}) {
        ASSERT_TRUE(m.cols().contains(name)) << name;
        EXPECT_EQ(m.cols()[name]->ccie().size(), 67) << name;
        EXPECT_EQ(m.cols()[name]->ctus(), name);
    }

    EXPECT_EQ(entries(m.lupt(S52Lupt::Table::lines)), 163u);
    EXPECT_EQ(entries(m.lupt(S52Lupt::Table::paperChart)), 322u);
    EXPECT_EQ(entries(m.lupt(S52Lupt::Table::plainBoundaries)), 230u);
    EXPECT_EQ(entries(m.lupt(S52Lupt::Table::simplified)), 332u);
    EXPECT_EQ(entries(m.lupt(S52Lupt::Table::symbolizedBoundaries)), 229u);
    EXPECT_EQ(m.lnst().size(), 55);
    EXPECT_EQ(m.patt().size(), 25);
    EXPECT_EQ(m.symb().size(), 532);

    // An entry as the file gives it: ACHARE, area, plain boundaries, record 7.
    const auto& anchorage = m.luptForAreas().at("ACHARE");
    ASSERT_GE(anchorage.size(), 2u);
    EXPECT_EQ(anchorage[1]->rcid(), 7);
    EXPECT_EQ(anchorage[1]->attc(), std::vector<std::string>{"CATACH8"});
    EXPECT_EQ(anchorage[1]->inst().front(), "SY(ACHARE02)");
    EXPECT_EQ(anchorage[1]->disc(), "STANDARD");

    // Colours through the shipped sRGB description.
    const auto colour = [&](const char* table, const char* token) {
        return m.cols()[table]->ccie()[token]->color();
    };
    EXPECT_EQ(colour("DAY", "CHBLK"), QColor(0, 0, 0));
    const QColor white = colour("DAY", "CHWHT");
    EXPECT_NEAR(white.red(), 222, 1);
    EXPECT_EQ(white.green(), 255);
    EXPECT_EQ(white.blue(), 255);
    const QColor land = colour("DAY", "LANDA");
    EXPECT_NEAR(land.red(), 211, 1);
    EXPECT_NEAR(land.green(), 210, 1);
    EXPECT_NEAR(land.blue(), 158, 1);
    EXPECT_LT(colour("NIGHT", "CHWHT").green(), colour("DUSK", "CHWHT").green());
}

TEST_F(S52LibraryTest, SymbolPathsFollowTheirVectorDescription)
{
    S52Model& m = *library_;
    m.buildSymbolPaths(m.cols()["DAY"]->ccie());
    const auto symbol = m.symb().value("ACHARE02");
    ASSERT_TRUE(symbol);
    // SYMD ACHARE02: pivot (1267, 1052), box 402 × 503 at (1061, 789); colour A = CHMGD.
    EXPECT_EQ(symbol->rect(), QRectF(1061, -(789 + 503), 402, 503));
    const QColor magenta = m.cols()["DAY"]->ccie()["CHMGD"]->color();
    const QVector<S52Path> paths = symbol->s52Path();
    ASSERT_EQ(paths.size(), 3);
    const auto d = [](double x, double y) { return drawn(x, y, 1267, 1052); };
    expectSegments(paths[0].path, {{d(1264, 789), d(1264, 1291)}}, "SPA;SW1;PU1264,789;PD1264,1291");
    expectSegments(paths[1].path, {{d(1108, 938), d(1412, 938)}}, "SPA;SW1;PU1108,938;PD1412,938");
    expectSegments(paths[2].path,
                   {{d(1061, 1188), d(1167, 1292)}, {d(1167, 1292), d(1365, 1292)}, {d(1365, 1292), d(1463, 1191)}},
                   "PU1061,1188;PD1167,1292;PD1365,1292;PD1463,1191");
    for (const S52Path& p : paths) {
        EXPECT_FALSE(p.fill);
        EXPECT_EQ(p.lineWidth, 1.0f);
        EXPECT_EQ(p.color, magenta);
    }

    // Rebuilding for NIGHT recolours the shared paths.
    m.buildSymbolPaths(m.cols()["NIGHT"]->ccie());
    EXPECT_EQ(symbol->s52Path().front().color, m.cols()["NIGHT"]->ccie()["CHMGD"]->color());
    EXPECT_TRUE(m.patt().value("DIAMOND1")->s52Path().isEmpty());
    EXPECT_FALSE(m.lnst().value("ACHARE51")->s52Path().isEmpty());
}

TEST(S52Model, DrawingPathsOfHandWrittenSymbols)
{
    const auto model = fixtureModel("symbols.dai");
    ASSERT_EQ(model->messageCount(), 0u);
    const S52Ccie::Dictionary& day = model->cols()["DAY"]->ccie();
    model->buildSymbolPaths(day);
    const QColor black = day["CHBLK"]->color();
    const QColor red = day["CHRED"]->color();
    const auto paths = [&](const char* name) { return model->symb().value(name)->s52Path(); };

    // A pen selection, a pen-up and a pen-down without coordinates: one short diagonal, a dot
    // one drawing unit right and down, drawn with the starting pen width of 2.
    const auto dot = paths("DOTSYM01");
    ASSERT_EQ(dot.size(), 1);
    expectSegments(dot[0].path, {{QPointF(0, 0), QPointF(1, -1)}}, "dot");
    EXPECT_EQ(dot[0].lineWidth, 2.0f);
    EXPECT_EQ(dot[0].color, black);

    // Widths are limited to 2.
    const auto widths = paths("WIDTHS01");
    ASSERT_EQ(widths.size(), 2);
    EXPECT_EQ(widths[0].lineWidth, 2.0f);
    EXPECT_EQ(widths[1].lineWidth, 1.0f);

    // Pen letters: X is not a colour reference (nothing changes); Z's token is not in the table
    // (colour kept, no new piece); B switches to black.
    const auto colours = paths("COLOUR01");
    ASSERT_EQ(colours.size(), 2);
    EXPECT_EQ(colours[0].color, red);
    expectSegments(colours[0].path,
                   {{drawn(0, 0), drawn(10, 0)}, {drawn(10, 0), drawn(20, 0)}, {drawn(20, 0), drawn(30, 0)}},
                   "red piece");
    EXPECT_EQ(colours[1].color, black);
    expectSegments(colours[1].path, {{drawn(30, 0), drawn(40, 0)}}, "black piece");

    // A filled polygon; its lines do not move the main pen, so the last line starts at 0,0.
    const auto polygon = paths("POLYGN01");
    ASSERT_EQ(polygon.size(), 2);
    EXPECT_TRUE(polygon[0].fill);
    EXPECT_EQ(polygon[0].path.fillRule(), Qt::WindingFill);
    EXPECT_EQ(segments(polygon[0].path).size(), 4u);
    EXPECT_EQ(polygon[0].path.boundingRect(), QRectF(drawn(0, 100), drawn(100, 0)).normalized());
    EXPECT_FALSE(polygon[1].fill);
    expectSegments(polygon[1].path, {{drawn(0, 0), drawn(50, 50)}}, "after the polygon");

    // A polygon never filled or outlined is dropped.
    const auto dropped = paths("DROPPD01");
    ASSERT_EQ(dropped.size(), 1);
    expectSegments(dropped[0].path, {{drawn(0, 0), drawn(10, 10)}}, "main path only");

    // Transparency 2, 0, 3 after a pen selection; the first ST has no colour to work on.
    const auto transparent = paths("TRANSP01");
    ASSERT_EQ(transparent.size(), 3);
    EXPECT_NEAR(transparent[0].color.alphaF(), 0.5, 0.01);
    EXPECT_EQ(transparent[1].color, red);
    EXPECT_NEAR(transparent[2].color.alphaF(), 0.25, 0.01);
    EXPECT_EQ(transparent[2].color.rgb(), red.rgb());

    // The pivot lands on the origin; the box turns its rows upwards.
    const auto pivotSymbol = model->symb().value("PIVOT001");
    EXPECT_EQ(pivotSymbol->rect(), QRectF(990, -880, 600, 400));
    EXPECT_EQ(pivotSymbol->pivotTransform().map(QPointF(0, 0)), QPointF(-28.0, 14.0));
    EXPECT_NEAR(pivotSymbol->scaleTransform().m11(), 0.028, 1e-7);
    const auto pivoted = pivotSymbol->s52Path();
    ASSERT_EQ(pivoted.size(), 1);
    expectSegments(pivoted[0].path, {{QPointF(0, 0), drawn(1500, 800, 1000, 500)}}, "pivot");

    EXPECT_TRUE(paths("NOVECT01").isEmpty());
    EXPECT_EQ(model->lnst().value("LINEST01")->s52Path().size(), 1);
    EXPECT_TRUE(model->patt().value("PATTRN01")->s52Path().isEmpty());
}

TEST(S52Model, CircleIsAnArcOf359DegreesWithoutASpoke)
{
    const auto model = fixtureModel("symbols.dai");
    model->buildSymbolPaths(model->cols()["DAY"]->ccie());
    const auto circle = model->symb().value("CIRCLE01")->s52Path();
    ASSERT_EQ(circle.size(), 1);
    const QPainterPath& path = circle[0].path;
    // "PU500,500;CI100;PD600,500": the arc starts on its own at 0°, runs counter-clockwise
    // (y up) to 359°, the pen goes back to the centre, and the pen-down draws a radius.
    ASSERT_GT(path.elementCount(), 3);
    const QPainterPath::Element start = path.elementAt(0);
    EXPECT_TRUE(start.isMoveTo());
    EXPECT_NEAR(start.x, drawn(600, 500).x(), 1e-4);
    EXPECT_NEAR(start.y, drawn(600, 500).y(), 1e-4);
    int centreMove = -1;
    for (int i = 1; i < path.elementCount(); ++i) {
        if (path.elementAt(i).isMoveTo()) {
            centreMove = i;
            break;
        }
    }
    ASSERT_GT(centreMove, 1);
    const QPainterPath::Element end = path.elementAt(centreMove - 1);
    const double k = double(0.028f);
    const double a = 359.0 * M_PI / 180.0;
    EXPECT_NEAR(end.x, (500 + 100 * std::cos(a)) * k, 1e-3);
    EXPECT_NEAR(end.y, (-500 + 100 * std::sin(a)) * k, 1e-3); // just below the start: a gap
    EXPECT_GT(std::hypot(end.x - start.x, end.y - start.y), 0.04);
    EXPECT_NEAR(path.elementAt(centreMove).x, drawn(500, 500).x(), 1e-4);
    EXPECT_NEAR(path.elementAt(centreMove).y, drawn(500, 500).y(), 1e-4);
    const QRectF box = path.boundingRect();
    EXPECT_NEAR(box.left(), 400 * k, 1e-3);
    EXPECT_NEAR(box.right(), 600 * k, 1e-3);
    EXPECT_NEAR(box.top(), -600 * k, 1e-3);
    EXPECT_NEAR(box.bottom(), -400 * k, 1e-3);
}

TEST(S52Model, TableChoiceAndColourCache)
{
    const auto model = fixtureModel("lookups.dai");
    // Plain area boundaries and paper-chart point symbols at first.
    EXPECT_FALSE(model->useSymbolizedAreaBoundaries());
    EXPECT_TRUE(model->usePaperChartSymbols());
    ASSERT_EQ(model->luptForPoints().count("LIGHTS"), 1u);
    EXPECT_EQ(model->luptForPoints().at("LIGHTS").size(), 3u); // entries 1, 2 and 8 in file order
    EXPECT_EQ(model->luptForPoints().at("LIGHTS")[2]->rcid(), 8);
    EXPECT_EQ(model->luptForAreas().at("DEPARE").front()->rcid(), 4);
    EXPECT_EQ(model->luptForLines().at("COALNE").size(), 1u);

    model->setSymbols(true, false);
    EXPECT_EQ(&model->luptForPoints(), &model->lupt(S52Lupt::Table::simplified));
    EXPECT_TRUE(model->luptForPoints().empty()); // its only entry had no condition field
    EXPECT_EQ(model->luptForAreas().at("DEPARE").front()->rcid(), 5);

    // resetS52Ccie clears line styles' and patterns' cached colours; symbols keep theirs.
    const auto items = fixtureModel("symbols.dai");
    const auto black = items->cols()["DAY"]->ccie()["CHBLK"];
    const auto symbol = items->symb().value("DOTSYM01");
    const auto line = items->lnst().value("LINEST01");
    const auto pattern = items->patt().value("PATTRN01");
    EXPECT_FALSE(symbol->s52Ccie());
    symbol->setS52Ccie(black);
    line->setS52Ccie(black);
    pattern->setS52Ccie(black);
    items->resetS52Ccie();
    EXPECT_EQ(symbol->s52Ccie(), black);
    EXPECT_FALSE(line->s52Ccie());
    EXPECT_FALSE(pattern->s52Ccie());
}

TEST(S52Model, UnreadableOrEmptyFilesLeaveTheLibraryEmpty)
{
    S52Model missing;
    EXPECT_FALSE(missing.loadPresentationLibrary(test::dataPath("s52/no-such-file.dai"), shippedConverter()));
    EXPECT_TRUE(missing.cols().isEmpty());
    EXPECT_TRUE(missing.luptForPoints().empty());

    // Without colour calibration every colour is missing, the tables are read all the same.
    const OldS52Color uncalibrated{QString()};
    S52Model grey;
    ASSERT_TRUE(grey.loadPresentationLibrary(test::dataPath("s52/symbols.dai"), uncalibrated));
    EXPECT_FALSE(grey.cols()["DAY"]->ccie()["CHBLK"]->color().isValid());
    EXPECT_EQ(grey.symb().size(), 9);
}

// Both sides run a fixed number of turns each, however the scheduler interleaves them, and
// every read must be one of the states the main thread publishes.
TEST(S52Model, PathsAndFlagsMayBeReadWhileTheMainThreadChangesThem)
{
    const auto model = fixtureModel("symbols.dai");
    const auto symbol = model->symb().value("COLOUR01");
    const auto red = model->cols()["DAY"]->ccie()["CHRED"];
    model->buildSymbolPaths(model->cols()["DAY"]->ccie());
    const qsizetype pathCount = symbol->s52Path().size();
    ASSERT_GT(pathCount, 0);
    model->setSymbols(false, false);
    const S52Model::LuptTable* const simplified = &model->luptForPoints();
    model->setSymbols(false, true);
    const S52Model::LuptTable* const paper = &model->luptForPoints();
    ASSERT_NE(simplified, paper);

    constexpr int kTurns = 200;
    std::atomic<int> reads{0};
    std::atomic<int> writes{0};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (reads.load() < kTurns || writes.load() < kTurns) {
            const QVector<S52Path> paths = symbol->s52Path();
            bool whole = paths.size() == pathCount;
            for (const S52Path& p : paths)
                whole = whole && p.path.elementCount() > 0;
            const S52Model::LuptTable* table = &model->luptForPoints();
            const auto ccie = symbol->s52Ccie();
            if (!whole || (table != simplified && table != paper) || (ccie && ccie != red))
                bad.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    for (int i = 0; i < kTurns || reads.load() < kTurns; ++i) {
        model->buildSymbolPaths(model->cols()["DAY"]->ccie());
        model->setSymbols(i % 2 == 0, i % 3 == 0);
        symbol->setS52Ccie(i % 2 ? red : nullptr);
        writes.fetch_add(1);
    }
    reader.join();
    EXPECT_GE(reads.load(), kTurns);
    EXPECT_EQ(bad.load(), 0);
}

TEST(S52Model, SharedLibraryIsTheShippedResource)
{
    S52Model* shared = S52Model::s52();
    ASSERT_TRUE(shared);
    EXPECT_EQ(S52Model::s52(), shared);
    EXPECT_EQ(shared->cols().size(), 3);
    EXPECT_EQ(shared->symb().size(), 532);
    EXPECT_TRUE(shared->cols()["DAY"]->ccie()["CHBLK"]->color().isValid());
    EXPECT_EQ(S52Model::objectCodeAcronym(75), "LIGHTS");
    EXPECT_EQ(S52Model::attributeCodeAcronym(116), "OBJNAM");
}

} // namespace
} // namespace marlix
