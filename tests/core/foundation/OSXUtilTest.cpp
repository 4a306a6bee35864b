// System utilities: folders, escaping, rounded paths and their hit test, bzip2 unpacking,
// mail through the `mail` program, mail links, creator codes, the tide application.

#include "CoreFixtures.h"

#include "core/OSXUtil.h"
#include "core/Ondrel.h"
#include "core/PointModel.h"
#include "platform/Paths.h"
#include "support/FakeMail.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace marlix;
using namespace marlix::test;

namespace {

// A file that cannot be opened reads as empty, just like a file of no bytes, so a comparison with
// known non-empty content also proves that the file is there.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper, not the
// calling test. The QFile closes as it goes out of scope, so the bytes are written out before the
// caller goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(OSXUtilTest, SystemPathMapsFolderCodes)
{
    ScopedDataHome home;
    // Asked for after the fixture has changed the environment, so both sides of each comparison
    // are worked out under the same XDG_DATA_HOME.
    const QString library = Paths::libraryDir();
    EXPECT_EQ(OSXUtil::systemPath(5, QStringLiteral("Preferences/x.plist")), library + QStringLiteral("/Preferences/x.plist"));
    EXPECT_EQ(OSXUtil::systemPath(9, QStringLiteral("Charts")), Paths::documentsDir() + QStringLiteral("/Charts"));
    EXPECT_EQ(OSXUtil::systemPath(14, QStringLiteral("Marlix/data")), Paths::applicationSupportDir() + QStringLiteral("/Marlix/data"));
    EXPECT_EQ(OSXUtil::systemPath(5555, QStringLiteral("waypoints.gpx")), Paths::tempDir() + QStringLiteral("/waypoints.gpx"));
    EXPECT_EQ(OSXUtil::systemPath(1, QStringLiteral("Marlix")), QStringLiteral("/opt/Marlix"));
    // Only a non-empty answer is required for code 15; its folder is left open here.
    EXPECT_FALSE(OSXUtil::systemPath(15, QStringLiteral("x")).isEmpty());
    // Absolute paths come back whatever the code, "~" expanded; unknown codes and nil give nil.
    EXPECT_EQ(OSXUtil::systemPath(5, QStringLiteral("/var/x.plist")), QStringLiteral("/var/x.plist"));
    // The same code 9999 gives null for the relative "x" below, so a path starting with "~" has to
    // be recognised before the code is looked up.
    EXPECT_EQ(OSXUtil::systemPath(9999, QStringLiteral("~/t.plist")), QDir::homePath() + QStringLiteral("/t.plist"));
    // isNull() is stricter than isEmpty(): an empty but non-null string would fail here.
    EXPECT_TRUE(OSXUtil::systemPath(9999, QStringLiteral("x")).isNull());
    EXPECT_TRUE(OSXUtil::systemPath(5, QString()).isNull());
    EXPECT_TRUE(OSXUtil::applicationSupportFolder(QString()).isNull());
}

TEST(OSXUtilTest, SmallHelpers)
{
    // The input counts as plain text, so an "&amp;" already in it is escaped again. The ampersand
    // must not be replaced after the angle brackets, or "<" would end up as "&amp;lt;".
    EXPECT_EQ(OSXUtil::stringByEncodingXMLCharacters(QStringLiteral("a < b & c > d &amp;")),
              QStringLiteral("a &lt; b &amp; c &gt; d &amp;amp;"));

    // Each axis is ordered on its own: x is swapped because 5 > 2, y stays because 1 < 3.
    // Afterwards a holds both smaller values and b both larger ones.
    QPointF a(5, 1), b(2, 3);
    PointModel::conditionalSwapPoint(a, b);
    EXPECT_EQ(a, QPointF(2, 1));
    EXPECT_EQ(b, QPointF(5, 3));

    EXPECT_EQ(OSXUtil::screenDPI(nullptr), 72);
    EXPECT_FALSE(OSXUtil::transparentColor(QColor(), 0.5).isValid());
    // The tolerance leaves room for an alpha rounded to an 8-bit step: 64/255 is about 0.251.
    EXPECT_NEAR(OSXUtil::transparentColor(QColor(Qt::red), 0.25).alphaF(), 0.25, 0.01);

    // A write mode gives null. Plain fopen() with "w" would empty the file it opens.
    EXPECT_EQ(OSXUtil::fopenForRead(QStringLiteral("/etc/hostname"), "w"), nullptr);
    EXPECT_EQ(OSXUtil::fopenForRead(QString(), "r"), nullptr);
    EXPECT_EQ(OSXUtil::fopenForRead(QStringLiteral("/nonexistent/x"), "r"), nullptr);
}

TEST(OSXUtilTest, RoundedRectHasRoundCornersAndFallsBackToThePlainRectangle)
{
    // Spans x 10 to 110 and y 20 to 80. With radii of 10 the top left corner curves around (20,
    // 30); the point (11, 21) is about 12.7 away from there and so falls outside, while (12, 50)
    // lies beside the straight part of the left edge.
    const QRectF r(10, 20, 100, 60);
    const QPainterPath rounded = OSXUtil::bezierPathWithRoundedRect(r, 10, 10);
    EXPECT_TRUE(rounded.contains(QPointF(60, 50)));
    EXPECT_TRUE(rounded.contains(QPointF(12, 50)));   // along a straight side
    EXPECT_FALSE(rounded.contains(QPointF(11, 21)));  // cut away at each corner
    EXPECT_FALSE(rounded.contains(QPointF(109, 79)));
    EXPECT_NEAR(rounded.boundingRect().width(), 100, 1e-6);

    // Corners that do not fit: the plain rectangle, corners included.
    const QPainterPath plain = OSXUtil::bezierPathWithRoundedRect(r, 10, 31);
    // This point was cut away above. The radius of 31 is more than half the height of 60, so two
    // such corners cannot share one side.
    EXPECT_TRUE(plain.contains(QPointF(11, 21)));
}

// The answer is only as fine as the grid. For the rectangle at (-4, 90), 8 by 14, rows 8 apart
// fall on y 90 and 98, and the next, 106, is already past the end at 104. The sample (4, 98) is
// about 98.1 from the centre, within the radius of 100.
TEST(OSXUtilTest, PathContainsRectSamplesAGrid)
{
    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), 100, 100);
    EXPECT_TRUE(OSXUtil::pathContainsRect(circle, QRectF(-50, -50, 100, 100)));
    EXPECT_FALSE(OSXUtil::pathContainsRect(circle, QRectF(50, 50, 100, 100)));
    // Pokes out past the circle by less than one 8-point step beyond the last sample: still YES.
    EXPECT_TRUE(OSXUtil::pathContainsRect(circle, QRectF(-4, 90, 8, 14)));
    // An empty rectangle counts as contained even about 707 points from the centre, so a true
    // result does not prove an overlap.
    EXPECT_TRUE(OSXUtil::pathContainsRect(circle, QRectF(500, 500, 0, 0)));  // empty
    EXPECT_FALSE(OSXUtil::pathContainsRect(circle, QRectF(0, 0, qInf(), 10)));
}

