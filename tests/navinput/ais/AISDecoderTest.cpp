// VDM/VDO handlers bringing the target table up to date.

#include "navinput/ais/AISDecoder.h"
#include "navinput/ais/AISModel.h"
#include "navinput/ais/AISTestEncoder.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace marlix {
namespace {

using test::AISTestEncoder;

class RedrawCounter : public QObject {
    Q_OBJECT
public:
    // Q_INVOKABLE lets the model reach this by name through the meta-object, so the method name
    // and the written argument type have to stay as they are.
    Q_INVOKABLE void setNeedsDisplayForAISPosition(const marlix::AISPosition*) { ++count; }
    int count = 0;
};

// The decoder writes into the real model while the Fatal tester aborts on any breach of the item
// model contract. The model is declared first because the tester and the decoder both take its
// address, and members are destroyed in reverse order.
class AISDecoderTest : public ::testing::Test {
protected:
    AISModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    AISDecoder decoder{&model};
    // Runs up over a whole test, so each expected value includes the earlier reports.
    int updates = 0;

    void SetUp() override
    {
        decoder.setTargetUpdated([this](AISPosition&) { ++updates; });
    }

    // A one-fragment "VDM" (or "VDO") sentence as the checksum test leaves it.
    AISPosition* receive(const AISTestEncoder& e, const char* channel = "A", bool own = false)
    {
        // Gives for example "!AIVDM,1,1,,A,payload,0": fragment 1 of 1 with an empty sequence
        // field, and no "*hh" at the end.
        const std::string sentence = std::string(own ? "!AIVDO" : "!AIVDM") + ",1,1,," + channel + "," + e.payload() + "," + e.fillBits();
        return own ? decoder.updateBinaryVDO(sentence) : decoder.updateBinaryVDM(sentence);
    }
};

TEST_F(AISDecoderTest, PositionReportUpdatesItsTarget)
{
    // Raw units are 0.1 knot, 1/600000 degree and 0.1 degree of course: 123 gives 12.3 kn,
    // 29028980 gives 48.381633 and 2240 gives 224.0. The heading is in whole degrees.
    AISPosition* t = receive(AISTestEncoder::positionA(1, 366123456, 123, -74037230, 29028980, 2240, 215), "B");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(model.aisPositionWithMMSI(366123456), t);
    // A position report carries no name, so the target goes by "~" and its MMSI.
    EXPECT_EQ(t->name(), "~366123456");
    EXPECT_NEAR(t->longitude(), -123.395383, 1e-5);
    EXPECT_NEAR(t->latitude(), 48.381633, 1e-5);
    EXPECT_FLOAT_EQ(t->sog(), 12.3f);
    EXPECT_FLOAT_EQ(t->cog(), 224.0f);
    EXPECT_EQ(t->hdg(), 215.0f);
    EXPECT_EQ(t->equipmentClass(), 1u);
    // Channel "B" is stored as 2 and "A" as 1; an empty channel field gives 0, as the own vessel
    // test shows.
    EXPECT_EQ(t->channel(), 2u);

    AISPosition* b = receive(AISTestEncoder::positionB(338087471, 1023, 600000, 600000, 3600));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->equipmentClass(), 2u);
    EXPECT_EQ(b->sog(), AISPosition::kMissing);
    EXPECT_EQ(b->cog(), AISPosition::kMissing);
    EXPECT_EQ(b->hdg(), AISPosition::kMissing) << "type 18 does not set the heading";
    EXPECT_EQ(b->channel(), 1u);
    EXPECT_EQ(updates, 2);
}

