// Anchors, the basket's identity map and finders, its transactions and callbacks, and the
// settings document, over a real SQLite store in the test's private folder. What a test stored
// is read back by a fresh store and basket over the same file and by the sqlite3 shell.

#include "platform/MainQueue.h"
#include "platform/Process.h"
#include "platform/SaveReports.h"
#include "store/Printers.h"
#include "store/persist/Basket.h"
#include "store/persist/SQLitePersist.h"
#include "store/persist/Settings.h"
#include "store/persist/SettingsPeers.h"
#include "store/persist/TestDomains.h"
#include "store/ui/JSON.h"
#include "support/TestBarriers.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>

#include <sqlite3.h>

#include <atomic>
#include <limits>
#include <stdexcept>
#include <map>
#include <set>
#include <thread>

namespace basket_test {

using namespace marlix;
using namespace marlix::test;

namespace {

// An anchor with a unique text "code", a number and children.
class TestPlace : public Anchor {
public:
    static constexpr const char* kQualifiedName = "Marlix.TestPlace";
    QString qualifiedClassName() const override { return QString::fromLatin1(kQualifiedName); }
    const std::optional<QString>& code() const { return code_; }
    void setCode(std::optional<QString> v) { change("code", code_, std::move(v)); }
    qint64 depth() const { return depth_; }
    void setDepth(qint64 v) { change("depth", depth_, v); }
    const std::vector<std::shared_ptr<TestChild>>& spots() const { return spots_; }
    void setSpots(std::vector<std::shared_ptr<TestChild>> v) { change("spots", spots_, std::move(v)); }

    int willCommits = 0;
    void willCommit() override { ++willCommits; }

private:
    std::optional<QString> code_;
    qint64 depth_ = 0;
    std::vector<std::shared_ptr<TestChild>> spots_;
};

// An anchor whose unique field is a number.
class TestBoat : public Anchor {
public:
    static constexpr const char* kQualifiedName = "Marlix.TestBoat";
    QString qualifiedClassName() const override { return QString::fromLatin1(kQualifiedName); }
    qint64 number() const { return number_; }
    void setNumber(qint64 v) { change("number", number_, v); }

private:
    qint64 number_ = 0;
};

// An anchor with a fraction, whose packing throws when it is told to.
class TestGauge : public Anchor {
public:
    static constexpr const char* kQualifiedName = "Marlix.TestGauge";
    QString qualifiedClassName() const override { return QString::fromLatin1(kQualifiedName); }
    double level() const { return level_; }
    void setLevel(double v) { change("level", level_, v); }
    bool throwOnPack = false;
    DomainPacker packer(const QString& key) const override
    {
        if (key == "level" && throwOnPack)
            return [](const DomainValue&) -> QJsonValue { throw std::runtime_error("gauge out of order"); };
        return Anchor::packer(key);
    }

private:
    double level_ = 0;
};

void registerBasketTestDomains()
{
    static const bool done = [] {
        registerTestDomains();
        DomainRegistry& registry = DomainRegistry::shared();
        DomainClass place(TestPlace::kQualifiedName, Anchor::kQualifiedName, [] { return std::make_shared<TestPlace>(); });
        place.persisted({"code", "depth"})
            .children({"spots"})
            .property<TestPlace>("code", &TestPlace::code, &TestPlace::setCode)
            .property<TestPlace>("depth", &TestPlace::depth, &TestPlace::setDepth)
            .property<TestPlace>("spots", &TestPlace::spots, &TestPlace::setSpots);
        registry.add(std::move(place));
        DomainClass boat(TestBoat::kQualifiedName, Anchor::kQualifiedName, [] { return std::make_shared<TestBoat>(); });
        boat.persisted({"number"}).property<TestBoat>("number", &TestBoat::number, &TestBoat::setNumber);
        registry.add(std::move(boat));
        DomainClass gauge(TestGauge::kQualifiedName, Anchor::kQualifiedName, [] { return std::make_shared<TestGauge>(); });
        gauge.persisted({"level"}).property<TestGauge>("level", &TestGauge::level, &TestGauge::setLevel);
        registry.add(std::move(gauge));
        return true;
    }();
    (void)done;
}

template <class F>
std::string printed(F&& action)
{
    ::testing::internal::CaptureStdout();
    action();
    return ::testing::internal::GetCapturedStdout();
}

bool shellRequired() { return qEnvironmentVariable("CI") == QLatin1String("true"); }

// Counts the store transactions the basket runs.
class CountingStore : public SQLitePersist {
public:
    using SQLitePersist::SQLitePersist;
    std::atomic<int> transactions{0};
    // Widens the gap between a transaction's packing and its write (pacing, not a handshake):
    // a basket that wrote after releasing its queue would let another transaction overtake.
    std::atomic<bool> hesitate{false};
    bool transaction(const std::function<bool()>& body) override
    {
        ++transactions;
        for (int i = 0; hesitate && i < 100; ++i)
            std::this_thread::yield();
        return SQLitePersist::transaction(body);
    }
    // Writes that put an older "depth" over a newer one (the store runs them one at a time).
    int regressions = 0;
    std::map<QString, qint64> depths;
    bool insertDocument(const QString& iden, const QJsonObject& document) override
    {
        const qint64 depth = document.value("depth").toInteger();
        if (depth < depths[iden])
            ++regressions;
        depths[iden] = depth;
        return SQLitePersist::insertDocument(iden, document);
    }
};

// Records the engine resets and whether each ran on the main thread.
struct RecordingPeers : SettingsPeers {
    int resets = 0;
    int offMain = 0;
    void resetEngineTiles() override
    {
        ++resets;
        if (!MainQueue::isMainThread())
            ++offMain;
    }
};

class PersistBasket : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerBasketTestDomains();
        folder_ = QDir::tempPath() + "/basket";
        QDir().mkpath(folder_);
        name_ = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QFile::remove(path());
        basket_ = open();
    }

