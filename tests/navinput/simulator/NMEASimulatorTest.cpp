// The simulated vessel: its sentence cycle on a stepped clock, its legs, its random walks,
// twenty simulated minutes through gpsd's gpsdecode against GeodSolve on the program's
// sphere, and its wind sentences through pynmea2 (gpsd decodes no VWT).

#include "navinput/NMEASimulator.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <random>

namespace marlix::nmea_simulator_test {
namespace {

using namespace std::chrono;

// 2026-06-15 10:00:00 UTC.
const system_clock::time_point kStart = sys_days { year(2026) / June / 15 } + hours(10);

// A simulator on a clock the test moves.
struct SteppedSimulator {
    system_clock::time_point now = kStart;
    NMEASimulator simulator;

    explicit SteppedSimulator(NMEASimulator::Random random = [] { return 7u; })
        : simulator([this] { return now; }, std::move(random))
    {
    }

    void advance(double seconds) { now += duration_cast<system_clock::duration>(duration<double>(seconds)); }

    // The next sentence of `slot` (the cycle is walked to it; the clock does not move).
    std::optional<std::string> at(int slot)
    {
        while (simulator.sentenceIndex() != slot)
            simulator.nextSentence();
        return simulator.nextSentence();
    }
};

TEST(NMEASimulator, SentencesOfTheCycle)
{
    struct Case {
        const char* what;
        float heading;
        float variation;
        int slot;
        const char* expected;
    };
    const Case cases[] = {
        { "fresh HDG", 0, 0, 0, "$IIHDG,000.0,0.0,E,0.0,E*49\r\n" },
        { "fresh HDM", 0, 0, 1, "$IIHDM,000.0,M*22\r\n" },
        { "west variation HDG", 100, -5, 0, "$IIHDG,105.0,0.0,E,5.0,W*5A\r\n" },
        { "west variation HDM", 100, -5, 1, "$IIHDM,105.0,M*26\r\n" },
        { "west variation HDT", 100, -5, 2, "$IIHDT,100.0,T*23\r\n" },
        { "west variation VHW", 100, -5, 3, "$IIVHW,100.0,T,105.0,M,0.0,N,0,K*4E\r\n" },
        { "east variation wraps below north", 2, 5, 1, "$IIHDM,357.0,M*23\r\n" },
        { "radar target", 0.5f, 0, 11, "$RATTM,01,0.50,90.0,R,0.0,359.5,T,,,N,,T,,,M*24\r\n" },
        { "radar RSD", 0, 0, 12, "$RARSD,,,,,,,,,0.25,270.0*64\r\n" },
        { "text", 0, 0, 13, "$GPTXT,1,1,1,SIMULATOR*38\r\n" },
        // True wind off the bow: an unsigned angle and its side, as NMEA listeners read it.
        { "true wind to port", 100, 0, 7, "$IIVWT,055.0,L,10.0,N,5.1,M,,*01\r\n" },
        { "true wind to starboard", 0, 0, 7, "$IIVWT,045.0,R,10.0,N,5.1,M,,*1E\r\n" },
    };
    for (const Case& c : cases) {
        SteppedSimulator s;
        s.simulator.setHeading(c.heading);
        s.simulator.setVariation(c.variation);
        EXPECT_EQ(s.at(c.slot).value_or("none"), c.expected) << c.what;
    }
}

// NavMath works in single precision: its dead reckoning holds 3e-5 degrees (NavMath.h).
constexpr double kNavMathDegrees = 3e-5;

TEST(NMEASimulator, RMCIsDeadReckonedFromTheLegStart)
{
    SteppedSimulator s;
    s.simulator.setHeading(90);
    s.simulator.setSpeed(6);
    s.advance(600);
    // One nautical mile east of (0, 0): one minute of longitude on the equator.
    EXPECT_EQ(s.at(4).value_or("none"), "$GPRMC,101000,A,0000.000,N,00001.000,E,6.0,090.0,150626,,*15\r\n");
    EXPECT_NEAR(s.simulator.position().x(), 1.0 / 60, kNavMathDegrees);
    EXPECT_NEAR(s.simulator.position().y(), 0.0, 1e-9);

    // South-west of Greenwich: the hemisphere letters and minutes that round up to a full degree.
    SteppedSimulator w;
    w.simulator.setPosition(QPointF(-3.999999, -48.9999999));
    EXPECT_EQ(w.at(10).value_or("none"), "$GPRMC,100000,A,4900.000,S,00400.000,W,0.0,000.0,150626,,*1C\r\n");
}

TEST(NMEASimulator, TheEmptySlotEndsEveryCycle)
{
    SteppedSimulator s;
    std::vector<std::string> cycle;
    for (int i = 0; i < NMEASimulator::kSlots - 1; ++i)
        cycle.push_back(s.simulator.nextSentence().value_or("none"));
    EXPECT_EQ(s.simulator.nextSentence(), std::nullopt) << "15th call";
    EXPECT_EQ(s.simulator.nextSentence().value_or("none"), cycle[0]) << "16th call";
    // RMC at slots 4 and 10, and every sentence framed and checked.
    EXPECT_EQ(cycle[4].substr(0, 7), "$GPRMC,");
    EXPECT_EQ(cycle[10].substr(0, 7), "$GPRMC,");
    for (const std::string& sentence : cycle) {
        ASSERT_GE(sentence.size(), 6u);
        EXPECT_EQ(sentence.substr(sentence.size() - 2), "\r\n");
        EXPECT_EQ(sentence[sentence.size() - 5], '*') << sentence;
    }
}

TEST(NMEASimulator, OnlyANewValueStartsANewLeg)
{
    SteppedSimulator s;
    s.simulator.setHeading(90);
    s.simulator.setSpeed(6);
    s.advance(600);
    ASSERT_TRUE(s.at(4));

    // The same speed and heading again: the leg goes on from (0, 0).
    s.simulator.setSpeed(6);
    s.simulator.setHeading(90);
    s.simulator.setVariation(7);
    EXPECT_EQ(s.simulator.startPosition(), QPointF(0, 0));
    s.advance(600);
    ASSERT_TRUE(s.at(4));
    EXPECT_NEAR(s.simulator.position().x(), 2.0 / 60, kNavMathDegrees);

    // A different speed starts a leg where the vessel is now.
    const QPointF twoMiles = s.simulator.position();
    s.simulator.setSpeed(12);
    EXPECT_EQ(s.simulator.startPosition(), twoMiles);
    s.advance(300);
    ASSERT_TRUE(s.at(4));
    EXPECT_NEAR(s.simulator.position().x(), 3.0 / 60, kNavMathDegrees);

    // A position out of range is not taken, yet starts a leg from where the vessel is.
    s.advance(60);
    s.simulator.setPosition(QPointF(10, 95));
    EXPECT_NEAR(s.simulator.position().x(), 3.0 / 60, kNavMathDegrees);
    s.advance(300);
    ASSERT_TRUE(s.at(4));
    EXPECT_NEAR(s.simulator.position().x(), 4.0 / 60, kNavMathDegrees) << "the minute before was not travelled";

    // A position inside the range is taken and the leg starts there.
    s.simulator.setPosition(QPointF(-5, 50));
    EXPECT_EQ(s.simulator.position(), QPointF(-5, 50));
    EXPECT_EQ(s.simulator.startPosition(), QPointF(-5, 50));
}

TEST(NMEASimulator, AnRMCThatCannotBeBuiltGivesNoSentence)
{
    // A heading that is not a number gives a position that is not one: the slot is empty, the
    // vessel stays where it was and the cycle goes on.
    SteppedSimulator s;
    s.simulator.setPosition(QPointF(2, 3));
    s.simulator.setSpeed(6);
    s.simulator.setHeading(std::nanf(""));
    s.advance(600);
    EXPECT_EQ(s.at(4), std::nullopt);
    EXPECT_EQ(s.simulator.sentenceIndex(), 5);
    EXPECT_EQ(s.simulator.position(), QPointF(2, 3));
    EXPECT_EQ(s.simulator.nextSentence().value_or("none").substr(0, 7), "$IIDBT,");
}

TEST(NMEASimulator, RandomWalksStayInsideTheirSteps)
{
    // The extreme draws first: 0 gives the largest fall of each walk, 59 the largest rise.
    struct Case {
        std::uint32_t draw;
        double depthStep, tempStep, windStep;
    };
    for (const Case& c : { Case { 0, -0.145, -0.2, -2 / 3.33 }, Case { 59, 0.15, 0.25, 2 / 3.33 } }) {
        SteppedSimulator s([&] { return c.draw; });
        s.at(7); // DBT, MTW and VWT each once
        EXPECT_NEAR(s.simulator.depth(), 100.0 + c.depthStep, 1e-5) << c.draw;
        EXPECT_NEAR(s.simulator.temp(), 50.0 + c.tempStep, 1e-5) << c.draw;
        EXPECT_NEAR(s.simulator.realWindSpeed(), 10.0 + c.windStep, 1e-5) << c.draw;
        EXPECT_NEAR(s.simulator.realWindAngle(), 45.0 + c.windStep, 1e-5) << c.draw;
    }

    // Falling wind: below 5 knots it is 10 again, at the ninth step.
    SteppedSimulator falling([] { return 0u; });
    for (int cycle = 1; cycle <= 9; ++cycle) {
        falling.at(7);
        const float speed = falling.simulator.realWindSpeed();
        if (cycle < 9) {
            EXPECT_NEAR(speed, 10.0 - cycle * (2 / 3.33), 1e-4) << cycle;
        } else {
            EXPECT_EQ(speed, 10.0f);
        }
    }

    // A seeded generator over many cycles: every step within its bounds, the true wind angle
    // within -179..179, the apparent wind speed |speed x cos(true angle)|.
    std::mt19937 engine(20261213);
    SteppedSimulator s([&] { return static_cast<std::uint32_t>(engine()); });
    s.simulator.setSpeed(5);
    s.simulator.setHeading(200);
    float depth = s.simulator.depth(), temp = s.simulator.temp(), wind = s.simulator.realWindSpeed();
    for (int cycle = 0; cycle < 2000; ++cycle) {
        s.at(8);
        const float dDepth = s.simulator.depth() - depth, dTemp = s.simulator.temp() - temp;
        EXPECT_GE(dDepth, -0.1451f);
        EXPECT_LE(dDepth, 0.1501f);
        EXPECT_GE(dTemp, -0.2001f);
        EXPECT_LE(dTemp, 0.2501f);
        const float w = s.simulator.realWindSpeed();
        EXPECT_GE(w, 5.0f);
        const bool reset = w == 10.0f && wind - 0.6007f < 5.0f;
        if (!reset) {
            EXPECT_LE(std::fabs(w - wind), 0.6007f) << cycle;
        }
        EXPECT_GE(s.simulator.trueWindAngle(), -179.0f);
        EXPECT_LE(s.simulator.trueWindAngle(), 179.0f);
        EXPECT_NEAR(s.simulator.apparentWindSpeed(),
            std::fabs(5.0 * std::cos(s.simulator.trueWindAngle() * std::numbers::pi / 180.0)), 1e-5);
        depth = s.simulator.depth();
        temp = s.simulator.temp();
        wind = w;
        if (::testing::Test::HasFailure())
            break;
    }
}

// ---- twenty minutes against gpsd and GeographicLib ----

bool peersPresent()
{
    const bool found = !QStandardPaths::findExecutable("gpsdecode").isEmpty()
        && !QStandardPaths::findExecutable("GeodSolve").isEmpty();
    if (!found && qEnvironmentVariable("CI") == QLatin1String("true"))
        ADD_FAILURE() << "gpsdecode (gpsd-clients) or GeodSolve (geographiclib-tools) is missing";
    return found;
}

QByteArray runPeer(const QString& program, const QStringList& arguments, const QByteArray& input, QByteArray* errors)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted(10000))
        return {};
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (errors)
        *errors = p.readAllStandardError();
    return p.readAllStandardOutput();
}

