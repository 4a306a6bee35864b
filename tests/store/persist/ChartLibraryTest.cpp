// The chart-library documents: catalog, cell and update. Their packed form and constructors, the
// cell's hash, unpacking a catalog over the cells it holds, and a catalog row written by the
// sqlite3 shell that is hydrated, edited, stored and read back by a fresh basket.

#include "platform/Process.h"
#include "store/Printers.h"
#include "store/persist/Basket.h"
#include "store/persist/Catalog.h"
#include "store/persist/SQLitePersist.h"
#include "store/persist/TestDomains.h"
#include "store/ui/Dates.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace chart_library_test {

using namespace marlix;

namespace {

// Runs the action with gtest's stdout capture on and returns what it wrote, so tests can look for
// the lines that unpacking prints. gtest allows one stdout capture at a time, so calls must not be
// nested.
template <class F>
std::string printed(F&& action)
{
    ::testing::internal::CaptureStdout();
    action();
    return ::testing::internal::GetCapturedStdout();
}

// Compact text, so a failure shows the documents (keys are sorted either way).
QString jsonText(const QJsonObject& document) { return QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)); }

// The extras come in by value and the iden and type are inserted last, so they win over the same
// keys in the extras and the caller's object stays as it was.
QJsonObject cellDocument(const QString& iden, QJsonObject extra = {})
{
    extra.insert("iden", iden);
    extra.insert("type", "cell");
    return extra;
}

// The number is text, not a JSON number, so leading zeros as in "001" survive.
QJsonObject deltaDocument(const QString& iden, const QString& number)
{
    return {{"iden", iden}, {"type", "delta"}, {"number", number}};
}

class PersistChartLibrary : public ::testing::Test {
protected:
    // The prefix list ["Marlix"] finds the element classes of "cells" and "deltas".
    void SetUp() override { test::registerTestDomains(); }
};

} // namespace

TEST_F(PersistChartLibrary, NewObjectsPackTheirDefaults)
{
    // The second of slack on either side allows for a stored text that keeps whole seconds: a cell
    // made at 12:00:00.7 would read back as 12:00:00, which is earlier than an exact start time.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const auto cell = Domain::makeNew<Cell>();
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);

    // List equality also checks the order: the keys shared with the other documents come first,
    // then the cell's own.
    EXPECT_EQ(cell->persistedKeys(),
              QStringList({"iden", "type", "modified", "key", "name", "title", "format", "east", "west", "north", "south",
                           "comment", "chartNo", "edition", "update", "updated", "issued", "scale", "isTopLevel",
                           "minScale", "maxScale", "deltas"}));
    // Deltas are packed inside the cell, yet they are not listed as a child path.
    EXPECT_TRUE(cell->childKeyPaths().isEmpty());
    // Each take() removes its key, so the values that differ from run to run are checked one by
    // one and leave the rest to be compared whole.
    QJsonObject packed = cell->pack();
    EXPECT_EQ(packed.take("iden"), *cell->iden());
    EXPECT_EQ(packed.take("type"), "cell");
    EXPECT_TRUE(packed.take("modified").isString());
    // Both dates are the one moment of construction, in the stored text form.
    const QString updated = packed.take("updated").toString();
    EXPECT_EQ(packed.take("issued").toString(), updated);
    const std::optional<QDateTime> made = dates::storeDate(updated);
    ASSERT_TRUE(made) << updated.toStdString();
    EXPECT_GE(*made, before);
    EXPECT_LE(*made, after);
    // Whole-object equality fails on a surplus key as well as on a wrong default, so a newly
    // persisted field has to be added here too.
    EXPECT_EQ(packed, QJsonObject({{"key", ""}, {"name", ""}, {"title", ""}, {"format", ""}, {"east", 0.0}, {"west", 0.0},
                                   {"north", 0.0}, {"south", 0.0}, {"comment", ""}, {"chartNo", 0}, {"edition", 0},
                                   {"update", 0}, {"scale", 0}, {"isTopLevel", true}, {"minScale", 5000},
                                   {"maxScale", 20000000}, {"deltas", QJsonArray()}}));

    const auto delta = Domain::makeNew<Delta>();
    EXPECT_EQ(delta->persistedKeys(), QStringList({"iden", "type", "modified", "number"}));
    // An absent key would give an undefined value, which is not equal to "", so this also shows
    // that the empty number is written.
    EXPECT_EQ(delta->pack().value("number"), "");
    EXPECT_EQ(delta->pack().value("type"), "delta");

    const auto catalog = Domain::makeNew<Catalog>();
    EXPECT_EQ(catalog->persistedKeys(),
              QStringList({"iden", "type", "modified", "fork", "vers", "path", "hidden", "cells"}));
    EXPECT_TRUE(catalog->childKeyPaths().isEmpty());
    packed = catalog->pack();
    EXPECT_EQ(packed.value("type"), "catalog");
    EXPECT_EQ(packed.value("path"), "");
    EXPECT_EQ(packed.value("hidden"), false);
    EXPECT_EQ(packed.value("cells"), QJsonArray());
    static_assert(!Catalog::kMadeWithParent, "a catalog is an anchor, made by its basket");
}

