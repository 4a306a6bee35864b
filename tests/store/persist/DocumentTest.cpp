// The document format: packing, unpacking, reflection lookups and damaged documents.

#include "platform/Process.h"
#include "store/Printers.h"
#include "store/persist/TestDomains.h"
#include "store/ui/Dates.h"
#include "store/ui/JSON.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTimeZone>

#include <limits>

using namespace marlix;
using namespace marlix::test;

namespace {

// The tests here turn a tree of test objects into a JSON document with pack, read documents back
// with unpack, and compare the two ends. Many start from the tree that fullParent builds, and
// roundTrip sends a document through JSON text so that values must survive being written and
// parsed. A recording sink and an order list, hung on the objects, show which changes are
// announced while a document is read and in what order. Damaged documents are laid over valid ones
// to show that a bad entry is skipped with a printed line while the rest still arrives. For dates
// the test program starts itself once per time zone, and an environment variable tells such a
// child process from the ordinary run.
bool isZoneChild() { return qEnvironmentVariable("MARLIX_PERSIST_ZONE_CHILD") == QLatin1String("1"); }

// SetUp runs before each test, so registerTestDomains is called many times in one process and has
// to bear repetition. Lookups by type name depend on that registration.
class PersistDocument : public ::testing::Test {
protected:
    void SetUp() override { registerTestDomains(); }
};

// Comparing packed objects directly would miss losses that happen only in writing or parsing text,
// such as digits dropped from a large integer.
QJsonObject roundTrip(const QJsonObject& document) { return json::jsonObject(json::jsonText(document)); }

// A parent with every property kind set, children under both kinds of array.
std::shared_ptr<TestParent> fullParent()
{
    auto parent = Domain::makeNew<TestParent>();
    // Both kinds of quote, a backslash and letters outside ASCII: the double quote and the
    // backslash must be escaped in JSON, and the others must come back unchanged.
    parent->setName(QString("Ærø ' \" \\ 名"));
    // The largest 64-bit integer has no exact double, so it survives only if the count is carried
    // as an integer all the way.
    parent->setCount(std::numeric_limits<qint64>::max());
    // -0.1 has no exact binary form. The tests compare it with plain equality, so the text must
    // hold enough digits to give back the very same double.
    parent->setRatio(-0.1);
    parent->setFlag(true);
    // A whole second, 2024-05-01 11:46:42 UTC, because the date text has no place for fractions
    // and a finer time would not compare equal after a round trip.
    parent->setWhen(QDateTime::fromSecsSinceEpoch(1714564002, Qt::UTC));
    auto nested = Domain::make<TestNested>(parent);
    nested->setLabel(QString("inside"));
    parent->setNested(nested);
    auto item = Domain::make<TestChild>(parent);
    item->setName(QString("item"));
    parent->setItems({item});
    // The empty text in the middle must keep its place; dropping it would turn three tags into
    // two.
    parent->setTags({"a", "", "c"});
    auto kid = Domain::make<TestChild>(parent);
    kid->setName(QString("kid"));
    // The grandchild is made with kid as its parent, not the top object, so the tests can check
    // that parent links are rebuilt at the second level as well.
    auto grand = Domain::make<TestChild>(kid);
    grand->setName(QString("grand"));
    kid->setGrand({grand});
    parent->setKids({kid});
    parent->setNotes({"n1", "n2"});
    return parent;
}

} // namespace

TEST_F(PersistDocument, BaseKeysOnly)
{
    auto object = Domain::makeFromDictionary<Domain>(QJsonObject{{"iden", "I"}, {"type", "domain"}}, nullptr);
    // Exact equality also shows that an unset modified date writes no key at all.
    EXPECT_EQ(object->pack(), (QJsonObject{{"iden", "I"}, {"type", "domain"}}));
    object->setModified(QDateTime::fromSecsSinceEpoch(1714564002, Qt::UTC));
    const QJsonObject packed = object->pack();
    // QJsonObject returns its keys sorted, so this list is alphabetical and says nothing about the
    // order in which they were packed.
    EXPECT_EQ(packed.keys(), QStringList({"iden", "modified", "type"}));
    // The date is written with a numeric offset without a colon, never with Z. In a zone two hours
    // ahead of UTC this one reads 2024-05-01T13:46:42+0200.
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4}$)")
                    .match(packed["modified"].toString())
                    .hasMatch())
        << packed["modified"].toString().toStdString();
    // QDateTime equality compares moments, so a date read back with a local offset still equals
    // the one set in UTC.
    EXPECT_EQ(dates::storeDate(packed["modified"].toString()), object->modified());
}