    QString path() const { return folder_ + "/" + name_ + ".sql"; }

    // A store and basket over the test's file, with the unique fields recorded.
    std::shared_ptr<Basket> open(SQLitePersist::BusySleep sleep = [] {})
    {
        auto store = std::make_unique<CountingStore>(name_, folder_, std::move(sleep));
        store_ = store.get();
        store->setOnly("testPlace", "code");
        store->setOnly("testBoat", "number");
        return Basket::make(std::move(store));
    }

    // The shell's view of the Document table: iden → parsed JSON.
    std::optional<std::map<QString, QJsonObject>> shellDocuments()
    {
        const ProcessResult run = Process::run("sqlite3", {path(), "SELECT Iden || char(9) || JSON FROM Document"}, {{}, 60000});
        if (!run.started)
            return std::nullopt;
        std::map<QString, QJsonObject> documents;
        for (const QString& line : QString::fromUtf8(run.output).split('\n', Qt::SkipEmptyParts)) {
            const qsizetype tab = line.indexOf('\t');
            documents[line.left(tab)] = json::jsonObject(line.mid(tab + 1));
        }
        return documents;
    }

    // The file holds exactly the packs of `live`, as a fresh store and basket and the shell
    // read them.
    void expectStored(const std::vector<std::shared_ptr<Anchor>>& live)
    {
        std::map<QString, QJsonObject> expected;
        for (const auto& anchor : live)
            expected[*anchor->iden()] = anchor->pack();
        SQLitePersist fresh(name_, folder_);
        std::map<QString, QJsonObject> read;
        for (const QJsonObject& document : fresh.allDocuments())
            read[document.value("iden").toString()] = document;
        EXPECT_EQ(read, expected);
        auto reader = Basket::make(std::make_unique<SQLitePersist>(name_, folder_));
        for (const auto& [iden, document] : expected) {
            const auto found = reader->find(iden);
            ASSERT_TRUE(found) << iden.toStdString();
            EXPECT_EQ(found->pack(), document);
            EXPECT_EQ(found->status(), DomainStatus::clean);
        }
        const auto shell = shellDocuments();
        if (!shell) {
            EXPECT_FALSE(shellRequired()) << "the sqlite3 shell is missing";
            return;
        }
        EXPECT_EQ(*shell, expected);
    }

    QString folder_;
    QString name_;
    CountingStore* store_ = nullptr;
    std::shared_ptr<Basket> basket_;
};

std::vector<std::shared_ptr<Anchor>> anchors(std::initializer_list<std::shared_ptr<Anchor>> list) { return list; }

} // namespace

// --- Anchors ---

TEST_F(PersistBasket, AnchorLifecycle)
{
    EXPECT_EQ(Domain::makeNew<Anchor>()->persistedKeys(), QStringList({"iden", "type", "modified", "fork", "vers"}));
    EXPECT_EQ(Domain::makeNew<Settings>()->persistedKeys().last(), "largeText");

    QStringList heard;
    for (const auto action : {DomainAction::create, DomainAction::edit, DomainAction::delete_})
        basket_->addBlock<TestPlace>(action, [&heard, action](const std::shared_ptr<Domain>& d) { heard.append(d->className() + " " + domainActionName(action)); });
    basket_->addBlock<TestChild>(DomainAction::delete_, [&](const std::shared_ptr<Domain>& d) {
        heard.append(static_cast<TestChild&>(*d).name().value_or("?") + " delete");
    });

    // Made: dirty, cached, in the dirty set, the basket's generation plus one.
    basket_->setFork(41);
    auto place = basket_->create<TestPlace>();
    EXPECT_EQ(place->status(), DomainStatus::dirty);
    EXPECT_EQ(place->fork(), 42);
    EXPECT_EQ(place->anchor(), place);
    EXPECT_EQ(basket_->find(*place->iden()), place);
    EXPECT_EQ(basket_->dirty().count(), 1u);
    EXPECT_EQ(heard, QStringList({"TestPlace create"}));
    basket_->setFork(0);
    basket_->transaction({});
    EXPECT_EQ(place->status(), DomainStatus::clean);
    EXPECT_EQ(basket_->dirty().count(), 0u);

    // Two edits before a commit: one dirty entry, the generation plus one, not two.
    place->setDepth(5);
    place->setCode(QString("A"));
    EXPECT_EQ(place->fork(), 1);
    EXPECT_EQ(basket_->dirty().count(), 1u);
    EXPECT_EQ(heard, QStringList({"TestPlace create", "TestPlace edit"}));  // the second write is no new edit
    basket_->transaction({});
    expectStored(anchors({place}));

    // A child's change edits its anchor.
    heard.clear();
    auto first = Domain::make<TestChild>(place);
    first->setName(QString("first"));
    auto second = Domain::make<TestChild>(place);
    second->setName(QString("second"));
    basket_->transaction([&] { place->setSpots({first, second}); });
    EXPECT_EQ(first->status(), DomainStatus::clean);
    second->setName(QString("renamed"));
    EXPECT_EQ(place->status(), DomainStatus::dirty);
    EXPECT_EQ(basket_->dirty().count(), 1u);
    basket_->transaction({});
    expectStored(anchors({place}));

    // Deleted: every child in order, out of the identity map at once, still in the dirty set.
    heard.clear();
    place->deleteObject();
    EXPECT_EQ(heard, QStringList({"TestPlace delete", "first delete", "renamed delete"}));
    EXPECT_EQ(first->status(), DomainStatus::deleted);
    EXPECT_EQ(second->status(), DomainStatus::deleted);
    EXPECT_FALSE(basket_->cache()[*place->iden()].operator std::optional<std::shared_ptr<Anchor>>());
    EXPECT_EQ(basket_->dirty().count(), 1u);
    place->edit();
    EXPECT_EQ(place->status(), DomainStatus::deleted);
    basket_->transaction({});
    expectStored({});
    EXPECT_EQ(basket_->find(*place->iden()), nullptr);

    // Without a basket nothing is announced, the generation stays and no dirty set is reached.
    heard.clear();
    auto loose = Domain::makeNew<TestPlace>();
    loose->setDepth(3);
    EXPECT_EQ(loose->status(), DomainStatus::dirty);
    EXPECT_EQ(loose->fork(), 0);
    EXPECT_TRUE(heard.isEmpty());
}

