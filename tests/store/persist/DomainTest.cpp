// Persisted objects: states, change observation, the tree and announcements.

#include "store/Printers.h"
#include "store/persist/TestDomains.h"
#include "store/ui/Dates.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimeZone>

#include <ctime>
#include <sstream>

using namespace marlix;
using namespace marlix::test;

namespace {

// The fixture registers the test classes before each of its tests, so they are known by the time
// the first object is made. The plain TEST at the end of the suite does not use the fixture and
// makes that call itself.
class PersistDomain : public ::testing::Test {
protected:
    void SetUp() override { registerTestDomains(); }

    // A rooted tree: parent (anchor with sink) → kid → grandchild, all clean.
    struct Tree {
        std::shared_ptr<TestParent> parent;
        std::shared_ptr<TestChild> kid;
        std::shared_ptr<TestChild> grand;
    };
    // The parent keeps only the sink's address, so the caller declares the sink before the tree
    // and lets it live longer. Building the tree announces loads and may leave edits behind;
    // markSaved and then clearing the calls remove both, so a test sees only what its own change
    // causes.
    Tree tree(RecordingSink& sink)
    {
        Tree t;
        t.parent = Domain::makeFromDictionary<TestParent>({}, nullptr);
        t.parent->sink = &sink;
        t.parent->setStatus(DomainStatus::clean);
        t.kid = Domain::make<TestChild>(t.parent);
        t.grand = Domain::make<TestChild>(t.kid);
        t.kid->setGrand({t.grand});
        t.parent->setKids({t.kid});
        t.parent->markSaved();
        sink.calls.clear();
        return t;
    }
};

// Brings a new object to the wanted state by accepted moves only. An object from a dictionary
// starts in loading; deleted is reached as loading, dirty, deleted, because the direct move from
// loading to deleted is one of the refused ones.
std::shared_ptr<TestChild> inState(DomainStatus status)
{
    auto object = Domain::makeFromDictionary<TestChild>({}, nullptr);
    if (status == DomainStatus::clean)
        object->setStatus(DomainStatus::clean);
    if (status == DomainStatus::dirty || status == DomainStatus::deleted)
        object->setStatus(DomainStatus::dirty);
    if (status == DomainStatus::deleted)
        object->setStatus(DomainStatus::deleted);
    return object;
}

} // namespace

TEST_F(PersistDomain, NamesActionsAndTypeKeys)
{
    EXPECT_EQ(domainAction("edit"), DomainAction::edit);
    // The enumerator carries an underscore because delete is a C++ keyword; the text form read and
    // printed stays "delete".
    EXPECT_EQ(domainAction("delete"), DomainAction::delete_);
    EXPECT_EQ(domainAction("dirty"), DomainAction::dirty);
    // Names match exactly, including case, and an unknown name gives no value rather than a
    // default action.
    EXPECT_EQ(domainAction("Edit"), std::nullopt);
    EXPECT_EQ(domainAction(""), std::nullopt);
    std::ostringstream printed;
    printed << DomainStatus::deleted << ' ' << DomainAction::delete_ << ' ' << DomainAction::load;
    EXPECT_EQ(printed.str(), "deleted delete load");

    EXPECT_EQ(Domain::typeKey("Marlix.Cell"), "cell");
    // Only the first letter after the dot is lowered, not a whole run of capitals: NOAAChart
    // becomes nOAAChart.
    EXPECT_EQ(Domain::typeKey("Marlix.NOAAChart"), "nOAAChart");
    EXPECT_EQ(Domain::typeKey("Marlix.Settings"), "settings");
    EXPECT_EQ(Domain::makeNew<TestParent>()->type(), "testParent");

    const QString iden = Domain::newIden();
    // An iden is 32 upper-case hexadecimal digits and four hyphens, 36 characters in all, without
    // braces.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(iden).hasMatch())
        << iden.toStdString();
}