TEST_F(PersistDocument, EveryKindRoundTrips)
{
    const auto parent = fullParent();
    const QJsonObject packed = parent->pack();
    EXPECT_EQ(packed["flag"], QJsonValue(true));  // a JSON boolean, not 1
    EXPECT_EQ(packed["items"].toArray().size(), 1);
    EXPECT_EQ(packed["kids"].toArray()[0].toObject()["grand"].toArray().size(), 1);
    EXPECT_EQ(packed["nested"].toObject()["type"], "testNested");

    // 9007199254740993 is 2^53 + 1, the first positive integer a double cannot hold; passing
    // through a double would make it end in 992. The two limits test the same at both ends of the
    // range.
    for (const qint64 count : {std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min(),
                               qint64(9007199254740993LL), qint64(-1), qint64(0)}) {
        SCOPED_TRACE(count);
        parent->setCount(count);
        auto copy = Domain::makeFromDictionary<TestParent>(roundTrip(parent->pack()), nullptr);
        copy->unpack(roundTrip(parent->pack()));
        EXPECT_EQ(copy->status(), DomainStatus::clean);
        EXPECT_EQ(copy->iden(), parent->iden());
        EXPECT_EQ(copy->type(), "testParent");
        // Compared in whole seconds because the text drops any fraction that the parent's own date
        // may carry.
        EXPECT_EQ(copy->modified()->toSecsSinceEpoch(), parent->modified()->toSecsSinceEpoch());
        EXPECT_EQ(copy->name(), parent->name());
        EXPECT_EQ(copy->count(), count);
        EXPECT_EQ(copy->ratio(), -0.1);
        EXPECT_TRUE(copy->flag());
        EXPECT_EQ(copy->when(), parent->when());
        ASSERT_TRUE(copy->nested());
        EXPECT_EQ(copy->nested()->label(), "inside");
        EXPECT_EQ(copy->nested()->parent(), copy);
        ASSERT_EQ(copy->items().size(), 1u);
        EXPECT_EQ(copy->items()[0]->name(), "item");
        EXPECT_EQ(copy->tags(), QStringList({"a", "", "c"}));
        ASSERT_EQ(copy->kids().size(), 1u);
        ASSERT_EQ(copy->kids()[0]->grand().size(), 1u);
        EXPECT_EQ(copy->kids()[0]->grand()[0]->name(), "grand");
        EXPECT_EQ(copy->kids()[0]->grand()[0]->parent(), copy->kids()[0]);
        EXPECT_EQ(copy->notes(), QStringList({"n1", "n2"}));
        // Catches differences in keys not checked one by one above, including those inside the
        // children. Both sides go through text so that they are compared in the same form.
        EXPECT_EQ(roundTrip(copy->pack()), roundTrip(parent->pack()));
    }
}

TEST_F(PersistDocument, BooleansAndNumbersReadFromEitherForm)
{
    struct Case {
        QJsonValue flag;
        bool expected;
    };
    // Any number other than zero counts as true, so 2.5 does not have to be 1 to set the flag.
    for (const Case& c : {Case{true, true}, Case{false, false}, Case{1, true}, Case{0, false}, Case{2.5, true}}) {
        auto object = Domain::makeFromDictionary<TestParent>({}, nullptr);
        // Starts from the opposite value; otherwise a flag that unpack left untouched could pass
        // by chance.
        object->setFlag(!c.expected);
        object->unpack(QJsonObject{{"flag", c.flag}, {"count", 3.9}, {"ratio", 2}});
        EXPECT_EQ(object->flag(), c.expected);
        EXPECT_EQ(object->count(), 3);  // truncated as a number read into an integer
        EXPECT_EQ(object->ratio(), 2.0);
    }
}

