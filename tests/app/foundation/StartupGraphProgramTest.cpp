// The built program's start-up graph: started offscreen on a fresh home without a chart
// service configured, its NOAA chart host a loopback port nobody listens on, it prints the
// report of a first launch without network and quits cleanly afterwards; with random bytes in
// place of its store it starts the same way. The host is the test's own: whether the machine
// reaches NOAA's decides nothing here.

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace marlix::test::startup_graph_program {
namespace {

// A fresh home of the program's own: its folders (runtime 0700), and settings that send the
// NOAA chart host to a loopback port that was just free and is closed again, so the ping is
// refused at once.
struct ProgramHome {
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

    ProgramHome()
    {
        for (const char* d : {"home", "data", "config", "cache", "runtime"}) {
            EXPECT_TRUE(QDir(root.path()).mkpath(d));
            QFile::setPermissions(root.filePath(d), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        quint16 refused = 0;
        {
            QTcpServer probe;
            EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
            refused = probe.serverPort();
        }
        const QString preferences = root.filePath("data/Marlix/Preferences");
        EXPECT_TRUE(QDir().mkpath(preferences));
        QFile settings(preferences + "/com.marlix.Marlix.plist");
        EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                      "<key>noaaChartHostURL</key><string>https://127.0.0.1:%1</string></dict></plist>\n")
                           .arg(refused)
                           .toUtf8());
        settings.close();
        env.insert("HOME", root.filePath("home"));
        env.insert("XDG_DATA_HOME", root.filePath("data"));
        env.insert("XDG_CONFIG_HOME", root.filePath("config"));
        env.insert("XDG_CACHE_HOME", root.filePath("cache"));
        env.insert("XDG_RUNTIME_DIR", root.filePath("runtime"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Only a bound: the test ends the program through its quit path once the report is out.
        env.insert("MARLIX_QUIT_AFTER_MS", "120000");
    }

    QString storeFile() const { return root.filePath("data/Marlix/data/Drellow.sql"); }
};

const QByteArray kReportEnd = "\n =======================\n";

struct Launched {
    QByteArray out;
    QByteArray err;
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    // The start-up graph's report, from its heading to its closing line; empty without one.
    std::string report() const
    {
        const std::string text = out.toStdString();
        const std::size_t at = text.find("\n[ Pond Complete ]");
        if (at == std::string::npos)
            return {};
        return text.substr(at, text.find(kReportEnd.toStdString(), at) + std::size_t(kReportEnd.size()) - at);
    }
};

// Starts the built program in `home`, reads until the start-up graph has printed its report,
// then ends it with SIGTERM (its quit path).
Launched launch(const ProgramHome& home)
{
    Launched l;
    QProcess marlix;
    marlix.setProcessEnvironment(home.env);
    marlix.start(binaryPath("marlix"), {});
    EXPECT_TRUE(marlix.waitForStarted(30000)) << marlix.errorString().toStdString();
    QElapsedTimer clock;
    clock.start();
    while (marlix.state() == QProcess::Running && clock.elapsed() < test::kHangBoundMs) {
        l.out += marlix.readAllStandardOutput();
        if (const qsizetype report = l.out.indexOf("[ Pond Complete ]"); report >= 0 && l.out.indexOf(kReportEnd, report) >= 0)
            break;
        marlix.waitForReadyRead(1000);
    }
    marlix.terminate();
    l.finished = marlix.waitForFinished(60000);
    l.out += marlix.readAllStandardOutput();
    l.err = marlix.readAllStandardError();
    if (!l.finished)
        marlix.kill();
    l.exitStatus = marlix.exitStatus();
    l.exitCode = marlix.exitCode();
    return l;
}

const std::string kFirstLaunchReport =
    "\n[ Pond Complete ] ====================================\n\n"
    "\t Succeeded Pebbles ===========\n\t\t - start\n\t\t - isAskOn\n\t\t - showKelvaraAccount\n\n"
    "\t Failed Pebbles ==============\n\t\t - ping\n\t\t - isCustomerConnected\n\n"
    "\t Skipped Pebbles =============\n\t\t - dataIsStale\n\t\t - autoOn\n\t\t - updateNOAACharts\n"
    "\t\t - updateWaitAndDownloadCharts\n\n =======================\n";

TEST(StartupGraphProgram, AFreshProgramPrintsTheGraphsReportWithoutErrors)
{
    const QString program = binaryPath("marlix");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "marlix not built: " << program.toStdString();
    const ProgramHome home;
    const Launched run = launch(home);
    ASSERT_TRUE(run.finished) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();

    const std::string text = run.out.toStdString();
    EXPECT_EQ(run.report(), kFirstLaunchReport) << text << run.err.toStdString();
    EXPECT_EQ(text.find("[ Pond Complete ]"), text.rfind("[ Pond Complete ]")) << text;
    const std::size_t pingLine = text.find("Ping Error [");
    ASSERT_NE(pingLine, std::string::npos) << text;
    EXPECT_NE(text.substr(pingLine, text.find('\n', pingLine) - pingLine).find("ConnectionRefused"), std::string::npos) << text;
    // The ping's own line is the only mention of an error, here or in the error output.
    QByteArray others = run.out;
    const qsizetype ping = others.indexOf("Ping Error [");
    if (ping >= 0)
        others.remove(ping, others.indexOf('\n', ping) - ping);
    // Nothing is left for the exit's clean-up to close after the application has gone.
    EXPECT_FALSE(run.err.contains("QObject::connect")) << run.err.toStdString();
    for (const QByteArray& said : {others, run.err})
        EXPECT_FALSE(said.toLower().contains("error") || said.contains("Sanitizer")) << said.toStdString();
}

// Random bytes in place of the store: the program starts as a fresh one does, keeps the bytes
// aside and says so once, and its new store takes the account; the next start is clean.
TEST(StartupGraphProgram, AStoreFileOfRandomBytesIsKeptAsideAndTheNextStartIsClean)
{
    const QString program = binaryPath("marlix");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "marlix not built: " << program.toStdString();
    const ProgramHome home;
    const QString store = home.storeFile();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(store).path()));
    QByteArray bytes(32768, '\0');
    QRandomGenerator random(2026);
    for (char& b : bytes)
        b = char(random.bounded(256));
    {
        QFile file(store);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    const Launched damaged = launch(home);
    ASSERT_TRUE(damaged.finished) << damaged.out.toStdString() << damaged.err.toStdString();
    EXPECT_EQ(damaged.exitCode, 0) << damaged.err.toStdString();
    EXPECT_EQ(damaged.report(), kFirstLaunchReport) << damaged.out.toStdString();
    EXPECT_EQ(damaged.out.count("is not a usable store"), 1) << damaged.out.toStdString();
    EXPECT_TRUE(damaged.out.contains(("[" + store + "] is not a usable store (file is not a database): kept as [" + store +
                                      ".unreadable], a new store is made")
                                         .toUtf8()))
        << damaged.out.toStdString();
    EXPECT_EQ(damaged.out.count("creating sailor"), 1);
    EXPECT_FALSE(damaged.out.contains("did not commit")) << damaged.out.toStdString();
    QFile kept(store + ".unreadable");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes);

    const Launched next = launch(home);
    ASSERT_TRUE(next.finished) << next.out.toStdString() << next.err.toStdString();
    EXPECT_FALSE(next.out.contains("is not a usable store")) << next.out.toStdString();
    EXPECT_FALSE(next.out.contains("creating sailor")) << next.out.toStdString();
    EXPECT_FALSE(next.out.contains("SAILOR MISSING")) << next.out.toStdString();
    EXPECT_EQ(QDir(QFileInfo(store).path()).entryList({"Drellow.sql*"}, QDir::Files),
              (QStringList{"Drellow.sql", "Drellow.sql.unreadable"}));
}

} // namespace
} // namespace marlix::test::startup_graph_program