// --- Identity map and finders ---

TEST_F(PersistBasket, GenerationFromTheForkMemory)
{
    struct Case {
        std::optional<QString> memory;
        qint64 fork;
        bool line;
    };
    for (const Case& c : {Case{std::nullopt, 0, false}, Case{"41", 41, false}, Case{"-3", -3, false},
                          Case{"9000000000", 9000000000LL, false}, Case{"", 0, true}, Case{"4x", 0, true}}) {
        SCOPED_TRACE(c.memory.value_or("(absent)").toStdString());
        if (c.memory)
            basket_->writeMemory("fork", *c.memory);
        else
            basket_->deleteMemory("fork");
        std::shared_ptr<Basket> again;
        const std::string out = printed([&] { again = open(); });
        EXPECT_EQ(again->fork(), c.fork);
        EXPECT_EQ(out.find("not a decimal number") != std::string::npos, c.line) << out;
    }
}

TEST_F(PersistBasket, FindersKeepOneObjectPerIden)
{
    auto place = basket_->create<TestPlace>("X");
    place->setCode(QString("X"));
    auto boat = basket_->create<TestBoat>();
    boat->setNumber(5);
    // The unique value finds the new object before any commit.
    EXPECT_EQ(basket_->find<TestPlace>("X"), place);
    basket_->transaction({});
    expectStored(anchors({place, boat}));

    // A new basket: the store answers, then the cache.
    auto basket = open();
    const auto found = basket->find(*place->iden());
    ASSERT_TRUE(found);
    EXPECT_NE(found, place);
    EXPECT_EQ(basket->find(*place->iden()), found);
    EXPECT_EQ(basket->find<TestPlace>("X"), found);
    EXPECT_EQ(basket->findFirst<TestPlace>("code", "X"), found);
    EXPECT_EQ(basket->all<TestPlace>(), std::vector<std::shared_ptr<TestPlace>>({std::static_pointer_cast<TestPlace>(found)}));
    EXPECT_EQ(basket->all<TestPlace>("code", "Y"), std::vector<std::shared_ptr<TestPlace>>());
    // A number as the unique value: "testBoat:5".
    const auto boatFound = basket->find<TestBoat>("5");
    ASSERT_TRUE(boatFound);
    EXPECT_EQ(basket->onlyToIden()["testBoat:5"].operator std::optional<QString>(), boat->iden());
    basket->clearCache();
    const auto rebuilt = basket->find(*place->iden());
    ASSERT_TRUE(rebuilt);
    EXPECT_NE(rebuilt, found);
    EXPECT_EQ(rebuilt->pack(), place->pack());

    // Neither cached nor stored: none, nothing cached.
    EXPECT_EQ(basket->find("NOWHERE"), nullptr);
    EXPECT_FALSE(basket->cache()["NOWHERE"].operator std::optional<std::shared_ptr<Anchor>>());
    EXPECT_EQ(basket->find<TestPlace>("Z"), nullptr);

    // Rows in order, the cached object in its place.
    const QJsonObject a{{"iden", "A"}, {"type", "testPlace"}, {"fork", 1}, {"code", "a"}};
    const QJsonObject c{{"iden", "C"}, {"type", "testPlace"}, {"fork", 1}, {"code", "c"}};
    const auto rows = basket->hydrateRows({a, rebuilt->pack(), c}, Basket::classOf<TestPlace>());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(*rows[0]->iden(), "A");
    EXPECT_EQ(rows[1], rebuilt);
    EXPECT_EQ(*rows[2]->iden(), "C");
    EXPECT_EQ(basket->hydrateAnyRows({c, a}), Basket::Anchors({rows[2], rows[0]}));
    EXPECT_EQ(basket->find<TestPlace>("c"), rows[2]);
    EXPECT_EQ(basket->hydrateDirty(QJsonObject{{"iden", "D"}, {"type", "testBoat"}, {"fork", 1}})->status(), DomainStatus::dirty);
    EXPECT_EQ(basket->dirty().count(), 1u);
}

