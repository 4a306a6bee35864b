// The position transponder: the report mail through a fake `mail`, the recipient check, the
// timer and the fixes, the property list, the panel and the chart window's hand-over.

#include "chartwindow/ChartWindowPeers.h"
#include "core/Alert.h"
#include "core/foundation/CoreFixtures.h"
#include "navinput/TransponderController.h"
#include "navinput/TransponderModel.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/PropertyList.h"
#include "support/FakeMail.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <clocale>
#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>

namespace transponder_test {

using namespace marlix;
using namespace marlix::test;
using namespace std::chrono_literals;

namespace {

// Drives the transponder from start to mail: start() checks the interval and the recipients,
// course and speed are stored, and plotPosition() stores the fix and may send a report, which a
// worker hands to a fake `mail` that keeps its arguments and bodies. Because that worker runs
// beside the test, waitForReports() comes before mails or log lines are compared. The same model
// is then reached through the chart window's peers, the property list and the modal panel, whose
// Set button updates both model and file. Fixed clock and login let whole reports be compared word
// for word.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns from the function it stands in, so this helper must return void, and after a
// failed open the calling test still goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The log lines the transponder writes (from its mail worker).
struct LogLines {
    std::mutex mutex;
    QStringList lines;
    // The returned function holds a pointer to this object, so the object must outlive every model
    // that still has the sink set.
    std::function<void(const QString&)> sink()
    {
        return [this](const QString& line) {
            std::lock_guard lock(mutex);
            lines << line;
        };
    }
    // Returns a copy made under the lock, so the caller can compare it while the worker adds more
    // lines.
    QStringList taken()
    {
        std::lock_guard lock(mutex);
        return lines;
    }
};

// The 42 seconds do not show in the report, which gives the time as 09:05.
const QDateTime kFixTime(QDate(2026, 3, 7), QTime(9, 5, 42));
const QPointF kFix(-4.5, 48.25);  // x longitude, y latitude

// A transponder with a fixed clock and login, its log caught, ready to run.
struct Transponder {
    LogLines log;
    // The model's clock reads this member at each call, so a test moves time on by assigning to
    // it.
    QDateTime now = kFixTime;
    TransponderModel model;  // last: goes first, while what its worker writes to still exists