TEST(OSXUtilTest, BUnZipWritesBesideTheInputAndJudgesByThisRun)
{
    QTemporaryDir dir;
    const QString packed = dir.filePath(QStringLiteral("forecast.grb.bz2"));
    // Works on a copy because the result is written beside the input, which would otherwise be the
    // test data folder.
    ASSERT_TRUE(QFile::copy(dataPath(QStringLiteral("app/payload.grb.bz2")), packed));
    const QString target = dir.filePath(QStringLiteral("forecast.grb"));
    EXPECT_EQ(OSXUtil::bUnZipTarget(packed), target);

    ASSERT_TRUE(OSXUtil::bUnZip(packed));
    EXPECT_EQ(readAll(target), QByteArray("Marlix bunzip fixture: one line of text.\n"));
    EXPECT_TRUE(QFileInfo::exists(packed));  // the compressed file is kept

    // A damaged file must not count as unpacked because an older result lies beside it,
    // and that older file is left as it was.
    const QString damaged = dir.filePath(QStringLiteral("old.grb.bz2"));
    // Starts with the bzip2 signature, so the first bytes alone do not give the damage away.
    writeAll(damaged, "BZh91AY&SY garbage");
    const QString stale = dir.filePath(QStringLiteral("old.grb"));
    writeAll(stale, "yesterday");
    EXPECT_FALSE(OSXUtil::bUnZip(damaged));
    EXPECT_EQ(readAll(stale), QByteArray("yesterday"));

    EXPECT_FALSE(OSXUtil::bUnZip(dir.filePath(QStringLiteral("missing.bz2"))));
    const QString noExtension = dir.filePath(QStringLiteral("noext"));
    // The content is a good archive, so only the missing extension can be the reason for the
    // refusal.
    ASSERT_TRUE(QFile::copy(packed, noExtension));
    EXPECT_FALSE(OSXUtil::bUnZip(noExtension));  // it would have to overwrite itself
    EXPECT_EQ(readAll(noExtension), readAll(packed));
}

