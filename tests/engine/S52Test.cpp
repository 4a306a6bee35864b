// The engine's presentation-library model: the second pass over hand-written records
// (tests/data/s52/engine-model.dai) and over the shipped library, the look-up rule, the shared
// library and its colours.

#include "charts/s52/S52DaiReader.h"
#include "charts/s52/S52Model.h"
#include "engine/data/S52.h"
#include "support/TestSupport.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <thread>

namespace s52_test {

using namespace marlix;

namespace {

// A failed read is reported with the reader's error text but does not stop the caller, which goes
// on with whatever the bytes hold by then.
std::string readBytes(const QString& path)
{
    std::string bytes;
    std::string error;
    EXPECT_TRUE(S52DaiReader::readFile(path.toStdString(), bytes, &error)) << error;
    return bytes;
}

// Runs both passes, text to records and then records to model. The stream is handed to the second
// pass alone, so the captured text is what that pass prints; a null pointer drops it.
std::shared_ptr<const S52> convert(const std::string& text, std::string* printed = nullptr)
{
    std::ostringstream out;
    auto library = S52FileToS52::convert(StringToS52File::convert(text), out);
    if (printed)
        *printed = out.str();
    return library;
}

// Flattens an instruction into its command's case name followed by its parameters, so that one
// vector comparison checks command, parameter count and order. "LS(DASH,2,CHGRD)" becomes {"LS",
// "DASH", "2", "CHGRD"}.
std::vector<std::string> texts(const S52Instruction& instruction)
{
    std::vector<std::string> out{std::string(S52Instruction::caseName(instruction.command))};
    out.insert(out.end(), instruction.params.begin(), instruction.params.end());
    return out;
}

// The first instruction's first parameter: which row a look-up chose.
std::string firstParam(const std::shared_ptr<const S52Lookup>& row)
{
    // This must come before the row is dereferenced. The tables of cases below use "(none)" as the
    // expected value for a look-up that finds nothing.
    if (!row)
        return "(none)";
    // Both vectors are checked before element 0 is read, since indexing an empty vector is
    // undefined.
    if (row->instructions.empty() || row->instructions[0].params.empty())
        return "(no instruction)";
    return row->instructions[0].params[0];
}

// Indices into the rows follow the order of the text, and a skipped row takes no index: four rows
// are refused in the messages at the end, yet the seven kept ones run from 0 to 6 without gaps.
TEST(S52Test, HandWrittenRecordsBecomeTheModel)
{
    std::string printed;
    const auto library = convert(readBytes(test::dataPath("s52/engine-model.dai")), &printed);
    // The whole output is compared, so a further unknown field, or the same one printed twice,
    // would fail here.
    EXPECT_EQ(printed, "New Field Token [ZZZZ] Found!\n");

    // Two colour tables in text order; a name runs from character 10 to the first separator;
    // a colour with three pieces is skipped.
    ASSERT_EQ(library->colorSchemes().size(), 2u);
    const S52ColorScheme& day = *library->colorSchemes()[0];
    EXPECT_EQ(day.name, "DAY");
    // Fatal on a mismatch, because the elements are indexed right after.
    ASSERT_EQ(day.colors.size(), 2u);
    EXPECT_EQ(day.colors[0]->token(), "CHBLK");
    EXPECT_FLOAT_EQ(day.colors[0]->x(), 0.28f);
    EXPECT_FLOAT_EQ(day.colors[0]->y(), 0.31f);
    EXPECT_FLOAT_EQ(day.colors[0]->luminance(), 0.0f);
    EXPECT_EQ(day.colors[0]->name(), "black");
    EXPECT_EQ(day.colors[1]->token(), "CHGRD");
    EXPECT_FLOAT_EQ(day.colors[1]->luminance(), 10.0f);
    EXPECT_EQ(library->colorSchemes()[1]->name, "NIGHT");

    // Placeholders only count.
    EXPECT_EQ(library->lineStyles().size(), 2u);
    EXPECT_EQ(library->patterns().size(), 3u);

    const auto& rows = library->lookups();
    // Guards the indexing up to rows[6] below.
    ASSERT_EQ(rows.size(), 7u);
    const S52Lookup& plain = *rows[0];
    EXPECT_EQ(plain.objectType, ObjectType::BOYLAT);
    EXPECT_EQ(plain.geoType, GeoType::point);
    EXPECT_EQ(plain.styleType, S52Lookup::StyleType::paperPoint);
    EXPECT_TRUE(plain.conditionals.empty()); // an "ATTC" of a separator alone
    EXPECT_EQ(plain.displayCategory, S52Lookup::DisplayCategory::standard);
    ASSERT_TRUE(plain.record);
    // The row keeps the record it was made from, with "LUPT" as its second field. The check of the
    // shipped library's fallback rows reads the acronym back through this same position.
    EXPECT_EQ(plain.record->fields[1].name, "LUPT");

    // "SY(...);LS(DASH,2,CHGRD)": two instructions in order.
    const S52Lookup& cone = *rows[2];
    EXPECT_EQ(cone.conditionals, std::vector<std::string>{"BOYSHP1"});
    ASSERT_EQ(cone.instructions.size(), 2u);
    EXPECT_EQ(texts(cone.instructions[0]), (std::vector<std::string>{"SY", "BOYCON01"}));
    EXPECT_EQ(texts(cone.instructions[1]), (std::vector<std::string>{"LS", "DASH", "2", "CHGRD"}));
    EXPECT_EQ(cone.displayCategory, S52Lookup::DisplayCategory::other);

    // No "ATTC", "INST" or "DISC": no conditionals, no instructions, category none.
    const S52Lookup& bare = *rows[3];
    EXPECT_EQ(bare.objectType, ObjectType::DEPARE);
    EXPECT_EQ(bare.styleType, S52Lookup::StyleType::plainArea);
    EXPECT_TRUE(bare.conditionals.empty());
    EXPECT_TRUE(bare.instructions.empty());
    EXPECT_EQ(bare.displayCategory, S52Lookup::DisplayCategory::none);

    // Empty pieces dropped; quotes are not special; short and unknown instructions skipped.
    const S52Lookup& text = *rows[4];
    EXPECT_EQ(text.styleType, S52Lookup::StyleType::symbolizedArea);
    EXPECT_EQ(text.geoType, GeoType::area);
    // The commas belong to the value, so this is one condition and not three. A feature has to
    // bring the whole string "COLOUR3,4,3" to meet it.
    EXPECT_EQ(text.conditionals, std::vector<std::string>{"COLOUR3,4,3"});
    ASSERT_EQ(text.instructions.size(), 1u);
    // Parameters are cut at the commas and stay text, numbers included. The quotes remain part of
    // "'15110'".
    EXPECT_EQ(texts(text.instructions[0]),
              (std::vector<std::string>{"TX", "OBJNAM", "1", "2", "3", "'15110'", "-1", "-1", "CHBLK", "26"}));
    EXPECT_EQ(text.displayCategory, S52Lookup::DisplayCategory::marinersStandard);

    // An acronym that is no case name (the lower-case classes are data) gives unknown.
    EXPECT_EQ(rows[5]->objectType, ObjectType::unknown);
    EXPECT_EQ(rows[5]->styleType, S52Lookup::StyleType::simplifiedPoint);
    EXPECT_EQ(rows[5]->displayCategory, S52Lookup::DisplayCategory::displayBase);
    // XXXXXX is a class of its own and must not fall together with unknown; the look-up cases
    // below rely on the difference.
    EXPECT_EQ(rows[6]->objectType, ObjectType::XXXXXX);
    EXPECT_EQ(rows[6]->displayCategory, S52Lookup::DisplayCategory::marinersOther);

    // byObject keeps each class's rows in text order, whatever their geometry and table.
    const auto& buoys = library->byObject().at(ObjectType::BOYLAT);
    // Rows 0, 1, 2 and 4 are buoys. Row 4 is an area row and still belongs here, because the
    // grouping goes by class alone.
    ASSERT_EQ(buoys.size(), 4u);
    // These compare pointers, so the index has to share the row objects of lookups(); equal copies
    // would fail.
    EXPECT_EQ(buoys[0], rows[0]);
    EXPECT_EQ(buoys[1], rows[1]);
    EXPECT_EQ(buoys[2], rows[2]);
    EXPECT_EQ(buoys[3], rows[4]);
    // The seven rows fall under four keys: four for BOYLAT and one each for DEPARE, unknown and
    // XXXXXX.
    EXPECT_EQ(library->byObject().size(), 4u);

    // Conditions some row lists.
    EXPECT_TRUE(library->listsConditional("BOYSHP1"));
    EXPECT_TRUE(library->listsConditional("COLOUR3,4,3"));
    // Letter case counts, just as it does when a look-up matches conditions.
    EXPECT_FALSE(library->listsConditional("boyshp1"));
    // Rows without conditions exist, but they do not make the empty string a listed condition.
    EXPECT_FALSE(library->listsConditional(""));

    // The symbol: columns of "SYMD", letters of "SCRF" (the later A wins), steps of every "SVCT".
    ASSERT_EQ(library->symbols().size(), 1u);
    const S52Symbol& symbol = *library->symbols()[0];
    EXPECT_EQ(symbol.token(), "TESTSYM1");
    EXPECT_EQ(symbol.pivot().x, 1267);
    EXPECT_EQ(symbol.pivot().y, 1052);
    EXPECT_EQ(symbol.rect().x, 1061);
    EXPECT_EQ(symbol.rect().y, 789);
    EXPECT_EQ(symbol.rect().width, 402);
    EXPECT_EQ(symbol.rect().height, 503);
    EXPECT_EQ(symbol.padding().x, 60);
    EXPECT_EQ(symbol.padding().y, 60);
    EXPECT_EQ(symbol.w(), 30);
    EXPECT_FALSE(symbol.pivotOn());
    // A std::map holds one entry per letter, so a letter given twice shows up here with its last
    // token.
    EXPECT_EQ(symbol.colorTokens(), (std::map<char, std::string>{{'A', "CHRED"}, {'B', "CHBLK"}}));
    std::vector<std::vector<std::string>> steps;
    // Flattens the steps in the same way as texts() does for instructions, giving one list that
    // can be compared as a whole.
    for (const S52Symbol::Step& step : symbol.steps()) {
        steps.push_back({std::string(S52Symbol::Step::caseName(step.command))});
        steps.back().insert(steps.back().end(), step.params.begin(), step.params.end());
    }
    // The steps form a single sequence in which order matters. The letters after SP are keys of
    // colorTokens() above: A leads to CHRED and B to CHBLK. A step written without a value still
    // carries one empty parameter, as FP shows.
    const std::vector<std::vector<std::string>> expectedSteps = {
        {"SP", "A"}, {"SW", "1"}, {"PU", "1264", "789"}, {"PD", "1264", "1291"},
        {"SP", "B"}, {"PM", "0"}, {"CI", "100"}, {"PM", "2"}, {"FP", ""},
    };
    EXPECT_EQ(steps, expectedSteps);
    EXPECT_EQ(symbol.record()->fields[1].name, "SYMB");

    // What was skipped, each named by its record's line.
    const std::vector<std::string> expected = {
        "line 4: colour \"CHWHT0.2800.0.3100.80.00\" without token, x, y, luminance and name, skipped",
        "line 39: instruction \"SY()\" unknown or too short, skipped",
        "line 39: instruction \"QQ(ABC)\" unknown or too short, skipped",
        "line 60: look-up row of unknown geometry \"X\", skipped",
        "line 67: look-up row of unknown table \"PAPER\", skipped",
        "line 74: look-up row of unknown display category \"SOMETIMES\", skipped",
        "line 81: look-up row too short, skipped",
        "line 112: symbol without a complete \"SYMD\" field, skipped",
    };
    // Compares number, order and wording at once. The messages contain line numbers of
    // engine-model.dai, so adding or removing a line in that file shifts the numbers of the
    // records after it and this list has to follow.
    EXPECT_EQ(library->messages().messages, expected);
}

// Rows built by hand: the look-up rule as one table of cases.
std::shared_ptr<const S52Lookup> row(ObjectType type, GeoType geo, S52Lookup::StyleType style,
                                     std::vector<std::string> conditionals, const std::string& symbol)
{
    // Built as a mutable object and handed out as a pointer to const. The record and the display
    // category keep their defaults, as the look-up cases work without them.
    auto made = std::make_shared<S52Lookup>();
    made->objectType = type;
    made->geoType = geo;
    made->styleType = style;
    made->conditionals = std::move(conditionals);
    // The label becomes the parameter of the row's one instruction, which is where firstParam()
    // reads it back. That makes the label enough to tell which row was chosen.
    made->instructions.push_back(S52Instruction{S52Instruction::Command::SY, {symbol}});
    return made;
}

// Class, geometry and style must agree, and a row qualifies when the feature has all of the row's
// conditions. Among qualifying rows the one with the most conditions wins, and the earlier row
// wins a tie. A row without conditions therefore serves as the fallback.
TEST(S52Test, LookupChoosesTheMostSpecificQualifyingRow)
{
    using S = S52Lookup::StyleType;
    // The order of the rows is part of the test data: B and D have one condition each, so B wins
    // for a feature that meets both merely by standing first. The other arguments stay empty
    // because a look-up needs no colours or symbols.
    const S52 library({}, {row(ObjectType::BOYLAT, GeoType::point, S::paperPoint, {}, "A"),
                           row(ObjectType::BOYLAT, GeoType::point, S::paperPoint, {"CATLAM1"}, "B"),
                           row(ObjectType::BOYLAT, GeoType::point, S::paperPoint, {"CATLAM1", "COLOUR4"}, "C"),
                           row(ObjectType::BOYLAT, GeoType::point, S::paperPoint, {"BOYSHP2"}, "D"),
                           row(ObjectType::BOYLAT, GeoType::point, S::simplifiedPoint, {}, "simplified"),
                           row(ObjectType::LIGHTS, GeoType::point, S::paperPoint, {"CATLIT1"}, "L1"),
                           row(ObjectType::LIGHTS, GeoType::point, S::paperPoint, {"COLOUR3"}, "L2"),
                           row(ObjectType::DEPARE, GeoType::area, S::plainArea, {}, "area"),
                           row(ObjectType::unknown, GeoType::point, S::paperPoint, {}, "unknown")},
                      {}, {}, {});
    // The order of a feature's conditions has no effect. The first case lists COLOUR4 before
    // CATLAM1 and still gets C, and the LIGHTS case lists COLOUR3 first but gets L1, the earlier
    // row.
    const struct {
        ObjectType type;
        std::vector<std::string> conditionals;
        GeoType geo;
        S style;
        std::string chosen;
    } cases[] = {
        {ObjectType::BOYLAT, {"COLOUR4", "CATLAM1", "BOYSHP2"}, GeoType::point, S::paperPoint, "C"}, // A, B, C: C
        {ObjectType::BOYLAT, {"CATLAM1"}, GeoType::point, S::paperPoint, "B"},
        {ObjectType::BOYLAT, {"CATLAM1", "BOYSHP2"}, GeoType::point, S::paperPoint, "B"},  // B before D
        {ObjectType::BOYLAT, {}, GeoType::point, S::paperPoint, "A"},
        {ObjectType::BOYLAT, {"catlam1", "COLOUR4"}, GeoType::point, S::paperPoint, "A"}, // letter case
        {ObjectType::BOYLAT, {"BOYSHP2"}, GeoType::point, S::simplifiedPoint, "simplified"},
        {ObjectType::LIGHTS, {"COLOUR3", "CATLIT1"}, GeoType::point, S::paperPoint, "L1"},
        {ObjectType::BOYLAT, {}, GeoType::line, S::line, "(none)"},          // no candidate
        {ObjectType::DEPARE, {}, GeoType::point, S::paperPoint, "(none)"},   // areas only
        {ObjectType::ACHARE, {}, GeoType::area, S::plainArea, "(none)"},     // no row at all
        {ObjectType::unknown, {}, GeoType::point, S::paperPoint, "unknown"}, // unknown finds unknown
        {ObjectType::XXXXXX, {}, GeoType::point, S::paperPoint, "(none)"},
    };
    for (const auto& c : cases) {
        // A new stream for each case keeps one case's output from failing the next.
        std::ostringstream report;
        EXPECT_EQ(firstParam(library.lookup(c.type, c.conditionals, c.geo, c.style, report)), c.chosen)
            << c.type.caseName() << " " << testing::PrintToString(c.conditionals);
        // The "(none)" cases are silent as well: they have no row of that class, geometry and
        // style, and a report is due when such rows exist but none of them qualifies.
        EXPECT_EQ(report.str(), "") << c.type.caseName(); // nothing is printed unless none qualifies
    }
}

TEST(S52Test, LookupReportsCandidatesThatNoneQualifies)
{
    using S = S52Lookup::StyleType;
    // The single row demands CATLIT1 and there is no row without conditions to fall back on, so
    // LIGHTS has a candidate that can fail.
    const S52 library({}, {row(ObjectType::LIGHTS, GeoType::point, S::paperPoint, {"CATLIT1"}, "L1")}, {}, {}, {});
    // The title "[ Lookup Not Found ] " is 21 characters long, and 21 + 64 = 85, so the first line
    // is as wide as the closing rule.
    const std::string head =
        "[ Lookup Not Found ] " + std::string(64, '=') + "\n\tObjectType: LIGHTS\n\tConditionals:\n";
    const std::string tail = std::string(85, '=') + "\n";

    std::ostringstream none;
    EXPECT_FALSE(library.lookup(ObjectType::LIGHTS, {}, GeoType::point, S::paperPoint, none));
    // With no conditions to list, the closing rule follows directly on the "Conditionals:" line.
    EXPECT_EQ(none.str(), head + tail);

    // The default report goes to standard output.
    const std::vector<std::string> conditionals = {"COLOUR3", "catlit1"};
    // Capturing has to start before the look-up. GetCapturedStdout() ends it again, so the text
    // can be fetched once.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(library.lookup(ObjectType::LIGHTS, conditionals, GeoType::point, S::paperPoint));
    // "catlit1" differs from the row's condition in letter case alone and does not meet it. The
    // report lists the feature's conditions as given and in their order, two tabs in.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), head + "\t\tCOLOUR3\n\t\tcatlit1\n" + tail);
}

// The shipped library is parsed once and shared by the tests of this suite. They can share it
// because it is held as const and none of them replaces it.
class S52ShippedTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test. What the conversion prints is kept, so that a test
    // can check it afterwards.
    static void SetUpTestSuite()
    {
        std::ostringstream printed;
        library_ = S52FileToS52::convert(
            StringToS52File::convert(readBytes(test::sourcePath("resources/PresLib_e4.0.0.dai"))), printed);
        printed_ = printed.str();
    }
    // Releases the library after the suite's last test rather than at the destruction of static
    // objects.
    static void TearDownTestSuite() { library_.reset(); }
    static std::shared_ptr<const S52> library_;
    static std::string printed_;
};

std::shared_ptr<const S52> S52ShippedTest::library_;
std::string S52ShippedTest::printed_;

TEST_F(S52ShippedTest, CountsAndColoursMatchTheFirstEngine)
{
    EXPECT_EQ(printed_, ""); // no "New Field Token"
    // On failure the first message is shown. The test for an empty list is needed because front()
    // on an empty vector is undefined.
    EXPECT_EQ(library_->messages().count, 0u)
        << (library_->messages().messages.empty() ? "" : library_->messages().messages.front());
    ASSERT_EQ(library_->colorSchemes().size(), 3u);
    EXPECT_EQ(library_->colorSchemes()[0]->name, "DAY");
    EXPECT_EQ(library_->colorSchemes()[1]->name, "DUSK");
    EXPECT_EQ(library_->colorSchemes()[2]->name, "NIGHT");
    EXPECT_EQ(library_->lookups().size(), 1276u);
    EXPECT_EQ(library_->lineStyles().size(), 55u);
    EXPECT_EQ(library_->patterns().size(), 25u);
    EXPECT_EQ(library_->symbols().size(), 532u);
    // Every acronym of the library is a class but the fallback rows' "######".
    for (const auto& row : library_->byObject().at(ObjectType::unknown))
        EXPECT_EQ(row->record->fields[1].data.substr(10, 6), "######");

    // Every DAY colour equals the first engine's, token by token.
    const S52Model* first = S52Model::s52();
    // Checked first, because the next line dereferences the entry for "DAY".
    ASSERT_TRUE(first->cols().contains("DAY"));
    const S52Ccie::Dictionary& firstDay = first->cols()["DAY"]->ccie();
    const S52ColorScheme& day = *library_->colorSchemes()[0];
    // Equal sizes together with the token search below rule out colours that just one of the two
    // engines has. Qt's size() is signed, hence the cast.
    EXPECT_EQ(day.colors.size(), size_t(firstDay.size()));
    for (const auto& color : day.colors) {
        const auto theirs = firstDay.value(QString::fromStdString(color->token()));
        // value() answers a null pointer for a missing token, so this has to stop the test before
        // the colours are compared.
        ASSERT_TRUE(theirs) << color->token();
        // Two invalid colours would compare equal, so equality alone would not prove that a colour
        // was made.
        EXPECT_TRUE(color->color().isValid()) << color->token();
        EXPECT_EQ(color->color(), theirs->color()) << color->token();
    }

    // A symbol as the file gives it (SYMD ACHARE02: pivot (1267, 1052), box 402 × 503 at
    // (1061, 789); colour A = CHMGD).
    const auto achare = std::find_if(library_->symbols().begin(), library_->symbols().end(),
                                     [](const auto& s) { return s->token() == "ACHARE02"; });
    // Must be fatal, since the lines below dereference the iterator.
    ASSERT_NE(achare, library_->symbols().end());
    EXPECT_EQ((*achare)->pivot().x, 1267);
    EXPECT_EQ((*achare)->rect().width, 402);
    EXPECT_EQ((*achare)->colorTokens().at('A'), "CHMGD");
}

TEST_F(S52ShippedTest, RowsChosenForChartOneFeatures)
{
    using S = S52Lookup::StyleType;
    // Conditionals of ECDIS Chart 1 features (as ogrinfo prints their attributes), each the
    // attribute's acronym followed by its value.
    const struct {
        // Used only to name the case when it fails.
        const char* feature;
        ObjectType type;
        std::vector<std::string> conditionals;
        GeoType geo;
        S style;
        // Holds what firstParam() answers, the first parameter of the row's first instruction.
        // That need not be a symbol: "DASH" is a line pattern and "OBJNAM" an attribute.
        std::string symbol;
    } cases[] = {
        {"AA5C1QO1 BCNLAT 31", ObjectType::BCNLAT, {"BCNSHP2", "CATLAM1", "COLOUR3"}, GeoType::point, S::paperPoint,
         "PRICKE03"},
        {"AA4C1XMS BCNLAT 185", ObjectType::BCNLAT, {"BCNSHP1"}, GeoType::point, S::paperPoint, "BCNSTK02"},
        {"BOYLAT, cone", ObjectType::BOYLAT, {"BOYSHP1", "COLOUR3,4,3", "COLPAT1"}, GeoType::point, S::paperPoint,
         "BOYCON01"},
        {"BOYLAT, spar", ObjectType::BOYLAT, {"BOYSHP5", "CATLAM2", "COLOUR4"}, GeoType::point, S::paperPoint,
         "BOYSPR01"},
        {"BOYLAT without attributes", ObjectType::BOYLAT, {}, GeoType::point, S::paperPoint, "BOYGEN03"},
        {"AA5C1NOO RESARE 27", ObjectType::RESARE, {"CATREA27"}, GeoType::area, S::plainArea, "ESSARE01"},
        {"AA5C1NOO RESARE 9", ObjectType::RESARE, {"CATREA4"}, GeoType::area, S::plainArea, "RESARE04"},
        {"AA4C1XMS ACHARE 164", ObjectType::ACHARE, {"CATACH1", "SCAMIN350000"}, GeoType::area, S::plainArea,
         "ACHARE51"},
        {"AA4C1XMS ACHARE 149", ObjectType::ACHARE, {"CATACH1", "STATUS3", "SCAMIN180000"}, GeoType::point,
         S::paperPoint, "OBJNAM"},
        {"AA5C1QO2 WRECKS 72", ObjectType::WRECKS, {"CATWRK2", "SCAMIN45000"}, GeoType::point, S::paperPoint,
         "WRECKS05"},
        // "VALSOU" alone is a row's condition; a sounding value never equals it.
        {"WRECKS, foul ground", ObjectType::WRECKS, {"CATWRK3", "VALSOU5.2"}, GeoType::point, S::paperPoint,
         "FOULGND1"},
        {"COALNE", ObjectType::COALNE, {}, GeoType::line, S::line, "QUAPOS01"},
        {"COALNE, steep coast", ObjectType::COALNE, {"CATCOA6"}, GeoType::line, S::line, "DASH"},
    };
    for (const auto& c : cases) {
        std::ostringstream report;
        EXPECT_EQ(firstParam(library_->lookup(c.type, c.conditionals, c.geo, c.style, report)), c.symbol)
            << c.feature;
        // An empty report confirms that a row qualified.
        EXPECT_EQ(report.str(), "") << c.feature;
    }
}

// The suite's other tests ask for colours of the DAY table, so the NIGHT colours are requested for
// the first time inside these two loops.
TEST_F(S52ShippedTest, ColoursAreMadeOnceAcrossThreads)
{
    // Two threads asking for the same colours first at once both get them (std::call_once).
    const S52ColorScheme& night = *library_->colorSchemes()[2];
    // Both vectors get their full size before the thread starts, and each loop writes to its own
    // one. The colour objects are thus the only thing the threads share.
    std::vector<QColor> a(night.colors.size()), b(night.colors.size());
    std::thread other([&] {
        for (size_t i = 0; i < night.colors.size(); ++i)
            b[i] = night.colors[i]->color();
    });
    // Has to stand between starting the thread and joining it, or the two loops could not overlap.
    for (size_t i = 0; i < night.colors.size(); ++i)
        a[i] = night.colors[i]->color();
    // Joining makes the other thread's writes to b visible here. It is also required before the
    // thread object is destroyed, since destroying a joinable std::thread ends the program.
    other.join();
    EXPECT_EQ(a, b);
}

// The shared library is process-wide state. This test ends with the shipped library published, not
// with the one found at the start.
TEST(S52SharedTest, LoadPublishesAndReplaces)
{
    // May be null when nothing has been loaded yet; the comparison after the failed load holds for
    // that case too.
    const std::shared_ptr<const S52> before = S52::shared();

    // A file that cannot be read changes nothing and says why.
    std::ostringstream out;
    EXPECT_FALSE(S52::loadShared("/nonexistent/PresLib.dai", out));
    EXPECT_EQ(out.str(), "cannot open /nonexistent/PresLib.dai\n");
    EXPECT_EQ(S52::shared(), before);

    // A load replaces the library; a holder keeps the one it took.
    std::ostringstream fixtureOut;
    ASSERT_TRUE(S52::loadShared(test::dataPath("s52/engine-model.dai").toStdString(), fixtureOut));
    const std::shared_ptr<const S52> fixture = S52::shared();
    ASSERT_TRUE(fixture);
    EXPECT_EQ(fixture->symbols().size(), 1u);
    EXPECT_NE(fixtureOut.str().find("New Field Token [ZZZZ] Found!\n"), std::string::npos);
    // The eight parts are the eight messages listed in HandWrittenRecordsBecomeTheModel, and the
    // first of them follows indented by two spaces.
    EXPECT_NE(fixtureOut.str().find(": 8 damaged or unusable parts skipped\n  line 4: colour"), std::string::npos)
        << fixtureOut.str();

    // The shipped resource, found the way the first engine finds it.
    testing::internal::CaptureStdout();
    S52::loadShared();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(S52::shared());
    // Compares addresses, which is reliable because the fixture pointer still holds the old
    // library and its address cannot be reused.
    EXPECT_NE(S52::shared(), fixture);
    EXPECT_EQ(S52::shared()->symbols().size(), 532u);
    EXPECT_EQ(fixture->symbols().size(), 1u);
}

} // namespace

} // namespace s52_test