    // The default of 900 seconds is far longer than a test runs, so reports come from a fix or
    // from a direct transpond(), not from the timer.
    explicit Transponder(const QString& recipients = QStringLiteral("a@b.c, d@e.f"), double seconds = 900)
    {
        model.setClock([this] { return now; });
        model.setLoginName([] { return QStringLiteral("skipper"); });
        model.setLogSink(log.sink());
        model.setRecipients(recipients);
        model.setFrequency(seconds);
    }
    // The destructor's body runs before the members go, so reports under way get their time to
    // finish while the model, clock and log are all still there.
    ~Transponder() { model.waitForReports(test::kHangBound); }
    bool settle() { return model.waitForReports(test::kHangBound); }
};

// The links put latitude first, the reverse of the point's order: kFix (-4.5, 48.25) is written as
// 48.250000,-4.500000.
const QString kBody = QStringLiteral(
    "skipper - Mar-07-26 09:05\n\n"
    "https://maps.apple.com/?q=48.250000,-4.500000\n\n"
    "https://maps.google.com/maps?q=position@48.250000,-4.500000&z=12&t=m\n\n"
    "COG: 045° T\n"
    "SOG: 6.5 KTS");

} // namespace

// ---- the report ----

TEST(TransponderReport, EachRecipientGetsOneMailWithSubjectSenderAndBody)
{
    // Declared before the transponder and so destroyed after it, when the transponder's destructor
    // has already waited for the reports that use it.
    FakeMail mail;
    Transponder t;
    t.model.start();
    // Course and speed go in before the fix, because the fix sends the report at once with the
    // values known by then.
    t.model.setCog(45);
    t.model.setSog(6.5f);
    t.model.plotPosition(kFix);  // the first fix with a speed reports at once
    ASSERT_TRUE(t.settle());

    ASSERT_EQ(mail.count(), 2);
    // By the usual convention \"--\" ends the options, so a recipient that starts with a dash is
    // still read as an address.
    const QStringList options = {QStringLiteral("-s"), QStringLiteral("Marlix transponder"), QStringLiteral("-r"),
                                 QStringLiteral("no-reply@marlix.app"), QStringLiteral("--")};
    EXPECT_EQ(mail.args(0), options + QStringList{QStringLiteral("a@b.c")});
    EXPECT_EQ(mail.args(1), options + QStringList{QStringLiteral("d@e.f")});
    // The mailed text is the report body plus one closing line feed, and it is the same for both
    // recipients.
    for (int run : {0, 1})
        EXPECT_EQ(QString::fromUtf8(mail.body(run)), kBody + QLatin1Char('\n')) << run;
    EXPECT_EQ(t.log.taken(), (QStringList{QStringLiteral("Transponder sent to: a@b.c status: SUCCESS"),
                                         QStringLiteral("Transponder sent to: d@e.f status: SUCCESS")}));
    EXPECT_TRUE(t.model.firstReportSent());

    // Missing course and speed leave their lines empty.
    t.model.setCog(TransponderModel::kMissing);
    t.model.setSog(TransponderModel::kMissing);
    // Two line feeds end the link's paragraph and the third ends the empty course line; the empty
    // speed line after it adds nothing.
    EXPECT_TRUE(t.model.reportBody().endsWith(QStringLiteral("&z=12&t=m\n\n\n")));
}

TEST(TransponderReport, AFailedMailIsLoggedAsFailedForItsRecipient)
{
    // With 1 passed here both runs are logged as FAILED. The count of 2 shows that a failure for
    // the first recipient does not keep the second from being tried.
    FakeMail mail(1);
    // No blank after the comma here, unlike the default list: both forms split into the same two
    // addresses.
    Transponder t(QStringLiteral("a@b.c,d@e.f"));
    t.model.start();
    t.model.setSog(3);
    t.model.plotPosition(kFix);
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(mail.count(), 2);
    EXPECT_EQ(t.log.taken(), (QStringList{QStringLiteral("Transponder sent to: a@b.c status: FAILED"),
                                         QStringLiteral("Transponder sent to: d@e.f status: FAILED")}));
}

TEST(TransponderReport, RecipientListsAreAcceptedOrRefusedWhole)
{
    struct Case {
        const char* recipients;
        bool valid;
    } const cases[] = {
        {"", true},  // nothing to check (the transponder does not run on it)
        {"a@b.c", true},
        {"a@b.c, d@e.f", true},
        {"a@b.c, d@ef", false},  // one piece without "." spoils the list
        {"a@b.c,de.f", false},   // one without "@"
        {"a@b.c,", false},       // an empty piece
        {"skipper", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TransponderModel::validateRecipients(QString::fromUtf8(c.recipients)), c.valid) << c.recipients;
    // A null QString passes like the empty one in the table.
    EXPECT_TRUE(TransponderModel::validateRecipients(QString()));

    // A running transponder whose list turned invalid sends nothing at all.
    FakeMail mail;
    // It must start with a valid list, since start() refuses an invalid one. The bad list comes
    // later, so the check made when a report is due is the one that holds it back.
    Transponder t(QStringLiteral("a@b.c"));
    t.model.start();
    t.model.setSog(3);
    t.model.setRecipients(QStringLiteral("a@b.c, d@ef"));
    t.model.plotPosition(kFix);
    t.model.transpond();
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(mail.count(), 0);
    // A report that was held back does not count as the first report.
    EXPECT_FALSE(t.model.firstReportSent());
}

// The month name comes out in English under a German locale (a child process runs the check).
TEST(TransponderLocaleChild, GermanEnvironment)
{
    if (qEnvironmentVariable("MARLIX_LOCALE_CHILD") != QLatin1String("1"))
        GTEST_SKIP() << "runs only as the child of TransponderReport.MonthStaysEnglishUnderAGermanLocale";
    // Everything German, the C library and Qt's default alike, or the check proves nothing.
    ASSERT_NE(std::setlocale(LC_ALL, ""), nullptr);
    // tm_mon counts from 0 and tm_year from 1900, so 2, 7 and 126 stand for 7 March 2026, the day
    // of kFixTime.
    std::tm march {};
    march.tm_mon = 2;
    march.tm_mday = 7;
    march.tm_year = 126;
    char month[16] = {};
    std::strftime(month, sizeof month, "%b", &march);
    ASSERT_STREQ(month, "Mär");
    // This default and the C locale above hold for the whole process, so setting them in a child
    // leaves the other tests' locale alone.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    FakeMail mail;
    Transponder t;
    t.model.start();
    t.model.setCog(45);
    t.model.setSog(6.5f);
    t.model.plotPosition(kFix);
    EXPECT_EQ(t.model.reportBody(), kBody);
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(QString::fromUtf8(mail.body(0)), kBody + QLatin1Char('\n'));
}

TEST(TransponderReport, MonthStaysEnglishUnderAGermanLocale)
{
    // Where CI is \"true\" a missing German locale fails the test; elsewhere it is skipped with
    // the reason.
    const bool required = qEnvironmentVariable("CI") == QLatin1String("true");
    QString why;
    const QString localeFolder = germanLocaleFolder(&why);
    if (localeFolder.isEmpty()) {
        if (required)
            FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    // The filter picks the test above by its suite name, and an empty string back means the child
    // passed.
    const QString failure = germanLocaleChildFailure(localeFolder, "TransponderLocaleChild.*");
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
}

// ---- running, the timer and the fixes ----

TEST(TransponderTimer, RunsOnlyWithAnIntervalAndValidRecipients)
{
    // NaN compares false with every number, so a check for \"0 or less\" alone would let it
    // through; it has to keep the timer off just as 0 and -60 do.
    struct Case {
        double seconds;
        const char* recipients;
        bool runs;
    } const cases[] = {
        {900, "a@b.c", true},
        {0, "a@b.c", false},
        {-60, "a@b.c", false},
        {std::nan(""), "a@b.c", false},
        {900, "", false},
        {900, "a@b.c, nobody", false},
    };
    for (const Case& c : cases) {
        Transponder t(QString::fromUtf8(c.recipients), c.seconds);
        t.model.start();
        EXPECT_EQ(t.model.isRunning(), c.runs) << c.seconds << " " << c.recipients;
        // A fix reaches a stopped transponder not at all.
        t.model.plotPosition(kFix);
        // The date is set when a fix is taken, so an invalid date shows that the stopped model
        // ignored the fix.
        EXPECT_EQ(t.model.lastPositionDate().isValid(), c.runs) << c.seconds << " " << c.recipients;
    }

    // The timer repeats at the interval (QTimer counts int milliseconds: longer ones are capped).
    Transponder t(QStringLiteral("a@b.c"), 5400);
    t.model.start();
    ASSERT_NE(t.model.timer(), nullptr);
    EXPECT_EQ(t.model.timer()->interval(), 5400000);
    EXPECT_FALSE(t.model.timer()->isSingleShot());
    // 1e9 seconds are 1e12 milliseconds, far over the largest int, 2147483647. Without the cap the
    // conversion would not fit.
    t.model.setFrequency(1e9);
    t.model.start();
    EXPECT_EQ(t.model.timer()->interval(), std::numeric_limits<int>::max());
    // Starting again with an interval of 0 stops it.
    t.model.setFrequency(0);
    t.model.start();
    EXPECT_FALSE(t.model.isRunning());
}

TEST(TransponderTimer, WithoutSpeedTheFirstReportWaitsForTheTimer)
{
    FakeMail mail;
    Transponder t(QStringLiteral("a@b.c"));
    // Stands in for the conversion from seconds to the timer's interval: the model still holds 900
    // seconds, but its timer is due after 1 ms.
    t.model.setTimerInterval([](double) { return 1ms; });
    t.model.start();
    t.model.plotPosition(kFix);
    // The fix is stored but not reported, as no speed is known. The timer cannot have fired yet
    // either, since a QTimer needs the event loop, which first runs in spinUntil below.
    EXPECT_FALSE(t.model.firstReportSent());
    EXPECT_EQ(t.model.positionOnGPSPoint(), kFix);

    // The timer's firing sends it.
    EXPECT_TRUE(spinUntil([&] { return t.model.firstReportSent(); }));
    // Stops the 1 ms timer before the wait, or new reports could keep coming and the count taken
    // below would not hold still.
    t.model.setFrequency(0);
    t.model.start();
    ASSERT_TRUE(t.settle());
    // At least one, not exactly one: the timer may have fired several times before it was stopped.
    ASSERT_GE(mail.count(), 1);
    EXPECT_TRUE(mail.body(0).contains("48.250000,-4.500000"));

    // A restart with a known speed reports at the next fix, once.
    const int before = mail.count();
    t.model.setFrequency(900);
    // Takes the 1 ms interval away again; firings at that pace would add mails and spoil the exact
    // count at the end.
    t.model.setTimerInterval({});
    t.model.start();
    // start() clears the mark of the first report, which is what lets the next fix report at once
    // again.
    EXPECT_FALSE(t.model.firstReportSent());
    t.model.setSog(4);
    t.model.plotPosition(kFix);
    ASSERT_TRUE(t.settle());
    // The second fix sends nothing: the first report is out, so the next one is the timer's.
    t.model.plotPosition(kFix);
    ASSERT_TRUE(t.settle());
    EXPECT_EQ(mail.count(), before + 1);
}

TEST(TransponderTimer, TheNoPositionPointKeepsTheLastGoodFix)
{
    FakeMail mail;
    Transponder t(QStringLiteral("a@b.c"));
    t.model.start();
    // Nothing is sent before the first fix, whatever the timer does.
    t.model.transpond();
    EXPECT_FALSE(t.model.firstReportSent());

    t.model.plotPosition(kFix);
    // One minute on the clock would read 09:06, so a point wrongly taken as a fix would show in
    // both the date and the mail.
    t.now = kFixTime.addSecs(60);
    t.model.plotPosition(noPosition<QPointF>());
    EXPECT_EQ(t.model.positionOnGPSPoint(), kFix);
    EXPECT_EQ(t.model.lastPositionDate(), kFixTime);
    t.model.transpond();
    ASSERT_TRUE(t.settle());
    ASSERT_EQ(mail.count(), 1);
    EXPECT_TRUE(mail.body(0).contains("Mar-07-26 09:05")) << mail.body(0).toStdString();
}

TEST(TransponderTimer, TheChartWindowHandsFixesCourseAndSpeedToTheSharedTransponder)
{
    FakeMail mail;
    // One model serves the whole process, so what this test sets would reach later tests unless it
    // is put back at the end.
    TransponderModel* shared = TransponderModel::transponder();
    EXPECT_EQ(shared, TransponderModel::transponder());
    LogLines log;
    shared->setLogSink(log.sink());
    shared->setRecipients(QStringLiteral("a@b.c"));
    shared->setFrequency(900);
    shared->start();

    ChartWindowPeers peers;
    peers.transponderSetCog(90);
    peers.transponderSetSog(5);
    peers.transponderPlotPosition(kFix);
    EXPECT_EQ(shared->cog(), 90);
    EXPECT_EQ(shared->sog(), 5);
    EXPECT_EQ(shared->positionOnGPSPoint(), kFix);
    ASSERT_TRUE(shared->waitForReports(test::kHangBound));
    EXPECT_EQ(mail.count(), 1);

    // Interval 0 followed by start() stops the timer. The sink goes too, because it points to the
    // local log, which ends with this test.
    shared->setFrequency(0);
    shared->setRecipients(QString());
    shared->start();
    shared->setLogSink({});
}

// ---- the property list ----

namespace {

// The same file that load() and save() reach by the relative path
// \"Preferences/MarlixTransponder.plist\", which they take from the library folder.
QString transponderFile()
{
    return Paths::libraryDir() + QStringLiteral("/Preferences/MarlixTransponder.plist");
}

// The folder is made first, as writing the file needs it to exist.
void storeFile(const QVariantMap& map)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(transponderFile()).absolutePath()));
    ASSERT_TRUE(PropertyList::writeFile(transponderFile(), map));
}

} // namespace