TEST_F(PersistDocument, EmptyArraysAndMissingEntries)
{
    auto parent = Domain::makeFromDictionary<TestParent>({}, nullptr);
    const QJsonObject empty = parent->pack();
    EXPECT_FALSE(empty.contains("kids"));   // an empty child array writes nothing
    EXPECT_FALSE(empty.contains("notes"));
    EXPECT_EQ(empty["items"], QJsonArray());  // an empty persisted array is written
    EXPECT_EQ(empty["tags"], QJsonArray());
    // A null text or date leaves its key out instead of writing a JSON null.
    EXPECT_FALSE(empty.contains("name"));
    EXPECT_FALSE(empty.contains("when"));

    // Missing or empty child arrays leave the current ones; a missing key keeps its value.
    auto kid = Domain::make<TestChild>(parent);
    parent->setKids({kid});
    parent->setNotes({"keep"});
    parent->setName(QString("keep"));
    parent->setWhen(QDateTime::fromSecsSinceEpoch(5, Qt::UTC));
    // The first document lacks the keys; the second has empty arrays and a date text that cannot
    // be read. The same parent takes both in turn, and the values set above must outlast each.
    for (const QJsonObject& document :
         {QJsonObject{}, QJsonObject{{"kids", QJsonArray()}, {"notes", QJsonArray()}, {"when", "not a date"}}}) {
        parent->unpack(document);
        ASSERT_EQ(parent->kids().size(), 1u);
        EXPECT_EQ(parent->kids()[0], kid);
        EXPECT_EQ(parent->notes(), QStringList({"keep"}));
        EXPECT_EQ(parent->name(), "keep");
        EXPECT_EQ(parent->when(), QDateTime::fromSecsSinceEpoch(5, Qt::UTC));
    }
}

TEST_F(PersistDocument, ChildrenMatchedByIdenNestedMadeAnew)
{
    auto parent = fullParent();
    const auto kid = parent->kids()[0];
    const auto item = parent->items()[0];
    const auto nested = parent->nested();
    // A child that the parent holds but the document below does not mention.
    auto gone = Domain::make<TestChild>(parent);
    parent->setKids({kid, gone});

    QJsonObject document = parent->pack();
    QJsonArray kids;
    QJsonObject kidDocument = kid->pack();
    kidDocument["name"] = "renamed";
    // Two entries carry the iden of the existing kid, this one named "first" and the next
    // "renamed". Both are matched to the same object, so it is unpacked twice and keeps the name
    // that came last.
    kids.append(QJsonObject{{"iden", *kid->iden()}, {"type", "testChild"}, {"name", "first"}});
    kids.append(kidDocument);  // the later duplicate wins
    kids.append(QJsonObject{{"iden", "NEW"}, {"type", "testChild"}, {"name", "new"}});
    document["kids"] = kids;
    QJsonArray items = document["items"].toArray();
    items.append(QJsonObject{{"iden", "NEWITEM"}, {"type", "testNested"}});  // element class wins here
    document["items"] = items;

    // Taken as a starting count because building the tree may already have attached the kid.
    const int attachesBefore = kid->hooks.didAttach;
    parent->unpack(document);
    // One place per entry in the document, not per object: kid, kid again, then the new one. The
    // duplicate is not folded away.
    ASSERT_EQ(parent->kids().size(), 3u);
    EXPECT_EQ(parent->kids()[0], kid);
    EXPECT_EQ(parent->kids()[1], kid);
    EXPECT_EQ(kid->name(), "renamed");
    // Attached once for each of its two entries, so a hook that runs on attach must bear being
    // called again on the same object.
    EXPECT_EQ(kid->hooks.didAttach, attachesBefore + 2);
    EXPECT_EQ(parent->kids()[2]->name(), "new");
    EXPECT_EQ(parent->kids()[2]->parent(), parent);
    EXPECT_EQ(gone->status(), DomainStatus::clean);  // dropped from the array, not deleted
    ASSERT_EQ(parent->items().size(), 2u);
    EXPECT_EQ(parent->items()[0], item);
    EXPECT_EQ(parent->items()[1]->qualifiedClassName(), "Marlix.TestChild");
    ASSERT_TRUE(parent->nested());
    // Unlike array elements, a nested object is replaced even when the document was packed from
    // it. A pointer kept from before the unpack no longer leads into the tree.
    EXPECT_NE(parent->nested(), nested);
    EXPECT_EQ(parent->nested()->label(), "inside");
}