TEST_F(PersistBasket, RowsThatAreNoAnchorAreSkipped)
{
    struct Case {
        const char* what;
        QJsonObject row;
        const char* line;
    };
    const Case cases[] = {
        {"no iden", QJsonObject{{"type", "testPlace"}}, "no \"iden\" text"},
        {"iden not text", QJsonObject{{"iden", 7}, {"type", "testPlace"}}, "no \"iden\" text"},
        {"no type", QJsonObject{{"iden", "N1"}}, "no \"type\" text"},
        {"unknown type", QJsonObject{{"iden", "N2"}, {"type", "galleon"}}, "names no anchor class"},
        {"not an anchor", QJsonObject{{"iden", "N3"}, {"type", "testChild"}}, "names no anchor class"},
    };
    const QJsonObject good{{"iden", "G"}, {"type", "testPlace"}, {"fork", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<Anchor> one;
        Basket::Anchors list;
        const std::string out = printed([&] {
            one = basket_->hydrate(c.row);
            list = basket_->hydrateAnyRows({c.row, good});
        });
        EXPECT_EQ(one, nullptr);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(*list[0]->iden(), "G");
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
    // With a given class only the iden and type texts are needed.
    const std::string out = printed([&] { EXPECT_EQ(basket_->adopt(QJsonObject{{"type", "testPlace"}}, Basket::classOf<TestPlace>()), nullptr); });
    EXPECT_NE(out.find("no \"iden\" text"), std::string::npos) << out;
    EXPECT_EQ(basket_->adopt(QJsonObject{{"iden", "Q"}, {"type", "testBoat"}}, Basket::classOf<TestChild>()), nullptr);
}

// --- Transactions and callbacks ---

TEST_F(PersistBasket, TransactionsWriteWholeAnchorsOnce)
{
    // Nothing changed: no store transaction.
    basket_->transaction([] {});
    EXPECT_EQ(store_->transactions, 0);

    std::shared_ptr<TestPlace> place;
    std::shared_ptr<TestChild> spot;
    basket_->transaction([&] {
        place = basket_->create<TestPlace>("P");
        place->setCode(QString("P"));
        spot = Domain::make<TestChild>(place);
        spot->setName(QString("buoy"));
        place->setSpots({spot});
    });
    EXPECT_EQ(store_->transactions, 1);
    expectStored(anchors({place}));

    // One child changes: its anchor's whole document is written; both end clean.
    const int before = place->willCommits;
    basket_->transaction([&] { spot->setName(QString("light")); });
    EXPECT_EQ(store_->transactions, 2);
    EXPECT_EQ(place->willCommits, before + 1);
    EXPECT_EQ(place->status(), DomainStatus::clean);
    EXPECT_EQ(spot->status(), DomainStatus::clean);
    expectStored(anchors({place}));

    // Made and deleted in one transaction: nothing stored for it.
    basket_->transaction([&] { basket_->create<TestBoat>()->deleteObject(); });
    EXPECT_EQ(store_->transactions, 3);
    expectStored(anchors({place}));

    // A transaction started inside one runs at once, in it.
    basket_->transaction([&] {
        basket_->transaction([&] { place->setDepth(9); });
        EXPECT_EQ(place->status(), DomainStatus::dirty);
    });
    EXPECT_EQ(store_->transactions, 4);
    expectStored(anchors({place}));

    // Deleting a uniquely keyed anchor drops its key and its document.
    EXPECT_TRUE(basket_->onlyToIden()["testPlace:P"].operator std::optional<QString>());
    basket_->transaction([&] { place->deleteObject(); });
    EXPECT_FALSE(basket_->onlyToIden()["testPlace:P"].operator std::optional<QString>());
    EXPECT_EQ(basket_->find<TestPlace>("P"), nullptr);
    expectStored({});
}

TEST_F(PersistBasket, DirtyCallbacksJoinTheSameTransaction)
{
    std::shared_ptr<TestPlace> place;
    std::shared_ptr<TestBoat> boat;
    basket_->transaction([&] {
        place = basket_->create<TestPlace>();
        boat = basket_->create<TestBoat>();
    });
    QStringList heard;
    for (const auto action : {DomainAction::edit, DomainAction::dirty, DomainAction::save}) {
        basket_->addBlock<TestPlace>(action, [&, action](const std::shared_ptr<Domain>&) { heard.append("place " + domainActionName(action)); });
        basket_->addBlock([&, action](const std::shared_ptr<Domain>&) { heard.append("boat " + domainActionName(action)); },
                          "Marlix.TestBoat", action);
    }
    // The place's "dirty" edits the boat, which the same pass loop then settles.
    basket_->addBlock<TestPlace>(DomainAction::dirty, [&](const std::shared_ptr<Domain>&) { boat->setNumber(boat->number() + 1); });
    basket_->addBlock<TestPlace>(DomainAction::dirty, [&](const std::shared_ptr<Domain>&) { heard.append("place dirty, second"); });
    const int before = store_->transactions;
    basket_->transaction([&] { place->setDepth(1); });
    EXPECT_EQ(store_->transactions, before + 1);
    EXPECT_EQ(heard, QStringList({"place edit", "place dirty", "boat edit", "place dirty, second", "boat dirty", "place save",
                                  "boat save"}));
    EXPECT_EQ(boat->status(), DomainStatus::clean);
    expectStored(anchors({place, boat}));
    EXPECT_EQ(Basket::blockKey("Marlix.TestBoat", DomainAction::delete_), "TestBoat_delete");
}

// A task handed over inside a transaction runs after it, on the basket's queue, once its
// documents are written: a listener hears of many changes once, with the outcome stored.
TEST_F(PersistBasket, AfterTransactionsRunsOnceTheDocumentsAreWritten)
{
    std::shared_ptr<TestPlace> place;
    basket_->transaction([&] { place = basket_->create<TestPlace>(); });
    std::thread::id queueThread;
    std::thread::id ranOn;
    qint64 storedDepth = -1;
    std::atomic<bool> ran{false};
    basket_->transaction([&] {
        queueThread = std::this_thread::get_id();
        place->setDepth(7);
        basket_->afterTransactions([&] {
            ranOn = std::this_thread::get_id();
            storedDepth = store_->document(*place->iden()).value_or(QJsonObject()).value("depth").toInteger(-1);
            ran = true;
        });
        EXPECT_FALSE(ran) << "run inside the transaction";
    });
    basket_->transaction([] {}); // queued behind the task
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, queueThread);
    EXPECT_EQ(storedDepth, 7);
}

TEST_F(PersistBasket, WipesAndSyncPayload)
{
    // No documents of the pending generation and no "fork" memory.
    QJsonObject payload = basket_->syncPayload();
    EXPECT_EQ(payload, QJsonObject({{"documents", QJsonArray()}, {"deleted", QJsonArray()}, {"memories", QJsonArray()}}));

    std::shared_ptr<TestPlace> place;
    basket_->transaction([&] {
        place = basket_->create<TestPlace>();
        basket_->writeMemory("sailor.iden", *place->iden());
    });
    basket_->writeServerMemory("units", "metric");
    basket_->writeMemory("fork", "0");
    payload = basket_->syncPayload();
    EXPECT_EQ(payload.value("fork"), "0");
    EXPECT_EQ(payload.value("documents"), QJsonArray({place->pack()}));
    EXPECT_EQ(payload.value("deleted"), QJsonArray());
    EXPECT_EQ(payload.value("memories"), QJsonArray({QJsonObject{{"name", "units"}, {"value", "metric"}, {"fork", 1}}}));
    EXPECT_EQ(basket_->forkAnchors(), Basket::Anchors({place}));

    int blocks = 0;
    basket_->addBlock<TestPlace>(DomainAction::create, [&](const std::shared_ptr<Domain>&) { ++blocks; });
    basket_->onlyToIden()["testPlace:kept"] = QString("K");
    const QString iden = *place->iden();
    basket_->setFork(7);
    basket_->create<TestBoat>();
    basket_->wipeDocuments();
    EXPECT_EQ(basket_->fork(), 0);
    EXPECT_EQ(basket_->dirty().count(), 0u);
    EXPECT_EQ(basket_->find(iden), nullptr);
    EXPECT_EQ(basket_->readMemory("sailor.iden"), iden);
    basket_->create<TestBoat>();
    basket_->wipe();
    EXPECT_EQ(basket_->readMemory("sailor.iden"), std::nullopt);
    EXPECT_EQ(basket_->dirty().count(), 0u);
    EXPECT_EQ(basket_->onlyToIden()["testPlace:kept"].operator std::optional<QString>(), "K");
    basket_->create<TestPlace>();
    EXPECT_EQ(blocks, 1);  // the callbacks stay
    expectStored({});
}

// Two threads run transactions on the same anchors while a third marks them dirty outside
// any; the stored documents end equal to the objects, and no update is lost.
TEST_F(PersistBasket, ConcurrentTransactions)
{
    // The commits need not reach the disk here: this is about the basket, not durability.
    ASSERT_TRUE(store_->exec("PRAGMA synchronous=OFF"));
    ASSERT_TRUE(store_->exec("PRAGMA journal_mode=MEMORY"));
    store_->hesitate = true;
    constexpr int kAnchors = 8;
    constexpr int kTurns = 1500;
    std::vector<std::shared_ptr<TestPlace>> places;
    basket_->transaction([&] {
        for (int i = 0; i < kAnchors; ++i)
            places.push_back(basket_->create<TestPlace>());
    });
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    auto writer = [&](int offset) {
        for (int turn = 0; turn < kTurns; ++turn) {
            basket_->transaction([&] {
                if (inside.fetch_add(1) != 0)
                    ++overlaps;
                // Both threads change the same two anchors at about the same time.
                for (const int at : {turn, turn + 1}) {
                    auto& place = places[at % kAnchors];
                    place->setDepth(place->depth() + 1);
                    place->setCode(QString::number(turn + offset));
                }
                inside.fetch_sub(1);
            });
        }
    };
    std::thread first(writer, 0);
    std::thread second(writer, kTurns);
    // The marker stops once the writers are done or after a fixed number of turns; it yields
    // between marks so that its turns spread over the writers' (pacing, not a handshake).
    std::atomic<bool> writing{true};
    std::thread marker([&] {
        for (int turn = 0; turn < 4 * kTurns && writing; ++turn) {
            places[turn % kAnchors]->markDirty();
            std::this_thread::yield();
        }
    });
    first.join();
    second.join();
    writing = false;
    marker.join();
    // What is clean and out of the dirty set is stored as it is: each write landed in the order
    // of its transaction, as that transaction settled it.
    std::set<Anchor*> marked;
    for (const auto& anchor : basket_->dirty())
        marked.insert(anchor.get());
    {
        SQLitePersist fresh(name_, folder_);
        for (const auto& place : places) {
            if (place->status() == DomainStatus::clean && !marked.count(place.get())) {
                EXPECT_EQ(fresh.document(*place->iden()), place->pack());
            }
        }
    }
    basket_->transaction({});

    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(store_->regressions, 0);
    qint64 depths = 0;
    for (const auto& place : places) {
        depths += place->depth();
        EXPECT_EQ(place->status(), DomainStatus::clean);
    }
    EXPECT_EQ(depths, 2 * 2 * kTurns);
    EXPECT_EQ(basket_->dirty().count(), 0u);
    expectStored(std::vector<std::shared_ptr<Anchor>>(places.begin(), places.end()));
}

// A second connection holds the write lock: the transaction fails, its anchors stay dirty, and
// the first transaction after the release stores them.
TEST_F(PersistBasket, FailedStoreKeepsTheChanges)
{
    std::shared_ptr<TestPlace> place;
    std::shared_ptr<TestBoat> boat;
    basket_->transaction([&] {
        place = basket_->create<TestPlace>();
        place->setCode(QString("before"));
        boat = basket_->create<TestBoat>();
    });
    expectStored(anchors({place, boat}));
    const QJsonObject placeBefore = place->pack();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::shared_ptr<TestBoat> added;
    const std::string out = printed([&] {
        basket_->transaction([&] {
            place->setCode(QString("after"));
            boat->deleteObject();
            added = basket_->create<TestBoat>();
        });
    });
    EXPECT_NE(out.find("the store did not commit; 3 documents stay dirty"), std::string::npos) << out;
    EXPECT_EQ(place->status(), DomainStatus::dirty);
    EXPECT_EQ(added->status(), DomainStatus::dirty);
    EXPECT_EQ(boat->status(), DomainStatus::deleted);
    EXPECT_EQ(basket_->dirty().count(), 3u);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);
    {
        SQLitePersist fresh(name_, folder_);
        EXPECT_EQ(fresh.document(*place->iden()), placeBefore);
    }

    basket_->transaction({});
    EXPECT_EQ(basket_->dirty().count(), 0u);
    EXPECT_EQ(place->status(), DomainStatus::clean);
    expectStored(anchors({place, added}));
}