TEST(TransponderPropertyList, StoredIntervalsBelowTheFloorLoadAsOff)
{
    ScopedDataHome home;
    // The floor is 900 seconds and is itself allowed: 899.9 loads as 0 and 900 as 900. The stored
    // type counts as well: the integer 5400 is taken, while the text \"3600\" gives 0 though its
    // number is above the floor.
    struct Case {
        QVariant stored;
        double loaded;
    } const cases[] = {
        {QVariant(600.0), 0},
        {QVariant(899.9), 0},
        {QVariant(900.0), 900},
        {QVariant(qint64(5400)), 5400},
        {QVariant(QStringLiteral("3600")), 0},  // not a number
    };
    for (const Case& c : cases) {
        // A new model is unlocked, so the lock read as true below shows that a refused interval
        // does not keep the other keys from loading.
        storeFile({{"frequency", c.stored}, {"recipients", QStringLiteral("a@b.c")}, {"lock", true}});
        TransponderModel model;
        EXPECT_TRUE(model.load(QStringLiteral("Preferences/MarlixTransponder.plist")));
        EXPECT_EQ(model.frequency(), c.loaded) << c.stored.toString().toStdString();
        EXPECT_EQ(model.recipients(), QStringLiteral("a@b.c"));
        EXPECT_TRUE(model.lock());
    }

    // No file: YES, nothing changes. A damaged file: NO, nothing changes.
    QFile::remove(transponderFile());
    TransponderModel model;
    // Set before loading, so that a load which cleared or replaced the recipients would be
    // noticed.
    model.setRecipients(QStringLiteral("x@y.z"));
    EXPECT_TRUE(model.load(QStringLiteral("Preferences/MarlixTransponder.plist")));
    EXPECT_EQ(model.recipients(), QStringLiteral("x@y.z"));
    // Broken twice over: 9x is no number, and the closing tags of dict and plist are absent.
    writeAll(transponderFile(), "<?xml version=\"1.0\"?><plist><dict><key>frequency</key><real>9x</real>");
    EXPECT_FALSE(model.load(QStringLiteral("Preferences/MarlixTransponder.plist")));
    EXPECT_EQ(model.recipients(), QStringLiteral("x@y.z"));
    EXPECT_FALSE(model.lock());
}