TEST_F(PersistDocument, LoadOrderAndObservationWhileUnpacking)
{
    RecordingSink sink;
    std::vector<QString> order;
    auto parent = Domain::makeFromDictionary<TestParent>({}, nullptr);
    // The parent keeps plain pointers to these locals. They are declared before it and so are
    // destroyed after it, an order to keep when moving the declarations.
    parent->sink = &sink;
    parent->order = &order;
    QJsonObject document{{"iden", "P"},
                         {"type", "testParent"},
                         {"kids", QJsonArray{QJsonObject{{"iden", "K"},
                                                         {"type", "testChild"},
                                                         {"name", "kid"},
                                                         {"grand", QJsonArray{QJsonObject{
                                                                       {"iden", "G"}, {"type", "testChild"}, {"name", "g"}}}}}}}};
    // The children are new, so their order hooks are set only after the first unpack.
    parent->unpack(document);
    // Loads are announced from the inside out: G, then K, then P. When a parent announces its
    // load, its children have already been read.
    EXPECT_EQ(sink.keys(), QStringList({"TestChild_load", "TestChild_load", "TestParent_load"}));
    EXPECT_EQ(sink.calls[0].second->iden(), "G");
    EXPECT_EQ(parent->status(), DomainStatus::clean);
    const auto kid = parent->kids()[0];
    EXPECT_EQ(kid->hooks.didAttach, 1);

    // A clean object is observed while it unpacks: a changed key edits (persisted keys come
    // before the child arrays), then it ends clean.
    sink.calls.clear();
    // The parent wrote to the list during the first unpack, so it is emptied before the kid joins
    // in. The grandchild gets no list, which is why only two names are expected further down
    // although three objects load.
    order.clear();
    kid->order = &order;
    // Only the name differs from the state just loaded, so the single edit in the expected list
    // comes from this key.
    document["name"] = "changed";
    parent->unpack(document);
    EXPECT_EQ(sink.keys(), QStringList({"TestParent_edit", "TestChild_load", "TestChild_load", "TestParent_load"}));
    EXPECT_EQ(order, (std::vector<QString>{"kid", "parent"}));
    EXPECT_EQ(parent->status(), DomainStatus::clean);

    // restore makes the subtree dirty first, so it announces no edit.
    sink.calls.clear();
    document["name"] = "restored";
    parent->restore(document);
    EXPECT_FALSE(sink.keys().contains("TestParent_edit"));
    EXPECT_EQ(parent->name(), "restored");
    EXPECT_EQ(parent->status(), DomainStatus::clean);

    // editCopy and editUnpack edit first.
    sink.calls.clear();
    auto other = fullParent();
    parent->editCopy(*other);
    // Only the first announcement is checked, since the point is that the edit comes before
    // whatever the copying itself announces.
    EXPECT_EQ(sink.keys().first(), "TestParent_edit");
    EXPECT_EQ(parent->name(), other->name());
    // The copy takes over the identity as well: from here on two separate objects share one iden.
    EXPECT_EQ(parent->iden(), other->iden());
    sink.calls.clear();
    parent->editUnpack(QJsonObject{{"count", 1}});
    // The document has no child arrays, so the existing kids are left alone and no child announces
    // a load.
    EXPECT_EQ(sink.keys(), QStringList({"TestParent_edit", "TestParent_load"}));
    EXPECT_EQ(parent->count(), 1);
}