// A store whose disk is full keeps the changes in memory, says so once with its file, and
// writes them at the first transaction after space came back. (SQLite's page limit stands for
// the disk: the store's own file fills as a disk would.)
TEST_F(PersistBasket, AFullStoreIsSaidWithItsFileAndKeepsTheChanges)
{
    std::vector<std::vector<SaveFailure>> told;
    SaveReports::resetForTests();
    SaveReports::setPresenter([&told](const std::vector<SaveFailure>& failures) { told.push_back(failures); });
    std::shared_ptr<TestPlace> place;
    basket_->transaction([&] { place = basket_->create<TestPlace>(); });
    const QJsonObject before = place->pack();
    const auto pages = store_->queuedQuery("PRAGMA page_count");
    ASSERT_EQ(pages.size(), 1);
    store_->queuedQuery("PRAGMA max_page_count = " + QString::number(pages[0].value("page_count").toInt()));

    const std::string out = printed([&] {
        for (int round = 0; round < 2; ++round)
            basket_->transaction([&] { place->setCode(QString(20000, QChar(u'a' + round))); });
    });
    EXPECT_NE(out.find("the store did not commit"), std::string::npos) << out;
    EXPECT_EQ(place->status(), DomainStatus::dirty);
    EXPECT_EQ(SQLitePersist(name_, folder_).document(*place->iden()), before);
    runPending();
    ASSERT_EQ(told.size(), 1u) << "said once";
    ASSERT_EQ(told[0].size(), 1u);
    EXPECT_EQ(told[0][0].file, path());
    EXPECT_EQ(told[0][0].cause(), SaveFailure::Cause::noSpace);

    store_->queuedQuery("PRAGMA max_page_count = 1073741823");
    basket_->transaction({});
    EXPECT_EQ(place->status(), DomainStatus::clean);
    expectStored(anchors({place}));
    SaveReports::resetForTests();
}