// The ghost-target and lost-message faults: fragments of different messages interleave, and a
// last fragment without its first must not be decoded.
TEST_F(AISDecoderTest, InterleavedMessagesAreBothKeptAndLoneFragmentsDropped)
{
    const AISTestEncoder five = AISTestEncoder::staticVoyage(351759000, "3FOF8", "EVER DIADEM", 70, 20, 5, 1, 31, "NEW YORK");
    const std::string payload = five.payload();
    // The message is 424 bits, or 71 six-bit characters, so the cut leaves 11 for the second
    // fragment. Only the last fragment is padded, which is why the first is passed with "0" fill
    // bits.
    const std::string first = payload.substr(0, 60), second = payload.substr(60);
    const AISTestEncoder one = AISTestEncoder::positionA(1, 366123456, 50, 600000, 600000, 100, 10);

    // Arguments after the own flag: fragment count, fragment number, sequence number, channel,
    // payload, fill bits. An incomplete message yields no target and no callback.
    EXPECT_EQ(decoder.processVD(false, "2", "1", "3", "A", first, "0"), nullptr);
    EXPECT_EQ(updates, 0);
    EXPECT_EQ(model.count(), 0u);
    // A position report on the other channel between the two fragments.
    EXPECT_NE(decoder.processVD(false, "1", "1", "", "B", one.payload(), one.fillBits()), nullptr);
    // A lone last fragment of another message: nothing.
    EXPECT_EQ(decoder.processVD(false, "2", "2", "7", "A", second, five.fillBits()), nullptr);
    // The one target is the position report's. The fragment numbered 7 neither joined the waiting
    // first fragment of message 3 nor pushed it out.
    EXPECT_EQ(model.count(), 1u);

    AISPosition* t = decoder.processVD(false, "2", "2", "3", "A", second, five.fillBits());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(updates, 2) << "the static data changed its target once, when complete";
    EXPECT_EQ(t->name(), "EVER DIADEM");
    EXPECT_EQ(t->callSign(), "3FOF8");
    EXPECT_EQ(t->destination(), "NEW YORK");
    EXPECT_EQ(t->type(), 70u);
    // 20 + 5 = 25 m is 82.02 ft and 1 + 31 = 32 m is 104.99 ft; both are cut to whole feet, not
    // rounded.
    EXPECT_EQ(t->length(), 82u);
    EXPECT_EQ(t->beam(), 104u);
    EXPECT_NEAR(t->referencePoint().x(), 101.706, 1e-3);
    EXPECT_NEAR(t->referencePoint().y(), 65.6168, 1e-3);
    EXPECT_EQ(t->equipmentClass(), 1u);
    EXPECT_FALSE(t->hasPosition());
}

TEST_F(AISDecoderTest, ReportsWithoutAWholePositionChangeNothing)
{
    // The own position equals the target's, since 600000 raw is 1 degree, so the distance must
    // come out as 0.
    model.setOwnPositionProvider([] { return NavPoint{1.0, 1.0}; });
    AISPosition* t = receive(AISTestEncoder::positionA(1, 111, 50, 600000, 600000, 100, 10));
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->distanceFromPosition(), 0.0, 1e-3) << "a new position gets its distance at once";
    // Backdated so that a report which wrongly renewed the date would show up in the comparison.
    t->setDate(QDateTime::currentDateTimeUtc().addSecs(-100));
    const QDateTime before = t->date();

    // Longitude alone not available: no position, so no distance, and the target keeps its data.
    receive(AISTestEncoder::positionA(1, 111, 80, 108600000, 1200000, 200, 20));
    // Raw 80 and 1200000 would have given 8.0 kn and latitude 2, so the old values prove that the
    // whole report was passed over, not just its position.
    EXPECT_EQ(t->date(), before);
    EXPECT_FLOAT_EQ(t->sog(), 5.0f);
    EXPECT_NEAR(t->latitude(), 1.0, 1e-6);

    // A new target whose first report has half a position has no position and no distance.
    AISPosition* half = receive(AISTestEncoder::positionA(1, 222, 80, 600000, 54600000, 200, 20));
    // Unlike a report for a known target, the first one for a new MMSI still creates the target,
    // here without a position because latitude 54600000 (91 degrees) means not available.
    ASSERT_NE(half, nullptr);
    EXPECT_FALSE(half->hasPosition());
    EXPECT_EQ(half->distanceFromPosition(), AISPosition::kNotComputed);
    // The pass over the whole table must skip this target too, not only the update made on
    // reception.
    model.updateDistances({1.0, 1.0});
    EXPECT_EQ(half->distanceFromPosition(), AISPosition::kNotComputed);

    // A short position report and a type not decoded make no target at all.
    AISTestEncoder shortReport = AISTestEncoder::positionA(1, 333, 50, 0, 0, 0, 0);
    AISBits cut;
    // A position report needs 137 bits to reach the end of its heading, so 120 are too few.
    const std::string payload = shortReport.payload().substr(0, 20);  // 120 bits
    EXPECT_EQ(decoder.processVD(false, "1", "1", "", "A", payload, "0"), nullptr);
    AISTestEncoder four(168);
    four.put(0, 6, 4).put(8, 30, 444);
    EXPECT_EQ(receive(four), nullptr);
    // Only 111 and 222 are in the table; the messages for 333 and 444 left no empty target behind.
    EXPECT_EQ(model.count(), 2u);
}

TEST_F(AISDecoderTest, RedrawsOnlyShownTargetsThatChanged)
{
    RedrawCounter view;
    model.setView(&view);
    const AISTestEncoder report = AISTestEncoder::positionA(1, 111, 50, 600000, 600000, 100, 10);
    receive(report);
    // Each change asks for two redraws, one to erase the symbol as it was and one to draw it as it
    // is.
    EXPECT_EQ(view.count, 2) << "old and new drawing";
    receive(report);
    EXPECT_EQ(view.count, 2) << "an unchanged report redraws nothing";
    // Only the heading differs, 10 against 11.
    receive(AISTestEncoder::positionA(1, 111, 50, 600000, 600000, 100, 11));
    EXPECT_EQ(view.count, 4) << "the heading counts for class A";

    // The predicate decides whether a target is drawn; the speed change that follows would
    // otherwise bring the count to 6.
    decoder.setShowPosition([](const AISPosition&) { return false; });
    receive(AISTestEncoder::positionA(1, 111, 60, 600000, 600000, 100, 11));
    EXPECT_EQ(view.count, 4) << "a target not drawn is not redrawn";
}

