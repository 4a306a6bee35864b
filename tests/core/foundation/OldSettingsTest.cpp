// The settings store: typed reads, nil writes, the one-time migration, display options, the
// file it writes, and use from several threads.

#include "CoreFixtures.h"

#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <plist/plist.h>

#include <thread>
#include <vector>

using namespace marlix;
using namespace marlix::test;

namespace {

// Creates the parent folders first, because the data home of each test starts out empty.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The body goes in as it stands, so XML special characters in it must already be escaped.
QByteArray plist(const char* body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>") + body +
           "</dict></plist>\n";
}

} // namespace

TEST(OldSettingsTest, ReadersTakeOnlyTheClassTheyAskFor)
{
    // Has to come before any use of Paths::settingsFile(), so that the path is taken under the
    // private data home and not the user's own.
    ScopedDataHome home;
    writeFile(Paths::settingsFile(), plist("<key>flag</key><true/>"
                                           "<key>count</key><integer>7</integer>"
                                           "<key>ratio</key><real>2.75</real>"
                                           "<key>port</key><string>ttyUSB0</string>"
                                           "<key>numberAsText</key><string>12</string>"
                                           "<key>when</key><date>2020-01-02T03:04:05Z</date>"
                                           "<key>list</key><array><integer>1</integer></array>"));
    // Needed because the fixture loaded the store before this file was written; without it the
    // readers would still see the empty store.
    OldSettings::reloadFromDisk();

    const struct {
        const char* key;
        SettingClass cls;
        bool answers;
    } cases[] = {
        {"flag", SettingClass::Number, true},  // a boolean is a number to the readers
        {"count", SettingClass::Number, true},
        {"ratio", SettingClass::Number, true},
        {"port", SettingClass::String, true},
        {"port", SettingClass::Number, false},
        {"numberAsText", SettingClass::Number, false},  // a string where a number is expected
        {"count", SettingClass::String, false},
        {"when", SettingClass::Date, true},
        {"list", SettingClass::Array, true},
        {"list", SettingClass::Dictionary, false},
        {"missing", SettingClass::Any, false},
        {"port", SettingClass::Any, true},
    };
    // Differs from every value stored above, so getting it back can only mean that the reader did
    // not answer.
    const QVariant fallback = QStringLiteral("default");
    for (const auto& c : cases) {
        const QVariant v = OldSettings::item(QString::fromLatin1(c.key), c.cls, fallback);
        EXPECT_EQ(v != fallback, c.answers) << c.key;
    }
    // A null key finds nothing even when any class is accepted, and with no fallback given the
    // result is an invalid QVariant.
    EXPECT_FALSE(OldSettings::item(QString(), SettingClass::Any).isValid());

    // The typed readers: any number converts, anything else is the fallback.
    EXPECT_TRUE(OldSettings::boolItem(QStringLiteral("flag"), false));
    // 2.75 is true because it is not zero; as an integer it is cut to 2 below, not rounded to 3.
    EXPECT_TRUE(OldSettings::boolItem(QStringLiteral("ratio"), false));
    EXPECT_EQ(OldSettings::integerItem(QStringLiteral("ratio"), -1), 2);
    EXPECT_EQ(OldSettings::integerItem(QStringLiteral("flag"), -1), 1);
    EXPECT_DOUBLE_EQ(OldSettings::doubleItem(QStringLiteral("count"), -1), 7.0);
    // The text "12" is not parsed as a number, so the fallback comes back. The next check is the
    // reverse: the number 7 is not turned into the text "7".
    EXPECT_EQ(OldSettings::integerItem(QStringLiteral("numberAsText"), -1), -1);
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("count"), QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("port")), QStringLiteral("ttyUSB0"));
}

TEST(OldSettingsTest, NilWritesKeepTheOldValueAndRemoveItemDeletes)
{
    ScopedDataHome home;
    const QString key = QStringLiteral("serialPort");
    OldSettings::setItem(key, QStringLiteral("ttyS0"));
    // An invalid QVariant stands for nil. It neither replaces nor deletes the value; only
    // removeItem() takes a key out.
    OldSettings::setItem(key, QVariant());
    OldSettings::setItem(QString(), QStringLiteral("lost"));
    EXPECT_EQ(OldSettings::stringItem(key), QStringLiteral("ttyS0"));
    EXPECT_TRUE(OldSettings::hasItem(key));
    EXPECT_FALSE(OldSettings::hasItem(QString()));

    // A value with no property-list form is refused rather than spoiling the file at save.
    OldSettings::setItem(key, QPointF(1, 2));
    EXPECT_EQ(OldSettings::stringItem(key), QStringLiteral("ttyS0"));

    OldSettings::removeItem(key);
    EXPECT_FALSE(OldSettings::hasItem(key));
}