TEST(OSXUtilTest, MailArgumentsReachTheMailProgramUnchanged)
{
    FakeMail mail;
    const QString recipient = QStringLiteral("  skipper@example.org ");
    // Full of characters a shell would act on. The whole argument list is compared below, so any
    // expansion, splitting or added quoting would show.
    const QString subject = QStringLiteral("Pos \"42\" $(rm -rf ~); `id` & more 'quoted'");
    const QString body = QStringLiteral("Lat 48°12' N\n$HOME \"; echo pwned\n");
    // Looks like an option, but stays the value of "-r" as one argument. The "--" in the expected
    // list ends the options before the recipient, which is the one argument that arrives trimmed.
    const QString sender = QStringLiteral("-oQ/tmp/x noreply@example.org");
    ASSERT_TRUE(OSXUtil::sendMail(recipient, subject, body, sender));
    EXPECT_EQ(mail.args(), (QStringList{QStringLiteral("-s"), subject, QStringLiteral("-r"), sender,
                                       QStringLiteral("--"), QStringLiteral("skipper@example.org")}));
    // The body arrives trimmed, as UTF-8 and with exactly one newline at its end.
    EXPECT_EQ(mail.body(), body.trimmed().toUtf8() + '\n');

    // A line break in the subject would start a header of its own.
    ASSERT_TRUE(OSXUtil::sendMail(QStringLiteral("a@b.c"), QStringLiteral("x\nBcc: spy@evil"), QStringLiteral("b"),
                                  QStringLiteral("s@b.c")));
    // Calls are counted from zero, so args(1) is the second one, and its element 1 is the subject
    // that follows "-s".
    EXPECT_EQ(mail.args(1).at(1), QStringLiteral("x Bcc: spy@evil"));

    // Nothing is sent when any part is missing.
    EXPECT_FALSE(OSXUtil::sendMail(QString(), subject, body, sender));
    // Still the two successful calls: the refused one never reached the program.
    EXPECT_EQ(mail.count(), 2);
}