TEST(TransponderPropertyList, WhatWeWritePlistutilReadsAndWeReadBack)
{
    ScopedDataHome home;
    TransponderModel written;
    written.setRecipients(QStringLiteral("a@b.c, d@e.f"));
    written.setFrequency(5400);
    ASSERT_TRUE(written.save(QStringLiteral("Preferences/MarlixTransponder.plist")));

    QVariant ours;
    ASSERT_TRUE(PropertyList::readFile(transponderFile(), ours));
    // The whole map is compared, so a key added to save() must be added here. The lock is written
    // as false even though it was never set.
    EXPECT_EQ(ours.toMap(), (QVariantMap{{"recipients", QStringLiteral("a@b.c, d@e.f")},
                                         {"frequency", 5400.0},
                                         {"lock", false}}));

    const QString plistutil = Process::findExecutable("plistutil");
    if (plistutil.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "plistutil is missing (libplist-utils)";
        GTEST_SKIP() << "plistutil is missing (libplist-utils)";
    }
    // plistutil turns our XML into its binary form; that file loads back as written.
    const QString binary = Paths::libraryDir() + QStringLiteral("/Preferences/binary.plist");
    const ProcessResult r = Process::run(plistutil, {"-i", transponderFile(), "-o", binary, "-f", "bin"});
    ASSERT_TRUE(r.ok()) << r.errorOutput.toStdString();
    // Binary property lists open with these bytes. The check makes sure that the load below reads
    // the binary form and not XML again.
    ASSERT_TRUE(readAll(binary).startsWith("bplist00"));
    TransponderModel read;
    ASSERT_TRUE(read.load(QStringLiteral("Preferences/binary.plist")));
    EXPECT_EQ(read.recipients(), QStringLiteral("a@b.c, d@e.f"));
    EXPECT_EQ(read.frequency(), 5400);
    EXPECT_FALSE(read.lock());
}

