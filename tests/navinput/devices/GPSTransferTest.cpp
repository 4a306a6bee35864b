/*
 * Pins down what GPSTransfer does on its own: the bytes it writes to a port, the text it makes for
 * names, descriptions and positions, the dates it reads, and what it passes to its delegate. Bytes
 * are checked end to end, since the transfer writes to a Serial opened on a pseudo-terminal and
 * the test reads them on the other side. The formatting tests need no port, and the track test
 * swaps the port for a recording delegate. The last test lets a port open fail and answers the
 * message box that follows.
 */
#include "navinput/devices/GPSTransfer.h"

#include "navinput/serial/Serial.h"
#include "support/Pty.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTimeZone>

#include <memory>
#include <vector>

namespace gps_transfer_test {

using namespace marlix;
using marlix::test::Pty;

namespace {

// The members are destroyed in reverse order, so the transfer and its port go before the
// pseudo-terminal they write to.
struct OpenTransfer {
    Pty pty;
    std::shared_ptr<Serial> port = std::make_shared<Serial>();
    GPSTransfer transfer;
    OpenTransfer()
    {
        // An EXPECT, because the fatal ASSERT macros can't be used in a constructor; a failed open
        // is reported and the test runs on.
        EXPECT_TRUE(port->openPort(pty.path(), 4800, false, false));
        transfer.setPort(port, pty.path(), QStringLiteral("4800"));
    }
};

} // namespace

TEST(GPSTransferTest, SendNMEACommandWritesTheSentenceWithItsChecksumInOnePiece)
{
    struct Case {
        std::string in;
        std::string out;
    };
    // The checksum is the exclusive or of the bytes after the first one, in hex: for "*A" that is
    // the "A" alone, 41.
    const std::vector<Case> cases = {
        {"$PMGNCMD,VERSION", "$PMGNCMD,VERSION*28\r\n"},
        {"$GPGLL,4916.45,N,12311.12,W,225444,A", "$GPGLL,4916.45,N,12311.12,W,225444,A*31\r\n"},
        // The caller's own checksum: nothing is added, not even the line end.
        {"$GPGLL,4916.45,N*00", "$GPGLL,4916.45,N*00"},
        // A "*" as the first byte is not a checksum mark.
        {"*A", "*A*41\r\n"},
    };
    for (const Case& c : cases) {
        OpenTransfer t;
        EXPECT_TRUE(t.transfer.sendNMEACommand(c.in)) << c.in;
        EXPECT_EQ(t.pty.receive(c.out.size()), c.out) << c.in;
    }
    OpenTransfer t;
    EXPECT_TRUE(t.transfer.sendNMEACommandWithOutCheckSum("$PGRMO,,2"));
    EXPECT_EQ(t.pty.receive(11), "$PGRMO,,2\r\n");
}

TEST(GPSTransferTest, SendNMEACommandAnswersFalseWithoutAnOpenPort)
{
    GPSTransfer none;
    EXPECT_FALSE(none.sendNMEACommand("$PMGNCMD,VERSION"));
    EXPECT_FALSE(none.sendNMEACommandWithOutCheckSum("$PMGNCMD,VERSION"));
    OpenTransfer closed;
    // The transfer still has its port here, so the false has to come from the port being closed,
    // not from a missing one.
    closed.port->closePort();
    EXPECT_FALSE(closed.transfer.sendNMEACommand("$PMGNCMD,VERSION"));
}

TEST(GPSTransferTest, NamesAndDescriptionsAreFittedToTheUnit)
{
    struct Case {
        QString in;
        int length;
        bool pad;
        QString out;
    };
    // Blanks and punctuation inside a name become "-", but the padding added at the end stays
    // blank. "Harbour 1" is cut after six characters.
    const std::vector<Case> names = {
        {QStringLiteral("Harbour 1"), 6, true, QStringLiteral("HARBOU")},
        {QStringLiteral("ab"), 6, true, QStringLiteral("AB    ")},
        {QStringLiteral("a.b c"), 51, false, QStringLiteral("A-B-C")},
        {QString(), 6, false, QString()},
        // Accents are taken off; what has no plain letter becomes "-".
        {QStringLiteral("Île d'Yeu"), 20, false, QStringLiteral("ILE-D-YEU")},
        {QStringLiteral("Øresund"), 7, true, QStringLiteral("-RESUND")},
    };
    for (const Case& c : names)
        EXPECT_EQ(GPSTransfer::formattedName(c.in, c.length, c.pad), c.out) << c.in.toStdString();

    GPSTransfer t;
    // Descriptions differ from names: punctuation becomes a blank and the result is filled to the
    // length whichever flag is given. "Fuel, water" is 11 characters, so 9 blanks follow.
    EXPECT_EQ(t.formattedDescription(QStringLiteral("Fuel, water"), 20, false), QStringLiteral("FUEL  WATER         "));
    EXPECT_EQ(t.formattedDescription(QStringLiteral("Crêpes à 2€"), 12, true), QStringLiteral("CREPES A 2  "));
    EXPECT_EQ(t.formattedDescription(QString(), 3, false), QStringLiteral("   "));
}

TEST(GPSTransferTest, PositionsAndDatesAsText)
{
    // Whole degrees, then minutes to three places: 0.286 * 60 = 17.160. The sign is dropped, as
    // the next line shows.
    EXPECT_EQ(GPSTransfer::stringFromPosition(0, 49.286f), QStringLiteral("4917.160"));
    EXPECT_EQ(GPSTransfer::stringFromPosition(1, -(123.0f + 10.64f / 60.0f)), QStringLiteral("12310.640"));

    const QDateTime full = GPSTransfer::dateFromString(QStringLiteral("2009-07-14T08:15:30Z"));
    EXPECT_EQ(full, QDateTime(QDate(2009, 7, 14), QTime(8, 15, 30), Qt::LocalTime));
    const QDateTime day = GPSTransfer::dateFromString(QStringLiteral("2009-07-14"));
    EXPECT_EQ(day, QDateTime(QDate(2009, 7, 14), QTime(0, 0), Qt::LocalTime));
    EXPECT_FALSE(GPSTransfer::dateFromString(QStringLiteral("2009-7-1")).isValid());
    EXPECT_FALSE(GPSTransfer::dateFromString(QString()).isValid());
}

namespace {

struct Recorder : GPSTransferDelegate {
    std::vector<QPointF> tracks;
    std::shared_ptr<Track> createTrackFromGPS(const QDateTime&, QPointF position, float, float, float, float, float,
                                              float, float, float, unsigned) override
    {
        tracks.push_back(position);
        return nullptr;
    }
};

// The using-declaration makes openDevicePort public, so the test can call it directly.
class Device : public GPSTransfer {
public:
    using GPSTransfer::openDevicePort;
};

} // namespace

TEST(GPSTransferTest, TrackPointsReachTheDelegateOnlyInsideTheOpenBounds)
{
    struct Case {
        QPointF p;
        bool delivered;
    };
    // x is the longitude and y the latitude. The limits themselves are refused.
    const std::vector<Case> cases = {
        {{179.999, 89.999}, true}, {{-179.999, -89.999}, true}, {{180.0, 0.0}, false},
        {{-180.0, 0.0}, false},    {{0.0, -90.0}, false},       {{0.0, 90.0}, false},
        {{-10000.0, -10000.0}, false},
    };
    for (const Case& c : cases) {
        Recorder r;
        GPSTransfer t;
        t.setDelegate(&r);
        t.createTrackFromGPS(QDateTime::currentDateTimeUtc(), c.p, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(r.tracks.size(), c.delivered ? 1u : 0u) << c.p.x() << " " << c.p.y();
    }
    GPSTransfer alone;
    EXPECT_EQ(alone.createTrackFromGPS(QDateTime(), {1, 1}, 0, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(alone.createWaypointFromGPS(QStringLiteral("A"), {1, 1}, QString(), false), nullptr);
    EXPECT_EQ(alone.count(), 0);
    EXPECT_EQ(alone.waypoint(0), nullptr);
}

TEST(GPSTransferTest, AFailedPortOpenShowsNSFailConnect)
{
    QString shown;
    // A modal box waits for an answer, so it has to be accepted here for openDevicePort to return.
    test::ModalAnswerer answer([&shown](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            shown = box->text();
            box->accept();
        }
    });
    Device d;
    d.setPort(nullptr, QStringLiteral("/nonexistent/ttyMarlix"), QStringLiteral("4800"));
    EXPECT_FALSE(d.openDevicePort(true, false));
    EXPECT_EQ(shown, QStringLiteral("The connection to the GPS unit could not be opened."));
    EXPECT_EQ(d.serialPort(), nullptr);
}

} // namespace gps_transfer_test