TEST_F(PersistDomain, StateMachine)
{
    using S = DomainStatus;
    struct Case {
        S from, to;
        bool refused;
        bool subscribedAfter;
    };
    // In this table an object is observed only after it lands in clean, or when a refused move
    // leaves clean. The move from deleted to clean is absent because it ends the process, and has
    // its own test below.
    const Case cases[] = {
        {S::loading, S::loading, false, false}, {S::loading, S::clean, false, true},
        {S::loading, S::dirty, false, false},   {S::loading, S::deleted, true, false},
        {S::clean, S::loading, true, true},  // a refused move keeps the observation
        {S::clean, S::clean, false, true},      {S::clean, S::dirty, false, false},
        {S::clean, S::deleted, false, false},   {S::dirty, S::loading, true, false},
        {S::dirty, S::clean, false, true},      {S::dirty, S::deleted, false, false},
        {S::deleted, S::loading, true, false},  {S::deleted, S::dirty, true, false},
        {S::deleted, S::deleted, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(domainStatusName(c.from).toStdString() + " -> " + domainStatusName(c.to).toStdString());
        // The object is prepared before the capture starts, so nothing its preparation might print
        // can mix with the output of the one move under test.
        auto object = inState(c.from);
        ::testing::internal::CaptureStdout();
        object->setStatus(c.to);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(object->status(), c.to);  // set even when refused
        EXPECT_EQ(object->subscribed(), c.subscribedAfter);
        const std::string line = "transition error: [TestChild] moving from " + domainStatusName(c.from).toStdString() +
                                 " to " + domainStatusName(c.to).toStdString() + "\n";
        // The whole output is compared: an accepted move must print nothing, and a refused one
        // exactly this line, once.
        EXPECT_EQ(out, c.refused ? line : "");
    }
}

TEST_F(PersistDomain, DeletedToCleanStopsTheProcess)
{
    // The threadsafe style runs the test program anew for the dying statement instead of
    // continuing in a bare fork, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(inState(DomainStatus::deleted)->setStatus(DomainStatus::clean), "deleted \\[TestChild\\] was moved to clean");
}

TEST_F(PersistDomain, ObservedChangesEditUpTheTree)
{
    RecordingSink sink;
    const QDateTime noon = QDateTime::fromSecsSinceEpoch(1714564002, Qt::UTC);
    struct Case {
        const char* what;
        std::function<void(Tree&)> change;
        bool edits;
    };
    // A new child has no name, so setting none again is no change, while an empty text differs
    // from none and counts as an edit.
    const Case cases[] = {
        {"equal text", [](Tree& t) { t.grand->setName(std::nullopt); }, false},
        {"text from none", [](Tree& t) { t.grand->setName(QString("a")); }, true},
        {"empty text from none", [](Tree& t) { t.grand->setName(QString("")); }, true},
        {"same children", [](Tree& t) { t.kid->setGrand(t.kid->grand()); }, false},
        {"child key paths are not observed", [](Tree& t) { t.kid->setGrand({}); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own tree, because an object left dirty by one case would spoil the
        // clean start of the next. The shared sink is emptied inside tree().
        Tree t = tree(sink);
        const auto before = t.parent->modified();
        c.change(t);
        if (!c.edits) {
            EXPECT_TRUE(sink.calls.empty());
            EXPECT_EQ(t.grand->status(), DomainStatus::clean);
            EXPECT_EQ(t.parent->status(), DomainStatus::clean);
            continue;
        }
        // One change on the grandchild is announced three times, from the changed object up to the
        // root, and all three calls arrive at the root's sink.
        EXPECT_EQ(sink.keys(), QStringList({"TestChild_edit", "TestChild_edit", "TestParent_edit"}));
        EXPECT_EQ(sink.calls[0].second, t.grand.get());
        EXPECT_EQ(sink.calls[1].second, t.kid.get());
        for (Domain* object : {(Domain*)t.grand.get(), (Domain*)t.kid.get(), (Domain*)t.parent.get()}) {
            EXPECT_EQ(object->status(), DomainStatus::dirty);
            EXPECT_TRUE(object->modified());
        }
        EXPECT_NE(t.parent->modified(), before);
    }

    // Each kind on a clean root: equal values leave it clean, different ones edit it.
    auto parent = Domain::makeFromDictionary<TestParent>({}, nullptr);
    auto item = Domain::make<TestChild>(nullptr);
    auto nested = Domain::make<TestNested>(nullptr);
    // These values are set while the object is still loading, where changes are not observed.
    // Observation begins with the first move to clean in the loop below.
    parent->setName(QString("n"));
    parent->setCount(7);
    parent->setRatio(0.5);
    parent->setFlag(true);
    parent->setWhen(noon);
    parent->setNested(nested);
    parent->setItems({item});
    parent->setTags({"x"});
    // same[i] and different[i] belong together and must touch the same field. By round i the
    // fields of earlier rounds have already changed: when count is set to 7 again the name is
    // already none, but count itself still holds 7.
    const std::function<void()> same[] = {
        [&] { parent->setName(QString("n")); },
        [&] { parent->setCount(7); },
        [&] { parent->setRatio(0.5); },
        [&] { parent->setFlag(true); },
        [&] { parent->setWhen(noon.toOffsetFromUtc(3600)); },  // the same instant
        [&] { parent->setNested(nested); },
        [&] { parent->setItems({item}); },
        [&] { parent->setTags({"x"}); },
    };
    const std::function<void()> different[] = {
        [&] { parent->setName(std::nullopt); },
        [&] { parent->setCount(8); },
        [&] { parent->setRatio(0.25); },
        [&] { parent->setFlag(false); },
        [&] { parent->setWhen(noon.addSecs(1)); },
        [&] { parent->setNested(Domain::make<TestNested>(nullptr)); },  // equal content, another object
        [&] { parent->setItems({item, item}); },
        [&] { parent->setTags({"y"}); },
    };
    for (size_t i = 0; i < std::size(same); ++i) {
        SCOPED_TRACE(i);
        // Resets the dirty status left by the previous round and turns observation on again;
        // without it the second round would start dirty.
        parent->setStatus(DomainStatus::clean);
        same[i]();
        EXPECT_EQ(parent->status(), DomainStatus::clean);
        different[i]();
        EXPECT_EQ(parent->status(), DomainStatus::dirty);
    }
}

TEST_F(PersistDomain, InitialisersAndLifecycle)
{
    RecordingSink sink;
    Tree t = tree(sink);

    // With a parent: clean, load announced through the parent's anchor.
    auto fresh = Domain::make<TestChild>(t.parent);
    EXPECT_EQ(fresh->status(), DomainStatus::clean);
    EXPECT_TRUE(fresh->subscribed());
    EXPECT_EQ(fresh->hooks.didLoad, 1);
    // The child has no sink of its own; the announcement climbs to the root of the tree it was
    // made in.
    EXPECT_EQ(sink.keys(), QStringList({"TestChild_load"}));
    EXPECT_EQ(fresh->type(), "testChild");
    EXPECT_EQ(fresh->iden()->size(), 36);

    // From a dictionary: only texts are taken, nothing is announced.
    sink.calls.clear();
    auto loaded = Domain::makeFromDictionary<TestChild>(QJsonObject{{"iden", 12}, {"type", "t"}}, t.parent);
    // The number 12 under "iden" is not converted to text, so the iden stays empty.
    EXPECT_EQ(loaded->iden(), std::nullopt);
    EXPECT_EQ(loaded->type(), "t");
    EXPECT_EQ(loaded->status(), DomainStatus::loading);
    EXPECT_EQ(loaded->parent(), t.parent);
    EXPECT_TRUE(sink.calls.empty());

    // Without arguments: create, dirty, stamped; a root that is no anchor announces nothing.
    auto made = Domain::makeNew<TestParent>();
    EXPECT_EQ(made->status(), DomainStatus::dirty);
    EXPECT_TRUE(made->modified());
    made->setName(QString("x"));
    made->edit();
    EXPECT_TRUE(sink.calls.empty());

    // addChild: parent link, hooks, parent edited, added announced for the parent.
    sink.calls.clear();
    auto added = Domain::makeFromDictionary<TestChild>({}, nullptr);
    t.kid->addChild(added);
    // From here on the child's parent link points to kid, although kid's own array does not
    // contain it.
    EXPECT_EQ(added->parent(), t.kid);
    EXPECT_EQ(added->hooks.didAttach, 1);
    EXPECT_EQ(added->hooks.didAdd, 1);
    EXPECT_EQ(t.kid->grand().size(), 1u);  // the caller keeps the child in an array itself
    EXPECT_EQ(sink.keys(), QStringList({"TestChild_edit", "TestParent_edit", "TestChild_added"}));
    // Added carries the parent as its object, while removed further down carries the child. Both
    // are TestChild here, so the keys alone cannot tell them apart and the pointer has to be
    // checked.
    EXPECT_EQ(sink.calls.back().second, t.kid.get());

    // removeChild: deleted, link kept, removed announced under the child's class.
    t.parent->markSaved();
    sink.calls.clear();
    t.kid->removeChild(t.grand);
    EXPECT_EQ(t.grand->status(), DomainStatus::deleted);
    EXPECT_EQ(t.grand->hooks.didRemove, 1);
    EXPECT_EQ(t.grand->parent(), t.kid);
    EXPECT_EQ(t.kid->grand().size(), 1u);
    EXPECT_EQ(t.kid->status(), DomainStatus::dirty);
    // The order is fixed: the child is deleted first, then the edit climbs from kid to the root,
    // and removed comes last.
    EXPECT_EQ(sink.keys(),
              QStringList({"TestChild_delete", "TestChild_edit", "TestParent_edit", "TestChild_removed"}));
    EXPECT_EQ(sink.calls.back().second, t.grand.get());

    // markDirty leaves a deleted object deleted; markSaved skips it.
    t.grand->markDirty();
    EXPECT_EQ(t.grand->status(), DomainStatus::deleted);
    // A deleted object counts as unsaved just like a dirty one, so the grandchild stays in this
    // set even after markSaved has cleaned the others.
    EXPECT_EQ(t.parent->unsavedSubtree(), DomainSet({t.parent, t.kid, t.grand}));
    // The count is compared with its earlier value because the saves made while building the tree
    // may already have raised it.
    const int savesBefore = t.grand->hooks.didSave;
    t.parent->markSaved();
    EXPECT_EQ(t.grand->status(), DomainStatus::deleted);
    EXPECT_EQ(t.grand->hooks.didSave, savesBefore);
    EXPECT_EQ(t.kid->status(), DomainStatus::clean);
    // The subtree follows the child arrays, not the parent links: fresh and added both point to
    // parents in this tree but are in no array, so they are missing here.
    EXPECT_EQ(t.parent->subtree(), DomainSet({t.parent, t.kid, t.grand}));
    EXPECT_EQ(t.parent->unsavedSubtree(), DomainSet({t.grand}));

    // delete reaches every descendant.
    sink.calls.clear();
    t.parent->deleteObject();
    EXPECT_EQ(t.kid->status(), DomainStatus::deleted);
    EXPECT_EQ(t.parent->status(), DomainStatus::deleted);
    // Deletion is announced from the root downwards. The grandchild was deleted before, yet it is
    // announced again, as deleted to deleted is an accepted move.
    EXPECT_EQ(sink.keys(), QStringList({"TestParent_delete", "TestChild_delete", "TestChild_delete"}));
}

// Children holding the same instant are packed with one zone look-up, yet each document is
// packed in the zone of its own moment: a zone change between two packs shows in the second.
TEST(DomainPackDates, EachPackUsesTheZoneOfItsMoment)
{
    registerTestDomains();
    const QByteArray saved = qgetenv("TZ");
    // The guard puts TZ back however the test ends, including an early return from ASSERT_EQ. A
    // null value means the variable was unset, which differs from set but empty, so that case
    // removes it again. tzset makes the C library read the variable anew.
    const auto restore = qScopeGuard([&saved] {
        if (saved.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", saved);
        tzset();
    });
    // On local clocks this instant reads 09:46:40 in UTC, 15:16:40 in Kolkata and 07:16:40 in St.
    // John's, so a zone kept from an earlier pass would show.
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(1720000000000LL, QTimeZone::utc());
    auto parent = Domain::makeFromDictionary<TestParent>({}, nullptr);
    std::vector<std::shared_ptr<TestChild>> kids;
    for (int i = 0; i < 3; ++i) {
        kids.push_back(Domain::makeFromDictionary<TestChild>({}, parent));
        kids.back()->setModified(instant);
    }
    parent->setKids(kids);
    for (const char* zone : {"UTC", "Asia/Kolkata", "America/St_Johns"}) {
        qputenv("TZ", zone);
        tzset();
        // Computed after tzset, so the expected text belongs to the zone now in force. The objects
        // are the same in all three passes; only the zone changes.
        const QString expected = dates::storeString(instant);
        const QJsonArray packed = parent->pack().value("kids").toArray();
        ASSERT_EQ(packed.size(), 3) << zone;
        for (const QJsonValue kid : packed)
            EXPECT_EQ(kid.toObject().value("modified").toString(), expected) << zone;
    }
}