// ---- the panel ----

namespace {

// Members are built in this order and destroyed in reverse: the controller keeps a pointer to the
// model, so the model has to come before it.
struct Panel {
    ScopedDataHome home;
    TransponderModel model;
    TransponderController controller{&model};
    Panel()
    {
        // Set before awakeFromNib(), which can start the model: at one hour no timer fires during
        // a test.
        model.setTimerInterval([](double) { return 1h; });
        controller.awakeFromNib();
    }
    ~Panel() { model.waitForReports(test::kHangBound); }
};

} // namespace

TEST(TransponderPanel, ShowsTheIntervalInHoursAndMinutesOrOff)
{
    // The argument is in minutes: 90 is 1 hour and 30 minutes. Hours are padded to two places with
    // a blank, minutes with a zero, and 0 reads as off.
    EXPECT_EQ(TransponderController::intervalText(90), QStringLiteral(" 1 hrs 30 mins"));
    EXPECT_EQ(TransponderController::intervalText(15), QStringLiteral(" 0 hrs 15 mins"));
    EXPECT_EQ(TransponderController::intervalText(1440), QStringLiteral("24 hrs 00 mins"));
    EXPECT_EQ(TransponderController::intervalText(0), Alert::localizedStringWithKey(QStringLiteral("NSOff")));

    Panel p;
    // The model counts in seconds and the stepper in minutes, so 5400 appears as 90.
    p.model.setFrequency(5400);
    p.model.setRecipients(QStringLiteral("a@b.c"));
    QStringList seen;
    // The panel is modal, so its fields are read and its buttons clicked from this callback while
    // trigger() is still waiting below.
    ModalAnswerer answerer([&](QWidget* modal) {
        if (modal != p.controller.transponderPanel())
            return;
        seen << p.controller.frequencyField()->text() << QString::number(p.controller.frequencyStepper()->value())
             << p.controller.recipientsField()->text();
        // Nothing has been set yet, but the text already follows the stepper to off.
        p.controller.frequencyStepper()->setValue(0);
        seen << p.controller.frequencyField()->text();
        p.controller.cancelButton()->click();
    });
    p.controller.gpsTransponderMenuItem()->trigger();
    EXPECT_EQ(seen, (QStringList{QStringLiteral(" 1 hrs 30 mins"), QStringLiteral("90"), QStringLiteral("a@b.c"),
                                 Alert::localizedStringWithKey(QStringLiteral("NSOff"))}));
    // Cancel changes nothing.
    EXPECT_EQ(p.model.frequency(), 5400);
    EXPECT_FALSE(p.controller.transponderPanel()->isVisible());
    EXPECT_TRUE(p.controller.validateMenuItem(p.controller.gpsTransponderMenuItem()));
}