TEST(OldSettingsTest, DisplayOptionsDefaultToShownExceptAtAllScales)
{
    ScopedDataHome home;
    // Nothing is stored yet, so these are the pure defaults.
    EXPECT_TRUE(OldSettings::showElevations());
    EXPECT_TRUE(OldSettings::showCautionAreas());
    EXPECT_TRUE(OldSettings::showRestrictedAreas());
    EXPECT_TRUE(OldSettings::showDepthContours());
    EXPECT_TRUE(OldSettings::showLightSectors());
    EXPECT_TRUE(OldSettings::showMarkNames());
    EXPECT_TRUE(OldSettings::showPlaceNames());
    EXPECT_TRUE(OldSettings::showSoundings());
    EXPECT_TRUE(OldSettings::showRecommendedRoutes());
    EXPECT_TRUE(OldSettings::showSurface());
    EXPECT_FALSE(OldSettings::showAtAllScales());

    // Stored as numbers: 0 and 1, integers or booleans alike; a string does not count.
    OldSettings::setItem(QStringLiteral("viewObjectsSoundings"), 0);
    OldSettings::setItem(QStringLiteral("viewObjectsAllScales"), true);
    // A string is not a number to the reader, so "0" does not hide the surface and the default,
    // shown, applies. The other two values each move their option away from its default.
    OldSettings::setItem(QStringLiteral("viewObjectsSurface"), QStringLiteral("0"));
    EXPECT_FALSE(OldSettings::showSoundings());
    EXPECT_TRUE(OldSettings::showAtAllScales());
    EXPECT_TRUE(OldSettings::showSurface());
}

TEST(OldSettingsTest, OldPreferencesAreCopiedOnceAndNeverTouched)
{
    ScopedDataHome home;
    const QByteArray old = plist("<key>serialPort</key><string>ttyUSB1</string>");
    writeFile(Paths::oldSettingsFile(), old);
    // The copy is made only while there is no current file. The fixture's own load found no old
    // file either, so it must not have left a settings file behind.
    ASSERT_FALSE(QFileInfo::exists(Paths::settingsFile()));

    OldSettings::reloadFromDisk();  // as the first use in a run does
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("serialPort")), QStringLiteral("ttyUSB1"));
    // Compared byte for byte: the old file is copied as it is, not written anew from the values
    // read.
    EXPECT_EQ(readFile(Paths::settingsFile()), old);
    EXPECT_EQ(readFile(Paths::oldSettingsFile()), old);

    // With both present the current file wins and stays as it is.
    const QByteArray current = plist("<key>serialPort</key><string>ttyACM0</string>");
    // Replaces the copy made above with a different port, so that the value read next shows which
    // of the two files was used.
    writeFile(Paths::settingsFile(), current);
    OldSettings::reloadFromDisk();
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("serialPort")), QStringLiteral("ttyACM0"));
    // Loading alone must not rewrite the current file.
    EXPECT_EQ(readFile(Paths::settingsFile()), current);
    EXPECT_EQ(readFile(Paths::oldSettingsFile()), old);
}

TEST(OldSettingsTest, SaveWritesAPropertyListThatReadsBackTyped)
{
    ScopedDataHome home;
    // Whole seconds in UTC, since an XML property list stores dates without fractions;
    // milliseconds would be lost and the comparison below would fail.
    const QDateTime when = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC);
    OldSettings::setItem(QStringLiteral("trackCapture"), true);
    OldSettings::setItem(QStringLiteral("positionFormatUnits"), 3);
    // -3.25 has an exact binary form, so going from float to double and back through the file
    // loses nothing. A value such as 0.1f would not equal the double 0.1.
    OldSettings::setItem(QStringLiteral("compassVariation"), -3.25f);
    // The characters < & > have to be escaped in the XML and come back unchanged; the "~" is
    // stored as typed, not expanded.
    OldSettings::setItem(QStringLiteral("trackPath"), QStringLiteral("~/t <&> \"x\".plist"));
    OldSettings::setItem(QStringLiteral("lastSave"), when);
    OldSettings::setItem(QStringLiteral("columns"), QStringList{QStringLiteral("a"), QStringLiteral("b")});
    ASSERT_TRUE(OldSettings::save());

    // plistutil, the reference reader, takes the file too.
    if (!Process::findExecutable(QStringLiteral("plistutil")).isEmpty()) {
        // Runs only where plistutil is installed; the checks after this block do not depend on it.
        const ProcessResult r = Process::run(QStringLiteral("plistutil"),
            {QStringLiteral("-i"), Paths::settingsFile(), QStringLiteral("-f"), QStringLiteral("xml")});
        EXPECT_TRUE(r.ok()) << r.errorOutput.toStdString();
        // The number must be written as an integer element, neither as a real nor as a string.
        EXPECT_TRUE(r.output.contains("<integer>3</integer>"));
    }

    // Drops the values held in memory, so that what follows is read from the saved file.
    OldSettings::reloadFromDisk();
    EXPECT_TRUE(OldSettings::boolItem(QStringLiteral("trackCapture"), false));
    EXPECT_EQ(OldSettings::integerItem(QStringLiteral("positionFormatUnits"), 0), 3);
    EXPECT_DOUBLE_EQ(OldSettings::doubleItem(QStringLiteral("compassVariation"), 0), -3.25);
    EXPECT_EQ(OldSettings::stringItem(QStringLiteral("trackPath")), QStringLiteral("~/t <&> \"x\".plist"));
    EXPECT_EQ(OldSettings::item(QStringLiteral("lastSave"), SettingClass::Date).toDateTime(), when);
    EXPECT_EQ(OldSettings::item(QStringLiteral("columns"), SettingClass::Array).toList().size(), 2);
}