TEST(OSXUtilTest, MailBodyFromAFileGoesToStandardInput)
{
    FakeMail mail;
    QTemporaryDir dir;
    // The space and the quotes in the name would break a path pasted unquoted into a command line.
    const QString bodyPath = dir.filePath(QStringLiteral("request \"grib\".txt"));
    writeAll(bodyPath, "send gfs:40N,60N,20W,0W|2,2|0,3,6|PRMSL,WIND\n");
    ASSERT_TRUE(OSXUtil::sendMailWithBodyFromPath(QStringLiteral("query@saildocs.com"), QStringLiteral("GRIB Request"),
                                                  bodyPath, QStringLiteral("me@example.org")));
    EXPECT_EQ(mail.args(), (QStringList{QStringLiteral("-s"), QStringLiteral("GRIB Request"), QStringLiteral("-r"),
                                       QStringLiteral("me@example.org"), QStringLiteral("--"),
                                       QStringLiteral("query@saildocs.com")}));
    EXPECT_EQ(mail.body(), readAll(bodyPath));
    EXPECT_FALSE(OSXUtil::sendMailWithBodyFromPath(QStringLiteral("a@b.c"), QStringLiteral("s"),
                                                   dir.filePath(QStringLiteral("missing")), QStringLiteral("m@b.c")));
}

TEST(OSXUtilTest, WithoutAMailProgramTheUserIsToldOnce)
{
    // With an empty folder as the whole PATH no `mail` can be found, whatever is installed on the
    // machine.
    QTemporaryDir empty;
    const QByteArray previous = qgetenv("PATH");
    qputenv("PATH", empty.path().toLocal8Bit());
    // Set up before the first call, so that a message box finds its answer waiting and cannot
    // block the test.
    ModalAnswerer answerer(pressButton(QStringLiteral("OK")));
    EXPECT_FALSE(OSXUtil::sendMail(QStringLiteral("a@b.c"), QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("m@b.c")));
    EXPECT_FALSE(OSXUtil::sendMail(QStringLiteral("a@b.c"), QStringLiteral("s"), QStringLiteral("b"), QStringLiteral("m@b.c")));
    qputenv("PATH", previous);
    EXPECT_TRUE(spinUntil([&] { return answerer.count() >= 1; }));
    // Gives a second box the chance to appear before the count is checked; otherwise a late one
    // would go unnoticed.
    runPending();
    EXPECT_EQ(answerer.count(), 1);
}

TEST(OSXUtilTest, MailtoLinkEscapesEachPartAsUtf8)
{
    const QUrl url = OSXUtil::mailtoUrl(QStringLiteral("query@saildocs.com"), QStringLiteral("GRIB & more?"),
                                        QStringLiteral("send gfs:40N,60N|0.5,0.5 – Ø"));
    ASSERT_TRUE(url.isValid());
    // Compared in encoded form, since QUrl's readable form may show escapes decoded. The "&" has
    // to become %26, or the subject would end there and a new field begin. The dash takes three
    // UTF-8 bytes and "Ø" two.
    EXPECT_EQ(url.toEncoded(),
              QByteArray("mailto:query@saildocs.com?Subject=GRIB%20%26%20more%3F"
                         "&Body=send%20gfs%3A40N%2C60N%7C0.5%2C0.5%20%E2%80%93%20%C3%98"));
}

TEST(OSXUtilTest, CreatorCodesAndTheTideApplication)
{
    EXPECT_TRUE(OSXUtil::isProcessRunning(QStringLiteral("MLX!")));  // this program
    EXPECT_FALSE(OSXUtil::isProcessRunning(QStringLiteral("VRN!")));
    EXPECT_FALSE(OSXUtil::isProcessRunning(QStringLiteral("????")));
    EXPECT_EQ(OSXUtil::processNameForCreatorCode(QStringLiteral("PLRY")), QStringLiteral("pellory"));

    EXPECT_TRUE(Ondrel::hasOndrel());
    // Coordinates of -10000 give a null answer, while the real position below gives a text;
    // callers can tell the two apart.
    EXPECT_TRUE(Ondrel::openOndrelNearestStation(QPointF(-10000, -10000)).isNull());
    EXPECT_FALSE(Ondrel::openOndrelNearestStation(QPointF(-70.5, 41.5)).isEmpty());  // says it is not here
}