TEST(TransponderPanel, ALockedTransponderSaysSoAndOpensNoPanel)
{
    ScopedDataHome home;
    // The file has to be there before awakeFromNib(), which loads it.
    storeFile({{"frequency", 900.0}, {"recipients", QStringLiteral("a@b.c")}, {"lock", true}});
    TransponderModel model;
    TransponderController controller(&model);
    controller.awakeFromNib();
    EXPECT_TRUE(model.lock());
    EXPECT_TRUE(model.isRunning());  // loaded and started on waking

    QStringList texts;
    ModalAnswerer answerer([&](QWidget* modal) {
        // Each modal window leaves one entry, so a panel opened after the message would add
        // \"panel\" and break the comparison.
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            texts << box->text();
        else
            texts << QStringLiteral("panel");
        // Closes whatever opened, so that the modal call returns even when the wrong window came
        // up.
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    controller.onGPSTransponder();
    EXPECT_EQ(texts, QStringList{Alert::localizedStringWithKey(QStringLiteral("NSLocked"))});
    EXPECT_FALSE(controller.transponderPanel()->isVisible());
}

TEST(TransponderPanel, SetTakesValidRecipientsAndRefusesInvalidOnes)
{
    Panel p;
    // Not running beforehand, so the check at the end shows that Set started it.
    ASSERT_FALSE(p.model.isRunning());
    // First an invalid list: the sheet, and the panel stays; then a valid one.
    QStringList steps;
    // Called for each modal window, with the number of steps so far telling where the test stands.
    // The panel comes first (none), then the message box, then the panel again (three: open,
    // stays, the box's text).
    ModalAnswerer answerer([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            steps << box->text();
            box->accept();
            return;
        }
        if (modal != p.controller.transponderPanel())
            return;
        if (steps.isEmpty()) {
            steps << QStringLiteral("open");
            p.controller.frequencyStepper()->setValue(30);
            p.controller.recipientsField()->setText(QStringLiteral("a@b.c, nobody"));
            p.controller.setButton()->click();
            // Recorded before the box's text, because click() returns with the message still to be
            // answered; the panel must be visible at that point.
            steps << (p.controller.transponderPanel()->isVisible() ? QStringLiteral("stays") : QStringLiteral("closed"));
        } else if (steps.size() == 3) {
            p.controller.recipientsField()->setText(QStringLiteral("a@b.c, d@e.f"));
            p.controller.setButton()->click();
            steps << QStringLiteral("set");
        }
    });
    p.controller.open();
    EXPECT_EQ(steps, (QStringList{QStringLiteral("open"), QStringLiteral("stays"),
                                  Alert::localizedStringWithKey(QStringLiteral("NSRecipientsInvalid")),
                                  QStringLiteral("set")}));
    EXPECT_FALSE(p.controller.transponderPanel()->isVisible());
    EXPECT_EQ(p.model.recipients(), QStringLiteral("a@b.c, d@e.f"));
    // 30 minutes on the stepper become 1800 seconds, even though the first click on Set was
    // refused for its recipients.
    EXPECT_EQ(p.model.frequency(), 1800);
    EXPECT_TRUE(p.model.isRunning());

    // Saved: a fresh transponder loads the same values.
    TransponderModel loaded;
    // Reading through a second model proves that the values are in the file and not just in the
    // first model's memory.
    ASSERT_TRUE(loaded.load(QStringLiteral("Preferences/MarlixTransponder.plist")));
    EXPECT_EQ(loaded.recipients(), QStringLiteral("a@b.c, d@e.f"));
    EXPECT_EQ(loaded.frequency(), 1800);
}

TEST(TransponderPanel, AnUnwritableFolderFailsTheSaveButTheNewValuesRun)
{
    Panel p;
    QStringList folders;
    // Takes the place of the check for a writable folder: it notes the folder asked about and
    // answers no, so no real permissions need changing.
    p.model.setFolderWritable([&](const QString& folder) {
        folders << folder;
        return false;
    });
    ModalAnswerer answerer([&](QWidget* modal) {
        if (modal != p.controller.transponderPanel())
            return;
        p.controller.frequencyStepper()->setValue(45);
        p.controller.recipientsField()->setText(QStringLiteral("a@b.c"));
        p.controller.setButton()->click();
    });
    p.controller.open();
    // Compared before the direct save() below, so the list holds what Set alone asked: one folder,
    // once.
    EXPECT_EQ(folders, QStringList{Paths::libraryDir() + QStringLiteral("/Preferences")});
    EXPECT_FALSE(QFileInfo::exists(transponderFile()));
    EXPECT_FALSE(p.model.save(QStringLiteral("Preferences/MarlixTransponder.plist")));
    EXPECT_EQ(p.model.recipients(), QStringLiteral("a@b.c"));
    // 45 minutes are 2700 seconds. The failed save does not undo the new values or keep the timer
    // from starting; they last only as long as this model, since no file was written.
    EXPECT_EQ(p.model.frequency(), 2700);
    EXPECT_TRUE(p.model.isRunning());
}

} // namespace transponder_test
