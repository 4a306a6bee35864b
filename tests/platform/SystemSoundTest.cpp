// The alarm sounds: the shipped WAV resources as Python's wave module reads them, and a sound
// without its resource staying silent.

#include "platform/Bundle.h"
#include "platform/Process.h"
#include "platform/SystemSound.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace marlix;
using namespace marlix::test;

// Looks up each alarm sound in the bundle and has a separate Python process report its format,
// then gives an unknown name to the same lookup and to playback.
TEST(SystemSound, TheAlarmSoundsAreShortMonoPCM)
{
    for (const char* name : { "anchor", "buzz" }) {
        ASSERT_TRUE(SystemSound::exists(QString::fromLatin1(name))) << name;
        const QString path = Bundle::pathForResource(QString::fromLatin1(name), QStringLiteral("wav"));
        const ProcessResult run = Process::run(QStringLiteral("python3"),
            { QStringLiteral("-c"),
                QStringLiteral("import sys, wave; w = wave.open(sys.argv[1]); "
                               "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes() > 0, "
                               "w.getnframes() / w.getframerate() < 2)"),
                path });
        // Comes before the output is compared, and the skip leaves the whole test, so the
        // remaining names go unchecked too.
        if (peerMissing(run, "python3"))
            GTEST_SKIP() << "python3 is missing";
        // One channel, 2 bytes a sample, 22050 frames a second: under two seconds means at most
        // 44099 frames. Trimming drops the newline print adds.
        EXPECT_EQ(QString::fromUtf8(run.output).trimmed().toStdString(), "1 2 22050 True True") << name;
    }
}

TEST(SystemSound, AMissingResourceIsSilent)
{
    EXPECT_FALSE(SystemSound::exists(QStringLiteral("no-such-sound")));
    // Nothing is asserted here: the call only has to come back without ending the test program.
    SystemSound::play(QStringLiteral("no-such-sound")); // returns, plays nothing
}
