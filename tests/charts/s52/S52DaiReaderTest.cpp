// The DAI reader on hand-written fragments (tests/data/s52): module structure, look-up entries,
// and damaged records that must be skipped with a message rather than crash the reader.

#include "charts/s52/S52Acronyms.h"
#include "charts/s52/S52DaiReader.h"
#include "charts/s52/S52Vct.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace marlix::s52_dai_reader_test {
namespace {

// A failed read is recorded with EXPECT_TRUE, not ASSERT_TRUE, because the ASSERT macros return
// without a value and so cannot be used in a function that returns a string. The calling test
// therefore carries on with whatever bytes holds.
std::string fixture(const char* name)
{
    std::string bytes;
    std::string error;
    EXPECT_TRUE(S52DaiReader::readFile(test::dataPath(QString("s52/") + name).toStdString(), bytes,
                                       &error))
        << error;
    return bytes;
}

bool hasMessage(const S52DaiLibrary& library, std::string_view text)
{
    return std::any_of(library.messages.begin(), library.messages.end(),
                       [&](const std::string& m) { return m.find(text) != std::string::npos; });
}

// The result points into library.colourTables, so the library must outlive it and must not be a
// temporary. The first table with the name wins; nullptr means there is none.
const S52DaiColourTable* table(const S52DaiLibrary& library, const std::string& name)
{
    for (const auto& t : library.colourTables) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

// Keeps the stored order, so comparing the result with a list checks the number and order of the
// colours as well as their tokens.
std::vector<std::string> tokens(const S52DaiColourTable& table)
{
    std::vector<std::string> out;
    for (const auto& c : table.colours)
        out.push_back(c.token);
    return out;
}

TEST(S52DaiReader, ModulesKeepOnlyWellFormedLinesInsideOpenModules)
{
    const S52DaiLibrary library = S52DaiReader::read(fixture("modules.dai"));

    // DUSK's module was never closed (a second "0001" followed it), and the module still open
    // at the end of the file (DAYBRIGHT) is dropped too.
    ASSERT_EQ(library.colourTables.size(), 2u);
    const S52DaiColourTable* day = table(library, "DAY");
    ASSERT_TRUE(day);
    // A COLS field is cut by position: CS00001NILDAY, as written out in the line-end test below,
    // gives CS, 00001, NIL and then the name. The record number is compared as an integer, without
    // its leading zeros.
    EXPECT_EQ(day->modn, "CS");
    EXPECT_EQ(day->rcid, 1);
    EXPECT_EQ(day->stat, "NIL");
    // The CHRED line's length field disagrees with it; lines outside modules (XXXXX, YYYYY)
    // belong to none.
    EXPECT_EQ(tokens(*day), (std::vector<std::string>{"CHBLK", "CHWHT"}));
    // Index 1 is CHWHT, the second of the two tokens just compared.
    EXPECT_FLOAT_EQ(day->colours[1].x, 0.28f);
    EXPECT_FLOAT_EQ(day->colours[1].y, 0.31f);
    EXPECT_FLOAT_EQ(day->colours[1].luminance, 80.0f);
    EXPECT_EQ(day->colours[1].usage, "white");
    ASSERT_TRUE(table(library, "NIGHT"));
    EXPECT_FALSE(table(library, "DUSK"));
    EXPECT_FALSE(table(library, "DAYBRIGHT"));

    EXPECT_TRUE(hasMessage(library, "line 5: length field says 20 but 29"));
    EXPECT_TRUE(hasMessage(library, "line 1: field \"CCIE\" outside a module"));
    EXPECT_TRUE(hasMessage(library, "line 8: field \"CCIE\" outside a module"));
    EXPECT_TRUE(hasMessage(library, "line 9: module not closed before line 12"));
    EXPECT_TRUE(hasMessage(library, "module not closed at the end of the file"));
    // The two differ only once the cap on stored messages is reached, which
    // MessagesAreCappedButCounted covers.
    EXPECT_EQ(library.messageCount, library.messages.size());
}

TEST(S52DaiReader, LineEndsAreCrLfOrBareLf)
{
    // The same module with CR LF, bare LF and no final line end.
    const std::string crlf = "0001    500001\r\nCOLS   14CS00001NILDAY\x1f\r\n****    0\r\n";
    // The last line has no line end, yet it must still close the module; otherwise the table would
    // be dropped as one left open at the end of the file. The length 14 counts the 13 characters
    // of CS00001NILDAY and the \x1f, but not the line end, so it is the same in both texts.
    const std::string lf = "0001    500001\nCOLS   14CS00001NILDAY\x1f\n****    0";
    for (const std::string& text : {crlf, lf}) {
        const S52DaiLibrary library = S52DaiReader::read(text);
        ASSERT_EQ(library.colourTables.size(), 1u);
        EXPECT_EQ(library.colourTables[0].name, "DAY");
        EXPECT_TRUE(library.messages.empty());
    }
}

TEST(S52DaiReader, LookUpEntriesEnterTheirTableAtTheConditionField)
{
    const S52DaiLibrary library = S52DaiReader::read(fixture("lookups.dai"));

    // Record numbers in stored order, so that one comparison shows which entries were kept and
    // that they follow the file.
    std::vector<int> records;
    for (const auto& lupt : library.lupts)
        records.push_back(lupt->rcid());
    // 3 has no condition field, 7 names an unknown table: both are in no table.
    EXPECT_EQ(records, (std::vector<int>{1, 2, 4, 5, 6, 8}));
    EXPECT_TRUE(hasMessage(library, "look-up entry without a condition field"));
    EXPECT_TRUE(hasMessage(library, "unknown table \"OTHER_TABLE\""));

    const S52Lupt& light = *library.lupts[0];
    EXPECT_EQ(light.modn(), "LU");
    EXPECT_EQ(light.stat(), "NIL");
    EXPECT_EQ(light.obcl(), "LIGHTS");
    EXPECT_EQ(light.ftyp(), "P");
    EXPECT_EQ(light.drpi(), 5);
    EXPECT_EQ(light.rpri(), "S");
    EXPECT_EQ(light.tnam(), "PAPER_CHART");
    EXPECT_EQ(light.table(), S52Lupt::Table::paperChart);
    // A comma does not separate conditions or instructions: COLOUR3,1 stays one condition, and the
    // TX call keeps all its arguments.
    EXPECT_EQ(light.attc(), (std::vector<std::string>{"CATLIT1", "COLOUR3,1"}));
    EXPECT_EQ(light.inst(), (std::vector<std::string>{
                                "SY(LIGHTS82)", "TX(OBJNAM,2,1,2,'15110',-1,2,CHBLK,26)"}));
    EXPECT_EQ(light.disc(), "STANDARD");
    EXPECT_EQ(light.lucm(), "27070");

    // An empty condition field gives one empty condition.
    EXPECT_EQ(library.lupts[1]->attc(), std::vector<std::string>{""});
    // An instruction field of 2 characters gives no instructions.
    EXPECT_TRUE(library.lupts[2]->inst().empty());
    // Indexes count the kept entries, not the records. With record 3 left out, index 3 is record 5
    // and index 4 is record 6.
    EXPECT_EQ(library.lupts[3]->table(), S52Lupt::Table::symbolizedBoundaries);
    EXPECT_EQ(library.lupts[4]->table(), S52Lupt::Table::lines);
}

TEST(S52DaiReader, DamagedRecordsAreSkippedWithAMessage)
{
    const S52DaiLibrary library = S52DaiReader::read(fixture("damaged-records.dai"));

    EXPECT_TRUE(library.lupts.empty());
    ASSERT_EQ(library.colourTables.size(), 1u);
    // Record 7 is the only table left. The entries without a token are dropped one by one, and
    // CHWHT in the same table survives them.
    EXPECT_EQ(library.colourTables[0].rcid, 7);
    EXPECT_EQ(tokens(library.colourTables[0]), std::vector<std::string>{"CHWHT"});

    // Only the well-formed symbol is read; its unusable commands are dropped.
    ASSERT_EQ(library.items.size(), 1u);
    const S52ItemDefinition& symbol = library.items[0];
    EXPECT_EQ(symbol.nm(), "GOODSYM1");
    std::vector<std::string> commands;
    // Each command becomes its numeric code, a colon and its parameter text. The text is kept as
    // written, which is why 1e400, too large for a double, appears unchanged in the last command.
    for (const S52Vct& vct : symbol.vct())
        commands.push_back(std::to_string(vct.instruction()) + ":" + vct.parametersString());
    EXPECT_EQ(commands, (std::vector<std::string>{"9:A", "11:1", "7:0,0", "5:100,0", "5:100,100",
                                                  "0:1", "7:1e400,5"}));

    for (const char* expected :
         {"line 2: colour table field too short", "line 5: look-up field too short",
          "line 9: SYMD field too short", "line 13: LIND field too short",
          "line 17: PATD field too short", "line 20: item field too short",
          "line 24: colour entry without token", "line 25: colour entry without token",
          "line 32: coordinate out of range", "line 32: radius or width out of range in \"CI-5\"",
          "line 32: radius or width out of range in \"SW-1\"",
          "line 32: vector command shorter than 2", "line 32: unknown vector command \"QQ\"",
          "line 35: item without a SYMD field", "line 38: field \"ABCD\" outside a module",
          "line 40: item field too short"}) {
        EXPECT_TRUE(hasMessage(library, expected)) << expected;
    }
}

TEST(S52DaiReader, MessagesAreCappedButCounted)
{
    std::string text;
    // The length 3 fits "abc", so the only complaint about each line is that it lies outside a
    // module: one message per line, 500 in all. The number of lines has to stay above maxMessages
    // for the cap to be tested.
    for (int i = 0; i < 500; ++i)
        text += "CCIE    3abc\r\n";
    const S52DaiLibrary library = S52DaiReader::read(text);
    EXPECT_EQ(library.messageCount, 500u);
    EXPECT_EQ(library.messages.size(), S52DaiLibrary::maxMessages);
}

TEST(S52DaiReader, ItemFieldsAtTheirFixedPositions)
{
    const S52DaiLibrary library = S52DaiReader::read(fixture("symbols.dai"));
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(library.messages.empty()) << library.messages.front();
    // The return type is spelled out because a deduced one would drop the reference and copy the
    // item. The reference points into library.items.
    const auto find = [&](const std::string& name) -> const S52ItemDefinition& {
        const auto it = std::find_if(library.items.begin(), library.items.end(),
                                     [&](const S52ItemDefinition& d) { return d.nm() == name; });
        EXPECT_NE(it, library.items.end()) << name;
        return *it;
    };
    const S52ItemDefinition& pivot = find("PIVOT001");
    EXPECT_EQ(pivot.kind(), S52ItemDefinition::Kind::symbol);
    EXPECT_EQ(pivot.rcid(), 9);
    EXPECT_EQ(pivot.df(), "V");
    EXPECT_EQ(pivot.po(), "test symbol PIVOT001");
    // The order is pivot column and row, box width and height, then the box's left column and top
    // row. S52ModelTest expects the rectangle (990, -880, 600, 400) from the same symbol, where
    // -880 is -(480 + 400).
    EXPECT_EQ((std::vector<int>{pivot.cl(), pivot.rw(), pivot.hl(), pivot.vl(), pivot.xc(), pivot.xr()}),
              (std::vector<int>{1000, 500, 600, 400, 990, 480}));

    const S52ItemDefinition& colours = find("COLOUR01");
    // The reader keeps a reference even if its token is in no colour table, as with Z here; that
    // only matters when paths are built. The map sorts by letter, so the order in the file does
    // not show.
    EXPECT_EQ(colours.crf(), (std::map<char, std::string>{{'A', "CHRED"}, {'B', "CHBLK"}, {'Z', "CHGRN"}}));

    const S52ItemDefinition& line = find("LINEST01");
    EXPECT_EQ(line.kind(), S52ItemDefinition::Kind::lineStyle);
    EXPECT_EQ(line.df(), "V");
    EXPECT_EQ(line.hl(), 100);
    EXPECT_EQ(line.vl(), 100);

    const S52ItemDefinition& pattern = find("PATTRN01");
    EXPECT_EQ(pattern.kind(), S52ItemDefinition::Kind::pattern);
    EXPECT_EQ(pattern.patp(), "LIN");
    EXPECT_EQ(pattern.pasp(), "CON");
    EXPECT_EQ(pattern.pami(), 100);
    EXPECT_EQ(pattern.pama(), 200);
    EXPECT_EQ(pattern.hl(), 100);
    EXPECT_EQ(pattern.vl(), 100);
}

TEST(S52Vct, CommandsAndTheirNumbers)
{
    // A command text with the code and numbers expected from it. An empty list does not mean the
    // text has no numbers: AA1,2,3 has three, but numbers() gives none of them.
    struct Case {
        const char* text;
        uint16_t code;
        std::vector<double> numbers;
    };
    const Case cases[] = {
        {"SPA", S52Vct::SP, {}},
        {"PU306,812", S52Vct::PU, {306, 812}},
        {"PD1,2,3,4,5", S52Vct::PD, {1, 2, 3, 4}}, // an odd last part is dropped
        {"PD", S52Vct::PD, {}},                    // a dot
        {"PD7", S52Vct::PD, {}},
        {"PU ,x", S52Vct::PU, {0, 0}},             // no digits read as 0
        {"CI150", S52Vct::CI, {150}},
        {"SW5", S52Vct::SW, {5}},
        {"ST2", S52Vct::ST, {2}},
        {"PM0", S52Vct::PM, {0}},
        {"AA1,2,3", S52Vct::AA, {}},
        {"SCEMAREMG1,2", S52Vct::SC, {}},
        {"EP", S52Vct::EP, {}},
        {"FP", S52Vct::FP, {}},
        {"ZZ", S52Vct::unknown, {}},
    };
    for (const Case& c : cases) {
        // A command with unknown letters still gives a result, with the code unknown, so no result
        // means the text is too short or a number is out of range.
        const auto vct = S52Vct::s52VctWithInstruction(c.text);
        ASSERT_TRUE(vct) << c.text;
        EXPECT_EQ(vct->instruction(), c.code) << c.text;
        EXPECT_EQ(vct->numbers(), c.numbers) << c.text;
    }
    // Both numbers of a pair are checked: PD1,2000000 fails on its second alone. An out-of-range
    // number rejects the whole command, unlike an odd last one, which is just left off.
    for (const char* bad : {"", "P", "PD1,2000000", "PU-1e7,0", "CI-1", "SW-0.5", "CI2e6"})
        EXPECT_FALSE(S52Vct::s52VctWithInstruction(bad)) << bad;
}

TEST(S52Acronyms, CodesAndAcronyms)
{
    // One number looked up in two independent lists: 75 is LIGHTS as an object and COLOUR as an
    // attribute.
    struct Case {
        unsigned code;
        const char* object;
        const char* attribute;
    };
    // The rows include both sides of each list's end: objects stop after 160 and attributes after
    // 188. Outside its list an object code gives XXXXXX, but an attribute code gives an empty
    // string.
    const Case cases[] = {
        {0, "XXXXXX", ""},         {1, "ADMARE", "AGENCY"},  {2, "AIRARE", "BCNSHP"},
        {37, "CUSZNE", "CATLIT"},  {42, "DEPARE", "CATOBS"}, {43, "DEPCNT", "CATOFP"},
        {73, "LNDRGN", "$SPACE"},  {75, "LIGHTS", "COLOUR"}, {87, "OFSPLF", "DRVAL1"},
        {116, "ROADWY", "OBJNAM"}, {129, "SOUNDG", "RECIND"}, {133, "SUBTLN", "SCAMIN"},
        {159, "WRECKS", "TS_TSP"}, {160, "TS_FEB", "TS_TSV"}, {161, "XXXXXX", "T_ACWL"},
        {170, "XXXXXX", "$TINTS"}, {179, "XXXXXX", "VALSOU"}, {187, "XXXXXX", "WATLEV"},
        {188, "XXXXXX", "CAT_TS"}, {189, "XXXXXX", ""},       {302, "XXXXXX", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S52Acronyms::objectCodeAcronym(c.code), c.object) << c.code;
        EXPECT_EQ(S52Acronyms::attributeCodeAcronym(c.code), c.attribute) << c.code;
    }
    EXPECT_EQ(S52Acronyms::objectCode("LIGHTS"), 75u);
    EXPECT_EQ(S52Acronyms::attributeCode("$CHARS"), 74u);
    // XXXXXX is what code 0 gives, and it leads back to 0. Names that are not in the list give 0
    // too, so 0 means no such object or attribute.
    EXPECT_EQ(S52Acronyms::objectCode("XXXXXX"), 0u);
    EXPECT_EQ(S52Acronyms::objectCode("M_COVR"), 0u);
    EXPECT_EQ(S52Acronyms::attributeCode("nonsense"), 0u);
    // Every code has its own acronym.
    for (unsigned code = 1; code < S52Acronyms::attributeCount; ++code)
        EXPECT_EQ(S52Acronyms::attributeCode(S52Acronyms::attributeCodeAcronym(code)), code);
    // If two codes shared an acronym, the reverse look-up could return only one of them and the
    // other would fail here. Code 0 is left out because it stands for no match.
    for (unsigned code = 1; code < S52Acronyms::objectCount; ++code)
        EXPECT_EQ(S52Acronyms::objectCode(S52Acronyms::objectCodeAcronym(code)), code);
}

} // namespace
} // namespace marlix::s52_dai_reader_test