TEST_F(PersistDocument, ReflectionLookups)
{
    const DomainClass* parentClass = DomainRegistry::shared().find("Marlix.TestParent");
    ASSERT_TRUE(parentClass);
    // The type "testParent" becomes the class name by raising its first letter and putting a
    // prefix before it: Marlix.TestParent. A name that already starts with a capital finds the
    // same class.
    EXPECT_EQ(Loom::classForType("testParent"), parentClass);
    EXPECT_EQ(Loom::classForType("TestParent"), parentClass);
    // With an empty prefix list there is no qualified name to try, so even a registered type is
    // not found.
    EXPECT_EQ(Loom::classForType("testParent", {}), nullptr);
    // A prefix under which nothing is registered is passed over and the next one is tried.
    EXPECT_EQ(Loom::classForType("testParent", {"Other", "Marlix"}), parentClass);
    EXPECT_EQ(Loom::classForType(""), nullptr);
    EXPECT_EQ(Loom::classForType("nothing"), nullptr);
    EXPECT_EQ(Loom::classPrefixes(), QStringList({"Marlix"}));
    // This install is refused and must leave the prefixes as they were. They are shared by the
    // whole process, so a change here would reach the lookups of later tests.
    EXPECT_FALSE(Loom::install(nullptr, {"Again"}));
    EXPECT_EQ(Loom::classPrefixes(), QStringList({"Marlix"}));

    auto parent = Domain::makeFromDictionary<TestParent>({}, nullptr);
    EXPECT_EQ(parent->classOfProperty("nested")->qualifiedName(), "Marlix.TestNested");
    // Null means that the property holds no domain object of its own. An array gives null here
    // too, and its class is asked for through elementClassOfArrayProperty.
    EXPECT_EQ(parent->classOfProperty("iden"), nullptr);
    EXPECT_EQ(parent->classOfProperty("items"), nullptr);
    EXPECT_EQ(parent->elementClassOfArrayProperty("items")->qualifiedName(), "Marlix.TestChild");
    EXPECT_EQ(parent->elementClassOfArrayProperty("tags"), nullptr);
    // The element class is also looked up through the prefixes, so with none given even "items"
    // has no answer.
    EXPECT_EQ(Loom::elementClass("items", *parent, {}), nullptr);
    // The order counts as well as the content: the base keys come first, then those of the test
    // class.
    EXPECT_EQ(parent->persistedKeys(),
              QStringList({"iden", "type", "modified", "name", "count", "ratio", "flag", "when", "nested", "items", "tags"}));
    // These two are kept apart from the persisted keys, which is where the difference on empty
    // arrays comes from: empty kids and notes write nothing, while empty items and tags are
    // written.
    EXPECT_EQ(parent->childKeyPaths(), QStringList({"kids", "notes"}));
}

TEST_F(PersistDocument, DamagedDocumentsUnpackWhatTheyCan)
{
    struct Case {
        const char* what;
        QJsonObject document;
        const char* printed;  // part of the printed line, or "" for none
    };
    // A valid element that stands after a bad one in the cases below, so it arrives only if
    // reading goes on past the bad one.
    const QJsonObject kidOk{{"iden", "K"}, {"type", "testChild"}, {"name", "ok"}};
    const Case cases[] = {
        {"nested not a document", {{"nested", "text"}}, "skipped \"nested\": a text, not a document"},
        {"nested without type", {{"nested", QJsonObject{{"label", "x"}}}}, "names no known class"},
        {"nested of unknown type", {{"nested", QJsonObject{{"type", "nobody"}}}}, "names no known class"},
        {"items not an array", {{"items", QJsonObject{}}}, "a document, not an array"},
        {"item without iden", {{"items", QJsonArray{QJsonObject{{"name", "x"}}, kidOk}}}, "no \"iden\" text"},
        {"item not a document", {{"items", QJsonArray{3, kidOk}}}, "an element is a number"},
        {"kid of unknown type", {{"kids", QJsonArray{QJsonObject{{"iden", "Z"}, {"type", "zz"}}, kidOk}}}, "names no known class"},
        {"kids of texts", {{"kids", QJsonArray{"a"}}}, "a text where documents belong"},
        {"kids not an array", {{"kids", 4}}, "a number, not an array"},
        {"notes of documents", {{"notes", QJsonArray{QJsonObject{}}}}, "documents where texts belong"},
        {"name a number", {{"name", 5}}, "a number of the wrong kind"},
        {"tags with a number", {{"tags", QJsonArray{"a", 1}}}, "an array of the wrong kind"},
        {"date a number", {{"when", 5}}, "a number, not a date text"},
        {"null name", {{"name", QJsonValue::Null}}, "null of the wrong kind"},
        {"iden a number", {{"iden", 5}}, "skipped \"iden\""},
    };
    // Each case gets a new tree, so damage from one cannot hide or cause a failure in another. Its
    // entries replace the same keys in an otherwise valid document.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto parent = fullParent();
        const QJsonObject before = parent->pack();
        QJsonObject document = before;
        for (auto it = c.document.begin(); it != c.document.end(); ++it)
            document[it.key()] = it.value();
        ::testing::internal::CaptureStdout();
        parent->unpack(document);
        // The capture has to end before the next turn starts one, since GoogleTest allows a single
        // capture of stdout at a time.
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
        EXPECT_EQ(parent->status(), DomainStatus::clean);
        // The valid entries of the same document arrived; good elements beside bad ones too.
        QJsonObject after = parent->pack();
        for (auto it = before.begin(); it != before.end(); ++it) {
            // Keys that the case replaced are left out, as are modified and nested; the nested
            // object is made anew by each unpack.
            if (!c.document.contains(it.key()) && it.key() != "modified" && it.key() != "nested") {
                EXPECT_EQ(after[it.key()], it.value()) << it.key().toStdString();
            }
        }
        // The case's description selects this check, so rewording it can switch the check off. The
        // trailing space matters: "item without iden" matches, while "items not an array" does not
        // and has no good element to look for.
        if (QString(c.what).startsWith("item ")) {
            EXPECT_EQ(parent->items().back()->name(), "ok");
        }
        if (QString(c.what) == "kid of unknown type") {
            EXPECT_EQ(parent->kids().back()->name(), "ok");
        }
    }
}

