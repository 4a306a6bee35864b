/*
 * Checks the json helpers in both directions: which texts they read, and how faithfully they
 * write. A text becomes a QJsonObject or a list of them, and results go back through the writers
 * to be compared with the source or with Qt's own output. Trouble is reported by printing and
 * returning something empty, so the failure tests capture standard output around a call and check
 * both together. An empty text or valid JSON of the wrong shape is quiet, while unparsable text or
 * a value JSON cannot hold prints a message.
 */
#include "store/ui/JSON.h"

#include "store/Printers.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

using namespace marlix;

namespace {

// Runs `body` with standard output captured; answers what it printed.
template <typename F>
std::string printedBy(F&& body)
{
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

} // namespace

TEST(JSON, TextsThatAreNotObjectsAnswerEmptyQuietly)
{
    // JSON, but not an object at the top: scalars are fragments the store's reader accepts.
    for (const char* text : {"", "[1,2]", "[]", "5", "-0.5e3", "\"x\"", "null", "true", " [ {\"a\":1} ] "}) {
        SCOPED_TRACE(text);
        QJsonObject object;
        EXPECT_EQ(printedBy([&] { object = json::jsonObject(QString::fromUtf8(text)); }), "");
        EXPECT_TRUE(object.isEmpty());
    }
    // One element that is not an object empties the whole answer: for [{"a":1}, 2] the good first
    // element is dropped too, not returned alone.
    for (const char* text : {"", "{\"a\":1}", "5", "\"x\"", "[1,2]", "[{\"a\":1}, 2]"}) {
        SCOPED_TRACE(text);
        QList<QJsonObject> array;
        EXPECT_EQ(printedBy([&] { array = json::jsonArray(QString::fromUtf8(text)); }), "");
        EXPECT_TRUE(array.isEmpty());
    }
}

TEST(JSON, TextsThatAreNotJSONPrintTheParseMessage)
{
    // Three spaces count as a failed parse and print, whereas the empty text in the test above
    // stays quiet. In "5 6" and "[1]]" a valid value comes first, so the reader must also reject
    // what follows it.
    for (const char* text : {"{bad", "5 6", "1,2", "[1]]", "\"x", "   ", "{\"a\":1} trailing", "nul"}) {
        SCOPED_TRACE(text);
        QJsonObject object;
        const std::string printed = printedBy([&] { object = json::jsonObject(QString::fromUtf8(text)); });
        EXPECT_TRUE(object.isEmpty());
        const std::string first = std::string("Error Attempting to Parse [") + text + "]\n";
        // This must stop the test on a mismatch: substr below throws when the output is shorter
        // than the expected first line.
        ASSERT_EQ(printed.substr(0, first.size()), first) << printed;
        // The reader's reason on the next line, and nothing after it.
        const std::string reason = printed.substr(first.size());
        // An empty reason has to be caught here: in the next check find gives npos and size() - 1
        // wraps round to the same value, so they would match.
        EXPECT_GT(reason.size(), 1u);
        EXPECT_EQ(reason.find('\n'), reason.size() - 1) << reason;
    }
    QList<QJsonObject> array;
    EXPECT_NE(printedBy([&] { array = json::jsonArray("[{\"a\":1},"); }).find("Error Attempting to Parse [[{\"a\":1},]"),
              std::string::npos);
    EXPECT_TRUE(array.isEmpty());
}

TEST(JSON, ObjectsRoundTripThroughJSONText)
{
    const QString text = QString::fromUtf8(R"({
        "type": "chartLibrary",
        "iden": "6F9619FF-8B86-D011-B42D-00CF4FC964FF",
        "big": 9007199254740993,
        "negative": -9223372036854775807,
        "name": "Øresund – Ålandshav 北海道 \ud83c\udde9\ud83c\uddea",
        "charts": [{"cell": "US5MA22M", "edition": 12, "scale": 20000.5}, [], [1, [2, null]]],
        "nested": {"empty": {}, "flag": false, "quote": "a \"b\" \\ c\n"}
    })");
    const QJsonObject object = json::jsonObject(text);
    ASSERT_FALSE(object.isEmpty());
    // The number is 2^53 + 1, which a double cannot hold; it would come back as 9007199254740992.
    EXPECT_EQ(object.value("big").toInteger(), 9007199254740993LL);  // not rounded through a double
    EXPECT_EQ(object.value("negative").toInteger(), -9223372036854775807LL);
    EXPECT_EQ(object.value("name").toString(), QString::fromUtf8("Øresund – Ålandshav 北海道 🇩🇪"));
    EXPECT_EQ(object.value("charts").toArray().at(0).toObject().value("edition").toInt(), 12);