TEST_F(AISDecoderTest, OneUpdateSignalsOneRow)
{
    // With three rows, a signal for the whole table can be told from a signal for one row. The
    // spies are created afterwards so that they don't record the insertions.
    for (std::uint32_t mmsi : {111u, 222u, 333u})
        receive(AISTestEncoder::positionA(1, mmsi, 50, 600000, 600000, 100, 10));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
    AISPosition* t = receive(AISTestEncoder::positionA(1, 222, 70, 600000, 600000, 100, 10));
    const int row = static_cast<int>(model.indexOfPosition(t));
    // Without this check the loop would pass when nothing was signalled at all.
    ASSERT_FALSE(changed.isEmpty());
    for (const QList<QVariant>& args : changed) {
        EXPECT_EQ(args[0].toModelIndex().row(), row);
        EXPECT_EQ(args[1].toModelIndex().row(), row);
    }
    EXPECT_TRUE(layout.isEmpty()) << "an update of a known target does not re-sort";
}

TEST_F(AISDecoderTest, StaticDataReportParts)
{
    AISPosition* t = receive(AISTestEncoder::positionB(271041815, 10, 600000, 600000, 10));
    ASSERT_NE(t, nullptr);
    // Type 24 must leave this old date alone; only then can the comparisons below tell.
    t->setDate(QDateTime::currentDateTimeUtc().addSecs(-100));
    const QDateTime before = t->date();

    AISTestEncoder partA(168);
    // The part number is the 2 bits at 38. In part A the name follows at bit 40, 120 bits for 20
    // characters.
    partA.put(0, 6, 24).put(8, 30, 271041815).put(38, 2, 0).text(40, 120, "PROGUY");
    EXPECT_EQ(receive(partA), t);
    EXPECT_EQ(t->name(), "PROGUY");
    EXPECT_EQ(t->date(), before) << "type 24 is no sign of life";
    EXPECT_EQ(t->equipmentClass(), 2u);

    AISTestEncoder partB(168);
    partB.put(0, 6, 24).put(8, 30, 271041815).put(38, 2, 1).put(40, 8, 37).text(90, 42, "TC6163");
    // The four dimensions in metres: 0 + 15 = 15 m gives 49 ft and 0 + 5 = 5 m gives 16 ft.
    partB.put(132, 9, 0).put(141, 9, 15).put(150, 6, 0).put(156, 6, 5);
    EXPECT_EQ(receive(partB), t);
    EXPECT_EQ(t->type(), 37u);
    EXPECT_EQ(t->callSign(), "TC6163");
    EXPECT_EQ(t->length(), 49u);
    EXPECT_EQ(t->beam(), 16u);
    // Part B has no name field, so the name from part A must survive it.
    EXPECT_EQ(t->name(), "PROGUY");
    EXPECT_EQ(t->date(), before);
}

TEST_F(AISDecoderTest, OwnVesselIsHiddenOnceAndBroadcast)
{
    int broadcasts = 0;
    decoder.setOwnReport([&](const AISPosition& p) {
        ++broadcasts;
        EXPECT_TRUE(p.own());
    });
    // Speed 0 and course 0 are known values, not missing ones, so this report is broadcast.
    AISPosition* own = receive(AISTestEncoder::positionB(244630386, 0, 3175652, 31619981, 0), "", true);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(own->own());
    // Only the first own report hides the target.
    EXPECT_FALSE(own->show());
    EXPECT_EQ(own->channel(), 0u);
    EXPECT_EQ(broadcasts, 1);

    // The user shows it again: later reports leave the flag alone.
    own->setShow(true);
    receive(AISTestEncoder::positionB(244630386, 5, 3175652, 31619981, 10), "", true);
    EXPECT_TRUE(own->show());
    EXPECT_EQ(broadcasts, 2);
    // Without speed or course nothing is broadcast.
    receive(AISTestEncoder::positionB(244630386, 1023, 3175652, 31619981, 10), "", true);
    // Speed 1023 is not available; a known course alone is not enough.
    EXPECT_EQ(broadcasts, 2);
    // The same vessel heard as VDM is the same target, still the own vessel.
    EXPECT_EQ(receive(AISTestEncoder::positionB(244630386, 5, 3175652, 31619981, 10)), own);
}

} // namespace
} // namespace marlix

#include "AISDecoderTest.moc"