TEST_F(PersistDocument, DeepNestingAndMutatedDocumentsNeverCrash)
{
    // A chain of nested documents far deeper than any tree the program makes.
    QJsonObject deep{{"type", "testNested"}, {"label", "bottom"}};
    // Wraps from the inside out: each turn puts the document so far under "inner" of a new one,
    // giving 2000 levels above "bottom".
    for (int i = 0; i < 2000; ++i)
        deep = QJsonObject{{"type", "testNested"}, {"inner", deep}};
    auto parent = Domain::makeFromDictionary<TestParent>({}, nullptr);
    ::testing::internal::CaptureStdout();
    // Handed over as an object and not as text, so the depth is met by unpack itself and not first
    // by the JSON parser.
    parent->unpack(QJsonObject{{"nested", deep}, {"name", "still read"}});
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("nested too deeply"), std::string::npos);
    EXPECT_EQ(parent->name(), "still read");
    EXPECT_EQ(parent->status(), DomainStatus::clean);

    // Mutations of a valid document's text: whatever still parses unpacks without harm.
    const QByteArray text = json::jsonText(fullParent()->pack()).toUtf8();
    // A fixed seed gives the same sequence of random draws on each run.
    QRandomGenerator random(20261213);
    // Mostly characters that mean something in JSON, so that an edit tends to change the structure
    // or a value's kind and not just a letter in a name.
    const char replacements[] = "{}[]\",:0-1.e tfn\\";
    int parsed = 0;
    ::testing::internal::CaptureStdout();
    for (int round = 0; round < 400; ++round) {
        QByteArray mutated = text;
        const int edits = 1 + int(random.bounded(4));
        for (int e = 0; e < edits; ++e) {
            // Drawn from the current size at each edit, because an earlier removal or insertion
            // has changed the length.
            const int at = int(random.bounded(int(mutated.size())));
            switch (random.bounded(3)) {
            case 0:
                // The size of the array counts the closing null, hence the minus one: 18 bytes,
                // and bounded(17) gives 0 to 16, the places of the 17 real characters.
                mutated[at] = replacements[random.bounded(int(sizeof replacements) - 1)];
                break;
            case 1:
                // Removes one to eight bytes; near the end of the text QByteArray simply cuts off
                // what is there.
                mutated.remove(at, 1 + int(random.bounded(8)));
                break;
            default:
                mutated.insert(at, replacements[random.bounded(int(sizeof replacements) - 1)]);
                break;
            }
        }
        const QJsonObject document = json::jsonObject(QString::fromUtf8(mutated));
        // Text that no longer parses comes back as an empty object. Such a round has nothing to
        // unpack and is not counted.
        if (document.isEmpty())
            continue;
        ++parsed;
        // The document is read twice: into a full tree, where it meets existing values and
        // children, and into an object made from the document itself, where everything is new. The
        // second is packed again, so what was read must also be writable.
        auto target = fullParent();
        target->unpack(document);
        EXPECT_EQ(target->status(), DomainStatus::clean);
        auto fresh = Domain::makeFromDictionary<TestParent>(document, nullptr);
        fresh->unpack(document);
        (void)fresh->pack();
    }
    ::testing::internal::GetCapturedStdout();
    // Without this the test would pass even if no mutated text ever parsed and the loop did
    // nothing.
    EXPECT_GT(parsed, 20);
}