TEST(OldSettingsTest, AnUnreadableStoreIsKeptAsideBeforeItCanBeOverwritten)
{
    ScopedDataHome home;
    // Cut off in the middle of an element, so the XML cannot be parsed at all.
    const QByteArray damaged = "<?xml version=\"1.0\"?><plist><dict><key>a</key><integer>1";
    writeFile(Paths::settingsFile(), damaged);
    OldSettings::reloadFromDisk();
    EXPECT_TRUE(OldSettings::dictionary().isEmpty());
    // The copy exists as soon as the load has failed, before any save could replace the damaged
    // file.
    EXPECT_EQ(readFile(Paths::settingsFile() + QStringLiteral(".unreadable")), damaged);

    OldSettings::setItem(QStringLiteral("a"), 2);
    ASSERT_TRUE(OldSettings::save());
    OldSettings::reloadFromDisk();
    // Reads 2, the value saved afterwards, which shows that the store works normally again after a
    // failed load.
    EXPECT_EQ(OldSettings::integerItem(QStringLiteral("a"), 0), 2);
}

// A text with a control character has no place in the XML file: stored, it would make every
// later save of the whole store fail, so the other settings' changes would be lost at each quit.
TEST(OldSettingsTest, ATextTheFileCannotCarryNeverStopsTheSave)
{
    ScopedDataHome home;
    // Such a value arrives in a binary file (written by another program), beside good ones.
    plist_t root = plist_new_dict();
    // The dictionary takes ownership of each value node, so freeing root later frees them all. The
    // escape \x01 ends before the "S" because that is no hex digit.
    plist_dict_set_item(root, "serialPort", plist_new_string("tty\x01S0"));
    plist_dict_set_item(root, "trackCapture", plist_new_bool(1));
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    // Copies the bytes, so the library's buffer can be freed straight after. The length must be
    // passed because binary data may contain zero bytes.
    const QByteArray binary(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    plist_free(root);
    writeFile(Paths::settingsFile(), binary);
    OldSettings::reloadFromDisk();
    // Only the entry that cannot be saved is dropped; the good one beside it is kept.
    EXPECT_FALSE(OldSettings::hasItem(QStringLiteral("serialPort")));
    EXPECT_TRUE(OldSettings::boolItem(QStringLiteral("trackCapture"), false));
    // The complete original is set aside even though most of it could be read, because the next
    // save writes the file without the dropped text.
    EXPECT_EQ(readFile(Paths::settingsFile() + QStringLiteral(".unreadable")), binary);

    // And one set by the program (a pasted name, say) is refused at once.
    OldSettings::setItem(QStringLiteral("lastPortName"), QStringLiteral("a\x02" "b"));
    // One bad element is enough to refuse the whole list; it is not stored with that element left
    // out.
    OldSettings::setItem(QStringLiteral("columns"), QVariantList{QStringLiteral("ok"), QStringLiteral("x\x1b")});
    EXPECT_FALSE(OldSettings::hasItem(QStringLiteral("lastPortName")));
    EXPECT_FALSE(OldSettings::hasItem(QStringLiteral("columns")));

    OldSettings::setItem(QStringLiteral("positionFormatUnits"), 3);
    ASSERT_TRUE(OldSettings::save());
    OldSettings::reloadFromDisk();
    EXPECT_EQ(OldSettings::integerItem(QStringLiteral("positionFormatUnits"), 0), 3);
    // This value came from the binary file and was never set again, so it must have been carried
    // over by the save.
    EXPECT_TRUE(OldSettings::boolItem(QStringLiteral("trackCapture"), false));
}

TEST(OldSettingsTest, SafeFromSeveralThreads)
{
    ScopedDataHome home;
    std::vector<std::thread> threads;
    // Each thread has a key of its own, so its final value is known, while the store and its file
    // are shared by all four.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                const QString key = QStringLiteral("k%1").arg(t);
                OldSettings::setItem(key, i);
                (void)OldSettings::integerItem(key, -1);
                (void)OldSettings::dictionary();
                // True for i = 0, 50, 100 and 150: four saves per thread, sixteen in all, mixed
                // with the writes of the other threads.
                if (i % 50 == 0)
                    (void)OldSettings::save();
            }
        });
    // All threads must have ended before the results are read, and before the fixture changes the
    // environment and reloads the store.
    for (auto& th : threads)
        th.join();
    // 199 is the last value each thread wrote; anything else would mean that an update was lost to
    // another thread.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(OldSettings::integerItem(QStringLiteral("k%1").arg(t), -1), 199);
}