// Every constructor gives the fields their defaults, then runs its base's: identity, parent and
// state differ by constructor, the fields do not.
TEST_F(PersistChartLibrary, ConstructorsKeepTheDefaults)
{
    const auto parent = Domain::makeNew<Cell>();
    // The name is there to show that construction ignores it: each case below still expects an
    // empty name.
    const QJsonObject document{{"iden", "D1"}, {"type", "cell"}, {"name", "not yet unpacked"}};
    struct Made {
        const char* how;
        std::shared_ptr<Cell> cell;
        DomainStatus status;
        std::shared_ptr<Domain> parent;
    };
    // The three ways to make a cell differ in status: a new one is dirty, one made under a parent
    // starts clean, and one made from a document is loading until it is unpacked.
    for (const Made& m : {Made{"new", Domain::makeNew<Cell>(), DomainStatus::dirty, nullptr},
                          Made{"with a parent", Domain::make<Cell>(parent), DomainStatus::clean, parent},
                          Made{"from a document", Domain::makeFromDictionary<Cell>(document, parent),
                               DomainStatus::loading, parent}}) {
        SCOPED_TRACE(m.how);
        EXPECT_EQ(m.cell->status(), m.status);
        EXPECT_EQ(m.cell->parent(), m.parent);
        EXPECT_EQ(m.cell->name(), "");
        EXPECT_TRUE(m.cell->isTopLevel());
        EXPECT_EQ(m.cell->minScale(), 5000u);
        EXPECT_EQ(m.cell->maxScale(), 20000000u);
        // Two unset dates would compare equal, so the date's presence is asserted before the
        // comparison.
        ASSERT_TRUE(m.cell->updated());
        EXPECT_EQ(m.cell->updated(), m.cell->issued());
    }
    // The iden is the exception among the document's values: it is taken at construction, without
    // waiting for unpack.
    EXPECT_EQ(Domain::makeFromDictionary<Cell>(document, nullptr)->iden(), "D1");
    EXPECT_EQ(Domain::make<Delta>(parent)->number(), "");

    auto basket = Basket::make(std::make_unique<Persist>("Nothing"));
    const auto fresh = Anchor::makeInBasket<Catalog>(basket);
    EXPECT_EQ(fresh->basket(), basket);
    EXPECT_EQ(fresh->status(), DomainStatus::dirty);
    // The fork is checked relative to the basket's, one above it, and not against a fixed number.
    EXPECT_EQ(fresh->fork(), basket->fork() + 1);
    EXPECT_EQ(fresh->path(), "");
    const auto read = Anchor::makeInBasket<Catalog>(basket, {{"iden", "K"}, {"type", "catalog"}, {"hidden", true}});
    EXPECT_EQ(read->iden(), "K");
    EXPECT_EQ(read->status(), DomainStatus::loading);
    EXPECT_FALSE(read->hidden());  // the document's values arrive when it is unpacked
    // With no basket to take a fork from, the catalog starts at 0.
    const auto loose = Domain::makeFromDictionary<Catalog>({{"iden", "L"}}, nullptr);
    EXPECT_EQ(loose->basket(), nullptr);
    EXPECT_EQ(loose->fork(), 0);
}