TEST(NMEASimulator, TwentyMinutesAgreeWithGpsdAndGeodSolve)
{
    if (!peersPresent())
        GTEST_SKIP() << "gpsdecode or GeodSolve is missing";

    struct Leg {
        double startSeconds;
        QPointF start;
        float heading, speed;
    };
    struct Fix {
        std::size_t leg;
        double seconds;
    };
    SteppedSimulator s;
    s.simulator.setPosition(QPointF(-4.5, 48.25));
    s.simulator.setHeading(35);
    s.simulator.setSpeed(7.5);
    std::vector<Leg> legs { { 0, QPointF(-4.5, 48.25), 35, 7.5 } };
    std::map<std::string, Fix> fixes; // by UTC "hh:mm:ss"
    QByteArray log;
    const int steps = 20 * 60 * 5; // one sentence every 0.2 s
    for (int i = 0; i < steps; ++i) {
        const double seconds = i * 0.2;
        const int minute = i / 300;
        const float heading = minute < 5 ? 35.0f : minute < 12 ? 300.0f : 181.0f;
        const float speed = minute < 8 ? 7.5f : 22.0f;
        if (heading != s.simulator.heading() || speed != s.simulator.speed()) {
            s.simulator.setHeading(heading);
            s.simulator.setSpeed(speed);
            legs.push_back({ seconds, s.simulator.startPosition(), heading, speed });
        }
        s.now = kStart + duration_cast<system_clock::duration>(duration<double>(seconds));
        const bool rmc = s.simulator.sentenceIndex() == 4 || s.simulator.sentenceIndex() == 10;
        const std::optional<std::string> sentence = s.simulator.nextSentence();
        if (!sentence)
            continue;
        log += QByteArray::fromStdString(*sentence);
        if (rmc) {
            const auto t = floor<std::chrono::seconds>(s.now);
            const hh_mm_ss<std::chrono::seconds> hms(t - floor<days>(t));
            char key[16];
            std::snprintf(key, sizeof key, "%02d:%02d:%02d", int(hms.hours().count()), int(hms.minutes().count()),
                int(hms.seconds().count()));
            fixes[key] = { legs.size() - 1, seconds };
        }
    }
    ASSERT_EQ(legs.size(), 4u);

    QByteArray warnings;
    const QByteArray tpv = runPeer(QStringLiteral("gpsdecode"), { "-j", "-D", "2" }, log, &warnings);
    // gpsd logs a TXT sentence's text at the level its type names (1: warning); anything else
    // it says is a complaint about a sentence.
    for (const QByteArray& line : warnings.split('\n'))
        if (!line.isEmpty() && !line.contains("TXT: Warning: SIMULATOR"))
            ADD_FAILURE() << line.toStdString();

    // The decoded positions, and GeodSolve's direct problem for each from its leg's start.
    std::vector<std::pair<double, double>> decoded;
    QByteArray direct;
    for (const QByteArray& line : tpv.split('\n')) {
        if (!line.contains("\"class\":\"TPV\"") || !line.contains("\"lat\""))
            continue;
        auto field = [&](const char* name) {
            const QByteArray key = QByteArray("\"") + name + "\":";
            const qsizetype at = line.indexOf(key) + key.size();
            return line.mid(at, line.indexOf(',', at) - at);
        };
        const QByteArray time = field("time"); // "2026-06-15T10:00:02.000Z"
        const auto fix = fixes.find(time.mid(12, 8).toStdString());
        ASSERT_NE(fix, fixes.end()) << "a fix the simulator did not send: " << line.toStdString();
        const Leg& leg = legs[fix->second.leg];
        const double nauticalMiles = (fix->second.seconds - leg.startSeconds) * leg.speed / 3600.0;
        direct += QByteArray::number(leg.start.y(), 'g', 17) + ' ' + QByteArray::number(leg.start.x(), 'g', 17) + ' '
            + QByteArray::number(leg.heading) + ' ' + QByteArray::number(nauticalMiles * 1852.0, 'g', 17) + '\n';
        decoded.emplace_back(field("lat").toDouble(), field("lon").toDouble());
    }
    EXPECT_GT(decoded.size(), fixes.size() * 9 / 10) << "gpsdecode reported too few fixes";

    // The program's sphere: one arc-minute per nautical mile.
    const QList<QByteArray> expected
        = runPeer(QStringLiteral("GeodSolve"), { "-e", "6366707.0195", "0" }, direct, nullptr).trimmed().split('\n');
    ASSERT_EQ(expected.size(), qsizetype(decoded.size()));
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const QList<QByteArray> parts = expected[qsizetype(i)].simplified().split(' ');
        ASSERT_GE(parts.size(), 2);
        EXPECT_NEAR(decoded[i].first, parts[0].toDouble(), 1e-4) << i;
        EXPECT_NEAR(decoded[i].second, parts[1].toDouble(), 1e-4) << i;
        if (::testing::Test::HasFailure())
            break;
    }
}