    std::string printed;
    QString written;
    printed = printedBy([&] { written = json::jsonText(object); });
    EXPECT_EQ(printed, "");
    EXPECT_TRUE(written.contains("\n    \"big\": 9007199254740993")) << written.toStdString();  // indented
    EXPECT_TRUE(written.contains(QString::fromUtf8("北海道"))) << "non-ASCII text is written as UTF-8";
    EXPECT_EQ(json::jsonObject(written), object);

    // An empty object still counts as an object, so the list has two elements and is not rejected.
    const QList<QJsonObject> array = json::jsonArray("[" + written + ", {}]");
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array[0], object);
    EXPECT_TRUE(array[1].isEmpty());

    // The fixed forms behave alike.
    const QMap<QString, QString> texts{{"a", QString::fromUtf8("ä")}, {"b", "2"}};
    EXPECT_EQ(json::jsonObject(json::jsonText(texts)), (QJsonObject{{"a", QString::fromUtf8("ä")}, {"b", "2"}}));
    const QVariantMap variants{{"n", 1.5}, {"list", QVariantList{1, "x", QVariant()}}, {"map", QVariantMap{{"k", true}}}};
    EXPECT_EQ(json::jsonObject(json::jsonText(variants)), QJsonObject::fromVariantMap(variants));
}

TEST(JSON, DictionariesJSONCannotHoldPrintAndAnswerEmpty)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        QJsonObject object;
        const char* message;
    };
    const Case cases[] = {
        {"NaN", {{"a", nan}}, "Invalid number value (NaN) in JSON write\n"},
        {"infinity deep inside", {{"a", QJsonArray{1, QJsonObject{{"b", -inf}}}}},
         "Invalid number value (infinite) in JSON write\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from a non-empty text shows that the empty result came from the call.
        QString written = "unchanged";
        EXPECT_EQ(printedBy([&] { written = json::jsonText(c.object); }), c.message);
        EXPECT_EQ(written, "");
    }
    QString written = "unchanged";
    EXPECT_EQ(printedBy([&] { written = json::jsonText(QVariantMap{{"when", QDate(2024, 5, 1)}}); }),
              "Invalid type in JSON write (QDate)\n");
    EXPECT_EQ(written, "");
    EXPECT_EQ(printedBy([&] { written = json::jsonText(QVariantMap{{"x", QVariantList{inf}}}); }),
              "Invalid number value (infinite) in JSON write\n");
    EXPECT_EQ(written, "");
}

// The pieced writer answers Qt's compact text byte for byte: large arrays at the top, inside
// children and inside arrays, next to keys and texts that need escapes, numbers of each kind,
// and empty containers.
TEST(JSON, CompactTextIsQtsCompactText)
{
    // The space after \x01 ends the hex escape. The fractions include awkward ones: 0.1 * 3 is
    // 0.30000000000000004, which must come out with the same digits as Qt's.
    auto child = [](int i) {
        return QJsonObject{{"iden", QString("C%1").arg(i)},
                           {"na\"me\\", QString::fromUtf8("Bøje \u00e9 \"q\" \n\t\x01 ") + QString::number(i)},
                           {"n", i},
                           {"big", qint64(9007199254740993LL) + i},
                           {"x", 0.1 * i},
                           {"flag", i % 2 == 0},
                           {"none", QJsonValue::Null},
                           {"empty", QJsonArray()},
                           {"nothing", QJsonObject()}};
    };
    QJsonArray many;
    for (int i = 0; i < 40; ++i)
        many.append(child(i));
    QJsonArray nested;
    for (int i = 0; i < 20; ++i)
        nested.append(QJsonObject{{"kids", many}, {"i", i}});
    // Elements 0, 3, 6 and so on are the 40-child array, the next a text such as "t1", the next a
    // number: 3 for i = 2, 7.5 for i = 5.
    QJsonArray mixed;
    for (int i = 0; i < 30; ++i)
        mixed.append(i % 3 == 0 ? QJsonValue(many) : i % 3 == 1 ? QJsonValue(QString("t%1").arg(i)) : QJsonValue(i * 1.5));
    const std::vector<QJsonObject> documents = {
        QJsonObject(),
        child(7),
        QJsonObject{{"subscriptions", many}, {"type", "sailor"}, {"fork", 1}},
        QJsonObject{{"a", nested}, {"\xc3\xa9t\xc3\xa9", many}, {"z", QJsonObject{{"inner", many}}}},
        QJsonObject{{"mixed", mixed}, {"few", QJsonArray{1, "two", 3.5}}},
    };
    for (const QJsonObject& document : documents) {
        // Qt's own writer supplies the expected bytes, so the comparison follows the Qt in use
        // rather than a stored sample. The failure message is cut to 200 bytes because some
        // documents are large.
        const QByteArray expected = QJsonDocument(document).toJson(QJsonDocument::Compact);
        EXPECT_EQ(json::compactText(document), expected) << expected.left(200).toStdString();
    }
}