TEST_F(PersistChartLibrary, CellsOfOneKeyHashAlikeAndStayDistinct)
{
    const auto a = Domain::makeNew<Cell>();
    const auto b = Domain::makeNew<Cell>();
    a->setKey(QStringLiteral("US5MA11M"));
    b->setKey(QStringLiteral("US5MA11M"));
    b->setName(QStringLiteral("another name"));
    EXPECT_EQ(a->hash(), b->hash());
    // The hash is that of the key alone, so the differing names set above play no part.
    EXPECT_EQ(a->hash(), qHash(QStringLiteral("US5MA11M")));
    // This compares the shared pointers, so it is about identity and not about contents.
    EXPECT_NE(a, b);
    // Three entries give two members: the repeated a is dropped, while b stays although its hash
    // equals a's.
    EXPECT_EQ(DomainSet({a, b, a}).size(), 2u);
    // The hash follows the current key, so changing the key of a cell held in a container that
    // hashes it this way would make it unfindable there.
    b->setKey(QStringLiteral("US5MA12M"));
    EXPECT_NE(a->hash(), b->hash());
}

TEST_F(PersistChartLibrary, UnpackingACatalogUpdatesKnownCellsAndMakesTheRest)
{
    // Making the catalog only gives it its identity; the unpack that follows fills in the fields
    // and moves it from loading to clean.
    const auto catalog = Domain::makeFromDictionary<Catalog>({{"iden", "CAT"}, {"type", "catalog"}}, nullptr);
    catalog->unpack({{"iden", "CAT"},
                     {"type", "catalog"},
                     {"path", "/charts/ENC_ROOT"},
                     {"cells", QJsonArray({cellDocument("A", {{"name", "first"},
                                                              {"minScale", 7000},
                                                              {"deltas", QJsonArray({deltaDocument("A1", "001")})}}),
                                           cellDocument("B", {{"name", "gone next"}})})}});
    ASSERT_EQ(catalog->cells().size(), 2u);
    // These pointers are kept so that the second unpack can be shown to reuse the same objects and
    // not merely equal ones.
    const auto a = catalog->cells()[0];
    const auto a1 = a->deltas().at(0);
    EXPECT_EQ(a->parent(), catalog);
    EXPECT_EQ(a1->parent(), a);
    EXPECT_EQ(catalog->status(), DomainStatus::clean);
    EXPECT_EQ(a->status(), DomainStatus::clean);

    std::string out = printed([&] {
        // Elements are matched by iden, not by position. The catalog holds [A, B] and the document
        // lists [C, A], so C is made, A is updated and moves to index 1, and B is dropped. The
        // same goes one level down, where [A1] becomes [A2, A1].
        catalog->unpack(
            {{"iden", "CAT"},
             {"type", "catalog"},
             {"cells",
              QJsonArray({cellDocument("C", {{"key", "new"}, {"chartNo", -3}, {"scale", 12000}}),
                          cellDocument("A", {{"name", "second"},
                                             {"shoreline", "an entry no cell has"},
                                             {"deltas", QJsonArray({deltaDocument("A2", "002"),
                                                                    deltaDocument("A1", "001 again")})}})})}});
    });
    ASSERT_EQ(catalog->cells().size(), 2u);
    EXPECT_EQ(catalog->path(), "/charts/ENC_ROOT");  // absent from the document: kept
    EXPECT_EQ(catalog->cells()[1], a);               // the same object, updated in place
    EXPECT_EQ(a->name(), "second");
    EXPECT_EQ(a->minScale(), 7000u);  // absent: kept
    ASSERT_EQ(a->deltas().size(), 2u);
    EXPECT_EQ(a->deltas()[1], a1);
    EXPECT_EQ(a1->number(), "001 again");
    EXPECT_EQ(a->deltas()[0]->number(), "002");
    const auto c = catalog->cells()[0];
    EXPECT_EQ(c->iden(), "C");
    EXPECT_EQ(c->parent(), catalog);
    EXPECT_EQ(c->scale(), 12000u);
    EXPECT_EQ(c->minScale(), 5000u);
    // A negative number is no unsigned value: skipped with its line, the default stays.
    EXPECT_EQ(c->chartNo(), 0u);
    EXPECT_NE(out.find("unpack [Cell] skipped \"chartNo\""), std::string::npos) << out;

    // A cell element that is no document, or has no iden, is skipped; the rest unpacks.
    out = printed([&] {
        // Of the three elements only A can be used: 3 is no object and the last has no iden. C is
        // not listed this time, so it leaves the catalog and one cell remains.
        catalog->unpack({{"iden", "CAT"}, {"cells", QJsonArray({3, cellDocument("A"), QJsonObject{{"name", "x"}}})}});
    });
    ASSERT_EQ(catalog->cells().size(), 1u);
    EXPECT_EQ(catalog->cells()[0], a);
    EXPECT_NE(out.find("not a document"), std::string::npos) << out;
    EXPECT_NE(out.find("no \"iden\" text"), std::string::npos) << out;
}