// Runs in a child per time zone: dates round-trip to the second and carry the zone's offset.
using PersistDocumentZoneChild = PersistDocument;
// The alias gives this test a suite name of its own, so the filter used by the parent process
// picks it and none of the PersistDocument tests.
TEST_F(PersistDocumentZoneChild, DatesRoundTrip)
{
    if (!isZoneChild())
        GTEST_SKIP() << "runs in the zone children";
    // In UTC: the epoch, a day in May 2024, 2024-03-31 01:30, the start of 1900 and the last
    // second of 2099. The third falls half an hour after Berlin moves to summer time; the fourth
    // is negative.
    for (const qint64 seconds : {qint64(0), qint64(1714564002), qint64(1711848600), qint64(-2208988800LL), qint64(4102444799LL)}) {
        auto parent = Domain::makeFromDictionary<TestParent>({}, nullptr);
        const QDateTime when = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        parent->setWhen(when);
        const QJsonObject packed = roundTrip(parent->pack());
        const QString text = packed["when"].toString();
        // Without a time spec the date is in local time, so this is the offset of the zone that TZ
        // names for this process, at that very moment.
        const int offset = QDateTime::fromSecsSinceEpoch(seconds).offsetFromUtc();
        // Old local times can differ from UTC by odd seconds, which four digits cannot express.
        // For those the text is not checked, but the round trip below still is.
        if (offset % 60 == 0) {
            // The sign is taken off first so that division and remainder stay positive: -12600
            // seconds gives 210 minutes, written as -0330.
            const int minutes = std::abs(offset) / 60;
            EXPECT_TRUE(text.endsWith(QString::asprintf("%c%02d%02d", offset < 0 ? '-' : '+', minutes / 60, minutes % 60)))
                << text.toStdString();
        }
        auto copy = Domain::makeFromDictionary<TestParent>(packed, nullptr);
        copy->unpack(packed);
        EXPECT_EQ(copy->when(), when) << text.toStdString();
    }
}

TEST_F(PersistDocument, DatesRoundTripInEveryZone)
{
    // Keeps a child process from starting children of its own.
    if (isZoneChild())
        GTEST_SKIP();
    const bool required = qEnvironmentVariable("CI") == QLatin1String("true");
    // Offsets of whole hours, of half hours on both sides of UTC, of three quarters of an hour,
    // and of zero.
    for (const char* zone : {"Europe/Berlin", "Asia/Kolkata", "America/St_Johns", "Pacific/Chatham", "UTC"}) {
        SCOPED_TRACE(zone);
        if (!QFile::exists(QStringLiteral("/usr/share/zoneinfo/") + zone)) {
            if (required)
                FAIL() << "tzdata is missing";
            // Both macros return from the whole test, so the first missing zone ends the loop. On
            // CI that counts as a failure, elsewhere as a skip.
            GTEST_SKIP() << "tzdata is missing";
        }
        // Runs this same test program through env, so that TZ is in place before the child starts
        // and its local time is that zone from the beginning.
        const ProcessResult child = Process::run(
            "/usr/bin/env",
            {QStringLiteral("TZ=") + zone, "MARLIX_PERSIST_ZONE_CHILD=1", QCoreApplication::applicationFilePath(),
             "--gtest_filter=PersistDocumentZoneChild.*"},
            {{}, 120000});
        ASSERT_TRUE(child.started);
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString() << child.errorOutput.toStdString();
        // Exit code 0 is not proof enough: GoogleTest also returns it when the test was skipped
        // or, by default, when the filter matched nothing. The count is part of the text, so a
        // second test in the zone suite would need it changed.
        EXPECT_TRUE(child.output.contains("[  PASSED  ] 1 test")) << child.output.toStdString();
        EXPECT_FALSE(child.output.contains("SKIPPED")) << child.output.toStdString();
    }
}