// The quit's store step writes what an earlier failed transaction left dirty, and when the
// store cannot take it (a full disk; a lock held elsewhere, which gives no system cause) names
// the store's file among the quit's failures each time it is tried, until it is stored.
TEST_F(PersistBasket, CommitDirtyAtQuitWritesWhatAFailedTransactionLeft)
{
    SaveReports::resetForTests();
    std::shared_ptr<TestPlace> place;
    basket_->transaction([&] { place = basket_->create<TestPlace>(); });
    const auto pages = store_->queuedQuery("PRAGMA page_count");
    ASSERT_EQ(pages.size(), 1);
    store_->queuedQuery("PRAGMA max_page_count = " + QString::number(pages[0].value("page_count").toInt()));
    (void)printed([&] { basket_->transaction([&] { place->setCode(QString(20000, u'q')); }); });
    ASSERT_EQ(place->status(), DomainStatus::dirty);

    const auto quitStep = [&] {
        SaveReports::beginGathering();
        bool stored = false;
        (void)printed([&] { stored = basket_->commitDirty(std::chrono::seconds(30)); });
        return std::pair{stored, SaveReports::endGathering()};
    };
    for (int tryAgain = 0; tryAgain < 2; ++tryAgain) {
        const auto [stored, failures] = quitStep();
        EXPECT_FALSE(stored);
        ASSERT_EQ(failures.size(), 1u) << tryAgain;
        EXPECT_EQ(failures[0].file, path());
        EXPECT_EQ(failures[0].cause(), SaveFailure::Cause::noSpace);
    }
    store_->queuedQuery("PRAGMA max_page_count = 1073741823");

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path().toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        const auto [stored, failures] = quitStep();
        EXPECT_FALSE(stored);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].file, path());
    }
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(other);

    const auto [stored, failures] = quitStep();
    EXPECT_TRUE(stored);
    EXPECT_TRUE(failures.empty());
    EXPECT_EQ(place->status(), DomainStatus::clean);
    expectStored(anchors({place}));
    SaveReports::resetForTests();
}