// Numbers above what the store's signed integers hold are kept at the largest, so a pack never
// writes a negative number that reading back would refuse.
TEST_F(PersistChartLibrary, UnsignedNumbersStayWithinTheStoresRange)
{
    const auto cell = Domain::makeNew<Cell>();
    // The largest quint64, 18446744073709551615, is cut to 9223372036854775807, the largest
    // qint64, while the edition below sits exactly on the limit and passes unchanged.
    cell->setScale(std::numeric_limits<quint64>::max());
    cell->setEdition(Cell::kLargestNumber);
    EXPECT_EQ(cell->scale(), Cell::kLargestNumber);
    // The value is read as an integer because a double cannot hold 9223372036854775807 and would
    // round it up by one.
    EXPECT_EQ(cell->pack().value("scale").toInteger(), std::numeric_limits<qint64>::max());
    // Making the cell from the document leaves the numbers at their defaults, so the unpack on the
    // next line is what brings them in.
    const auto read = Domain::makeFromDictionary<Cell>(cell->pack(), nullptr);
    read->unpack(cell->pack());
    EXPECT_EQ(read->scale(), Cell::kLargestNumber);
    EXPECT_EQ(read->edition(), Cell::kLargestNumber);
}

namespace {

// The store's file, the sqlite3 shell's row and baskets over it.
class PersistChartLibraryStore : public PersistChartLibrary {
protected:
    // This override replaces the base SetUp, so the base must be called first or the element
    // classes would not be registered.
    void SetUp() override
    {
        PersistChartLibrary::SetUp();
        folder_ = QDir::tempPath() + "/chartlibrary";
        QDir().mkpath(folder_);
        // The folder is shared, but the file is named after the running test, so tests do not see
        // each other's rows. A file left by an earlier run is removed next.
        name_ = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QFile::remove(folder_ + "/" + name_ + ".sql");
        SQLitePersist(name_, folder_).wipe();  // the tables exist before the shell writes
    }

    // Each call makes a new basket with its own persist over the same file, so what a second
    // basket holds was read from storage and not taken from the first one's objects.
    std::shared_ptr<Basket> open() { return Basket::make(std::make_unique<SQLitePersist>(name_, folder_)); }

