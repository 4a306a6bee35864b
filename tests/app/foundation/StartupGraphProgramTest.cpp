// The built program's start-up graph: started offscreen on a fresh home without a chart
// service configured, its NOAA chart host a loopback port nobody listens on, it prints the
// report of a first launch without network and quits cleanly afterwards. The host is the
// test's own: whether the machine reaches NOAA's decides nothing here.

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace marlix::test {
namespace {

TEST(StartupGraphProgram, AFreshProgramPrintsTheGraphsReportWithoutErrors)
{
    const QString program = binaryPath("marlix");
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "marlix not built: " << program.toStdString();
    QTemporaryDir root;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* d : {"home", "data", "config", "cache", "runtime"}) {
        ASSERT_TRUE(QDir(root.path()).mkpath(d));
        QFile::setPermissions(root.filePath(d), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // A port that was just free and is closed again: the ping is refused at once.
    quint16 refused = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        refused = probe.serverPort();
    }
    const QString preferences = root.filePath("data/Marlix/Preferences");
    ASSERT_TRUE(QDir().mkpath(preferences));
    QFile settings(preferences + "/com.marlix.Marlix.plist");
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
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

    QProcess marlix;
    marlix.setProcessEnvironment(env);
    marlix.start(program, {});
    ASSERT_TRUE(marlix.waitForStarted(30000)) << marlix.errorString().toStdString();
    const QByteArray end = "\n =======================\n";
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (marlix.state() == QProcess::Running && clock.elapsed() < 100000) {
        out += marlix.readAllStandardOutput();
        if (const qsizetype report = out.indexOf("[ Pond Complete ]"); report >= 0 && out.indexOf(end, report) >= 0)
            break;
        marlix.waitForReadyRead(1000);
    }
    marlix.terminate();
    const bool finished = marlix.waitForFinished(60000);
    out += marlix.readAllStandardOutput();
    const QByteArray err = marlix.readAllStandardError();
    if (!finished)
        marlix.kill();
    ASSERT_TRUE(finished) << out.toStdString() << err.toStdString();
    EXPECT_EQ(marlix.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(marlix.exitCode(), 0) << err.toStdString();

    const std::string text = out.toStdString();
    const std::size_t report = text.find("\n[ Pond Complete ]");
    ASSERT_NE(report, std::string::npos) << text << err.toStdString();
    EXPECT_EQ(text.substr(report, text.find(end.toStdString(), report) + std::size_t(end.size()) - report),
              "\n[ Pond Complete ] ====================================\n\n"
              "\t Succeeded Pebbles ===========\n\t\t - start\n\t\t - isAskOn\n\t\t - showKelvaraAccount\n\n"
              "\t Failed Pebbles ==============\n\t\t - ping\n\t\t - isCustomerConnected\n\n"
              "\t Skipped Pebbles =============\n\t\t - dataIsStale\n\t\t - autoOn\n\t\t - updateNOAACharts\n"
              "\t\t - updateWaitAndDownloadCharts\n\n =======================\n")
        << text;
    EXPECT_EQ(text.find("[ Pond Complete ]"), text.rfind("[ Pond Complete ]")) << text;
    const std::size_t pingLine = text.find("Ping Error [");
    ASSERT_NE(pingLine, std::string::npos) << text;
    EXPECT_NE(text.substr(pingLine, text.find('\n', pingLine) - pingLine).find("ConnectionRefused"), std::string::npos) << text;
    // The ping's own line is the only mention of an error, here or in the error output.
    QByteArray others = out;
    const qsizetype ping = others.indexOf("Ping Error [");
    if (ping >= 0)
        others.remove(ping, others.indexOf('\n', ping) - ping);
    // Nothing is left for the exit's clean-up to close after the application has gone.
    EXPECT_FALSE(err.contains("QObject::connect")) << err.toStdString();
    for (const QByteArray& said : {others, err})
        EXPECT_FALSE(said.toLower().contains("error") || said.contains("Sanitizer")) << said.toStdString();
}

} // namespace
} // namespace marlix::test