// One document the store refuses (a number that is not finite) or
// whose packing throws is set aside: the other edits of its transaction and every later
// transaction are stored, and the refused one is named, kept in memory and retried when it is
// next edited.
TEST_F(PersistBasket, RefusedDocumentIsSetAside)
{
    struct Case {
        const char* name;
        std::function<void(TestGauge&)> spoil;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"not finite", [](TestGauge& g) { g.setLevel(std::numeric_limits<double>::infinity()); }, "not finite"},
        {"packing throws", [](TestGauge& g) { g.throwOnPack = true; g.setLevel(2); }, "gauge out of order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        basket_.reset();
        QFile::remove(path());
        basket_ = open();
        std::vector<Basket::SetAside> told;
        basket_->setOnSetAside([&](const Basket::SetAside& aside) { told.push_back(aside); });

        std::shared_ptr<TestGauge> gauge;
        std::shared_ptr<TestPlace> place;
        std::shared_ptr<Settings> settings;
        basket_->transaction([&] {
            gauge = basket_->create<TestGauge>();
            place = basket_->create<TestPlace>();
            settings = basket_->create<Settings>();
        });
        const QJsonObject gaugeBefore = gauge->pack();

        // The refused document and three edits in one transaction, then a new document and
        // two more edits in later ones.
        std::string out = printed([&] {
            basket_->transaction([&] {
                c.spoil(*gauge);
                place->setCode(QString("edited"));
                place->setDepth(7);
                settings->setLargeText(true);
            });
        });
        EXPECT_NE(out.find("document [" + gauge->iden()->toStdString() + "] of type [testGauge] set aside"), std::string::npos)
            << out;
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].iden, *gauge->iden());
        EXPECT_TRUE(told[0].reason.contains(c.reason)) << told[0].reason.toStdString();
        EXPECT_EQ(basket_->setAside().size(), 1u);
        EXPECT_EQ(basket_->dirty().count(), 0u);

        std::shared_ptr<TestBoat> boat;
        basket_->transaction([&] {
            boat = basket_->create<TestBoat>();
            boat->setNumber(5);
        });
        basket_->transaction([&] { settings->setLargeText(false); });
        basket_->transaction([&] { settings->setLargeText(true); });
        EXPECT_EQ(told.size(), 1u);  // not retried by transactions that do not touch it
        EXPECT_EQ(place->status(), DomainStatus::clean);
        EXPECT_EQ(boat->status(), DomainStatus::clean);
        EXPECT_EQ(settings->status(), DomainStatus::clean);

        // After a restart: the edits are there, the refused document as it was last stored.
        auto reopened = Basket::make(std::make_unique<SQLitePersist>(name_, folder_));
        const auto readPlace = std::dynamic_pointer_cast<TestPlace>(reopened->find(*place->iden()));
        ASSERT_TRUE(readPlace);
        EXPECT_EQ(readPlace->code(), QString("edited"));
        EXPECT_EQ(readPlace->depth(), 7);
        const auto readSettings = std::dynamic_pointer_cast<Settings>(reopened->find(*settings->iden()));
        ASSERT_TRUE(readSettings);
        EXPECT_TRUE(readSettings->largeText());
        EXPECT_TRUE(reopened->find(*boat->iden()));
        EXPECT_EQ(SQLitePersist(name_, folder_).document(*gauge->iden()), gaugeBefore);

        // Mended and edited again: stored, and no longer set aside.
        basket_->transaction([&] {
            gauge->throwOnPack = false;
            gauge->setLevel(3);
        });
        EXPECT_EQ(gauge->status(), DomainStatus::clean);
        EXPECT_TRUE(basket_->setAside().empty());
        EXPECT_EQ(SQLitePersist(name_, folder_).document(*gauge->iden())->value("level"), 3);
    }
}