    // The shell's answer, or none when it is missing.
    std::optional<QString> shell(const QString& sql)
    {
        if (Process::findExecutable("sqlite3").isEmpty())
            return std::nullopt;
        // The statement is passed as one argument, so its quotes and spaces need no escaping for a
        // command line.
        const ProcessResult run = Process::run("sqlite3", {folder_ + "/" + name_ + ".sql", sql}, {{}, 60000});
        EXPECT_EQ(run.exitCode, 0) << run.errorOutput.toStdString();
        // The trim removes the newline that ends the shell's output. An INSERT prints nothing and
        // gives an empty string, which is still a value and so differs from the missing shell's
        // nullopt.
        return QString::fromUtf8(run.output).trimmed();
    }

    QString folder_;
    QString name_;
};

} // namespace

TEST_F(PersistChartLibraryStore, ShellWrittenCatalogIsEditedStoredAndReadBack)
{
    // The three cells cover different cases: C1 has nearly every field and two deltas, C2 has a
    // key no cell knows, and C3 leaves out most fields so that defaults show. The text is placed
    // between single quotes in the SQL below, so it must contain none itself.
    const QString row = QStringLiteral(R"({"iden":"CAT1","type":"catalog","fork":1,"vers":3,"path":"/charts/ENC_ROOT",)"
                                       R"("hidden":false,"cells":[)"
                                       R"({"iden":"C1","type":"cell","key":"US5MA11M","name":"Boston Harbor",)"
                                       R"("chartNo":13272,"edition":12,"update":2,"scale":20000,"east":-70.9,)"
                                       R"("west":-71.1,"north":42.4,"south":42.3,"isTopLevel":false,)"
                                       R"("minScale":3000,"maxScale":90000,"issued":"2024-03-01T12:00:00+0000",)"
                                       R"("deltas":[{"iden":"D1","type":"delta","number":"001"},)"
                                       R"({"iden":"D2","type":"delta","number":"002"}]},)"
                                       R"({"iden":"C2","type":"cell","key":"US4MA23M","shoreline":"unknown key"},)"
                                       R"({"iden":"C3","type":"cell","key":"US3EC10M","maxScale":350000}]})");
    const std::optional<QString> wrote =
        shell(QStringLiteral("INSERT INTO Document VALUES ('CAT1', 'catalog', NULL, '%1', 1);").arg(row));
    if (!wrote) {
        // On CI a missing shell is a failure, since a skip there would go unnoticed; elsewhere the
        // test is only skipped.
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "the sqlite3 shell is missing";
        GTEST_SKIP() << "the sqlite3 shell is missing";
    }

    auto basket = open();
    const auto catalogs = basket->all<Catalog>();
    ASSERT_EQ(catalogs.size(), 1u);
    const auto catalog = catalogs[0];
    EXPECT_EQ(catalog->vers(), 3);
    EXPECT_EQ(catalog->path(), "/charts/ENC_ROOT");
    ASSERT_EQ(catalog->cells().size(), 3u);
    const auto c1 = catalog->cells()[0];
    EXPECT_EQ(c1->chartNo(), 13272u);
    EXPECT_DOUBLE_EQ(c1->east(), -70.9);
    EXPECT_FALSE(c1->isTopLevel());
    EXPECT_EQ(c1->issued(), QDateTime(QDate(2024, 3, 1), QTime(12, 0), QTimeZone::utc()));
    ASSERT_EQ(c1->deltas().size(), 2u);
    EXPECT_EQ(c1->deltas()[1]->number(), "002");
    EXPECT_EQ(catalog->cells()[1]->key(), "US4MA23M");
    EXPECT_EQ(catalog->cells()[2]->minScale(), 5000u);  // missing: the default
    EXPECT_EQ(catalog->cells()[2]->maxScale(), 350000u);
    // The basket hands out one object per iden: looking it up gives the same pointer that all()
    // returned.
    EXPECT_EQ(basket->find("CAT1"), catalog);

    // Edits of a cell and of an update reach the catalog, which is written whole.
    std::shared_ptr<Cell> added;
    basket->transaction([&] {
        c1->setName(QStringLiteral("Boston Inner Harbor"));
        c1->deltas()[0]->setNumber(QStringLiteral("001A"));
        added = Domain::make<Cell>(catalog);
        added->setKey(QStringLiteral("US5MA12M"));
        // This is a copy of the list, so the push_back alone does not touch the catalog; setCells
        // puts the longer list in place.
        auto cells = catalog->cells();
        cells.push_back(added);
        catalog->setCells(cells);
    });
    EXPECT_EQ(catalog->status(), DomainStatus::clean);
    // The shell reads the file directly, so this checks the stored JSON without relying on the
    // code under test to read it. It separates columns with "|", and the added cell is at index 3,
    // after the three from the row.
    EXPECT_EQ(shell("SELECT json_extract(JSON, '$.cells[0].name'), json_extract(JSON, '$.cells[0].deltas[0].number'), "
                    "json_extract(JSON, '$.cells[3].key') FROM Document"),
              "Boston Inner Harbor|001A|US5MA12M");

    // Saving the catalog announced nothing for its cells, yet a later change of the same cell
    // and update is noticed and stored: it must not be lost after the first save.
    int cellSaves = 0;
    // The block is added after the first transaction, so it counts only saves from the second one
    // on.
    basket->addBlock<Cell>(DomainAction::save, [&](const std::shared_ptr<Domain>&) { ++cellSaves; });
    basket->transaction([&] {
        c1->setName(QStringLiteral("Boston Harbor again"));
        c1->deltas()[0]->setNumber(QStringLiteral("001B"));
        added->setScale(22000);
    });
    EXPECT_EQ(cellSaves, 0);
    const QJsonObject written = catalog->pack();
    EXPECT_EQ(written.value("cells")[0]["name"], "Boston Harbor again");
    EXPECT_EQ(written.value("cells")[0]["deltas"][0]["number"], "001B");
    // C2 came in with "shoreline", but a pack writes only known keys, so the entry is gone once
    // the catalog is written whole.
    EXPECT_FALSE(written.value("cells")[1].toObject().contains("shoreline"));

    auto fresh = open();
    const auto back = fresh->all<Catalog>();
    ASSERT_EQ(back.size(), 1u);
    // A different pointer shows that the second basket built its own catalog, which makes the text
    // comparison below a real round trip through the file.
    EXPECT_NE(back[0], catalog);
    EXPECT_EQ(jsonText(back[0]->pack()), jsonText(written));
    EXPECT_EQ(back[0]->cells()[3]->scale(), 22000u);
}

// The cells are not the catalog's children: deleting it leaves their states and hooks alone.
TEST_F(PersistChartLibraryStore, DeletingTheCatalogLeavesItsCellsAlone)
{
    auto basket = open();
    std::shared_ptr<Catalog> catalog;
    std::shared_ptr<Cell> cell;
    basket->transaction([&] {
        catalog = basket->create<Catalog>();
        cell = Domain::make<Cell>(catalog);
        catalog->setCells({cell});
    });
    int cellDeletes = 0;
    // The block is added before the delete, so a delete announced for the cell would be counted.
    basket->addBlock<Cell>(DomainAction::delete_, [&](const std::shared_ptr<Domain>&) { ++cellDeletes; });
    basket->transaction([&] { catalog->deleteObject(); });
    EXPECT_EQ(catalog->status(), DomainStatus::deleted);
    EXPECT_EQ(cell->status(), DomainStatus::clean);
    EXPECT_EQ(cellDeletes, 0);
    // A new basket reads the file again, which shows that the row itself is gone and not just the
    // object in memory.
    EXPECT_TRUE(open()->all<Catalog>().empty());
}

} // namespace chart_library_test