// ---- the wind sentences against pynmea2 ----

// Every VWT and VWR of many cycles, the vessel turned all the way round, read by pynmea2 with
// its checksum checked: an angle of 0 to 180 off the bow, its side, the wind speed, and the
// signed angle they make the one the simulator holds.
TEST(NMEASimulator, WindSentencesReadByPynmea2AsTheSimulatorHoldsThem)
{
    const char* reader = R"(
import sys
try:
    import pynmea2
except ImportError:
    print("missing")
    sys.exit(0)
for line in sys.stdin:
    m = pynmea2.parse(line.strip(), check=True)
    angle, side, knots = (m.wind_angle_vessel, m.direction, m.wind_speed_knots) if m.sentence_type == "VWT" else (m.deg_r, m.l_r, m.wind_speed_kn)
    print(m.sentence_type, float(angle), side, float(knots))
)";
    std::mt19937 engine(20261215);
    SteppedSimulator s([&] { return static_cast<std::uint32_t>(engine()); });
    s.simulator.setSpeed(6);
    QByteArray sentences;
    std::vector<std::pair<double, double>> held;  // signed angle, knots
    for (int cycle = 0; cycle < 360; ++cycle) {
        s.simulator.setHeading(float(cycle));
        for (int slot : {7, 8}) {
            const std::optional<std::string> sentence = s.at(slot);
            ASSERT_TRUE(sentence);
            sentences += QByteArray::fromStdString(*sentence);
            // VWR's angle is the apparent wind's off the bow, folded into -180..180.
            const double apparent = std::remainder(double(s.simulator.realWindAngle()), 360.0);
            held.emplace_back(slot == 7 ? double(s.simulator.trueWindAngle()) : apparent,
                              slot == 7 ? double(s.simulator.realWindSpeed()) : double(s.simulator.apparentWindSpeed()));
        }
    }
    QByteArray errors;
    const QByteArray out = runPeer(test::python3(), {"-c", reader}, sentences, &errors);
    if (out.trimmed() == "missing") {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            ADD_FAILURE() << "pynmea2 (python3-nmea2) is missing";
        GTEST_SKIP() << "pynmea2 is missing";
    }
    ASSERT_TRUE(errors.isEmpty()) << errors.toStdString();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), qsizetype(held.size()));
    int port = 0;
    for (std::size_t i = 0; i < held.size(); ++i) {
        const QList<QByteArray> f = lines[qsizetype(i)].split(' ');
        ASSERT_EQ(f.size(), 4) << lines[qsizetype(i)].toStdString();
        EXPECT_EQ(f[0], i % 2 == 0 ? "VWT" : "VWR");
        const double angle = f[1].toDouble();
        EXPECT_TRUE(angle >= 0.0 && angle <= 180.0) << lines[qsizetype(i)].toStdString();
        ASSERT_TRUE(f[2] == "L" || f[2] == "R") << lines[qsizetype(i)].toStdString();
        port += f[2] == "L";
        EXPECT_NEAR((f[2] == "L" ? -angle : angle), held[i].first, 0.051) << lines[qsizetype(i)].toStdString();
        EXPECT_NEAR(f[3].toDouble(), held[i].second, 0.051) << lines[qsizetype(i)].toStdString();
        if (::testing::Test::HasFailure())
            break;
    }
    // The turn puts the wind on both sides.
    EXPECT_GT(port, 50);
    EXPECT_LT(port, int(held.size()) - 50);
}

} // namespace
} // namespace marlix::nmea_simulator_test