// --- Settings ---

TEST_F(PersistBasket, SettingsDocument)
{
    auto peers = std::make_shared<RecordingPeers>();
    SettingsPeers::install(peers);
    std::shared_ptr<Settings> settings;
    basket_->transaction([&] { settings = basket_->create<Settings>(); });
    MainQueue::drain();
    EXPECT_EQ(peers->resets, 1);  // the creating transaction saves it too
    expectStored(anchors({settings}));
    EXPECT_EQ(SQLitePersist(name_, folder_).document(*settings->iden())->value("largeText"), false);

    // Set on the main thread: one reset, queued to the main thread; the same value again: none.
    ASSERT_TRUE(MainQueue::isMainThread());
    basket_->transaction([&] { settings->setLargeText(true); });
    MainQueue::drain();
    EXPECT_EQ(peers->resets, 2);
    EXPECT_EQ(peers->offMain, 0);
    EXPECT_EQ(settings->status(), DomainStatus::clean);
    expectStored(anchors({settings}));
    const int transactions = store_->transactions;
    basket_->transaction([&] { settings->setLargeText(true); });
    MainQueue::drain();
    EXPECT_EQ(peers->resets, 2);
    EXPECT_EQ(store_->transactions, transactions);

    // Started on a worker while the main thread waits for it: still queued to the main thread.
    std::thread worker([&] { basket_->transaction([&] { settings->setLargeText(false); }); });
    worker.join();
    MainQueue::drain();
    EXPECT_EQ(peers->resets, 3);
    EXPECT_EQ(peers->offMain, 0);
    SettingsPeers::install(nullptr);

    // Stored before the option existed: false; any non-zero number: true.
    struct Case {
        QJsonValue stored;
        bool largeText;
    };
    for (const Case& c : {Case{QJsonValue(QJsonValue::Undefined), false}, Case{2, true}, Case{0, false}, Case{true, true}}) {
        QJsonObject row{{"iden", "S"}, {"type", "settings"}, {"fork", 1}};
        if (!c.stored.isUndefined())
            row.insert("largeText", c.stored);
        basket_->clearCache();
        const auto read = std::dynamic_pointer_cast<Settings>(basket_->hydrate(row));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->largeText(), c.largeText);
    }
}

// The operations over the shared basket. It is set once per process, so a child of its own
// reads with it what this process stored.
TEST(PersistBasketShared, FetchThroughTheSharedBasket)
{
    registerBasketTestDomains();  // installs the prefixes without a basket
    const std::string out = printed([] {
        EXPECT_EQ(Basket::sharedFetchSettings("ANY"), nullptr);
        EXPECT_EQ(Basket::sharedReadMemory("settings.iden"), std::nullopt);
    });
    EXPECT_NE(out.find("no shared basket"), std::string::npos) << out;

    const QString folder = QDir::tempPath() + "/shared";
    QFile::remove(folder + "/Shared.sql");
    auto first = Basket::make(std::make_unique<SQLitePersist>("Shared", folder));
    first->transaction([&] {
        first->writeMemory("settings.iden", *first->create<Settings>()->iden());
        first->create<TestBoat>();
    });
    const ProcessResult child = Process::run(
        "/usr/bin/env", {"MARLIX_SHARED_BASKET_CHILD=" + folder, QCoreApplication::applicationFilePath(),
                         "--gtest_filter=PersistBasketSharedChild.*"},
        {{}, 120000});
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.exitCode, 0) << child.output.toStdString() << child.errorOutput.toStdString();
    EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << child.output.toStdString();
    EXPECT_FALSE(child.output.contains("SKIPPED")) << child.output.toStdString();
}

TEST(PersistBasketSharedChild, FindsWhatAnEarlierBasketStored)
{
    // The parent's folder: each test program has a private temporary folder of its own.
    const QString folder = qEnvironmentVariable("MARLIX_SHARED_BASKET_CHILD");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs in its own child";
    auto basket = Basket::make(std::make_unique<SQLitePersist>("Shared", folder));
    ASSERT_TRUE(Loom::install(basket, {"Marlix"}));
    registerBasketTestDomains();
    const std::optional<QString> iden = Basket::sharedReadMemory("settings.iden");
    ASSERT_TRUE(iden);
    const auto settings = Basket::sharedFetchSettings(*iden);
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->largeText());
    EXPECT_EQ(Basket::sharedFetch<Settings>(*iden), settings);
    const auto boats = Basket::sharedAll<TestBoat>();
    ASSERT_EQ(boats.size(), 1u);
    // Another class answers none; the anchor stays cached.
    EXPECT_EQ(Basket::sharedFetchSettings(*boats[0]->iden()), nullptr);
    EXPECT_EQ(basket->find(*boats[0]->iden()), boats[0]);
    Basket::sharedTransaction([&] { settings->setLargeText(true); });
    EXPECT_EQ(basket->persist().document(*iden)->value("largeText"), true);
}

} // namespace basket_test
