// The backend's secrets in the desktop's real secret store: a child of this program runs on a
// session bus of its own (dbus-run-session) with gnome-keyring's secret service, links an
// account there and checks that the customer id went to the keyring and nowhere else.

#include "AccountStore.h"

#include "account/BackendClient.h"
#include "account/SecretStore.h"
#include "core/OldSettings.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "support/AccountStandIn.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDirIterator>

#include <cstdlib>
#include <mutex>

namespace marlix::test {
namespace {

TEST(SecretStoreKeyring, TheCustomerIdLivesInTheKeyringOnly)
{
    for (const char* peer : {"dbus-run-session", "gnome-keyring-daemon", "secret-tool"}) {
        if (Process::findExecutable(QString::fromLatin1(peer)).isEmpty()) {
            // A missing tool fails the test in CI, where it has to be installed, and only skips it
            // elsewhere.
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << peer << " is missing (scripts/setup test installs it)";
            GTEST_SKIP() << peer << " is missing";
        }
    }
    // TestMain points every test process at no bus: the child takes the private bus from
    // MARLIX_KEYRING_BUS instead.
    const QString script = QStringLiteral(
        "printf marlix | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 3; "
        "MARLIX_KEYRING_BUS=\"$DBUS_SESSION_BUS_ADDRESS\" exec \"$0\" --gtest_filter='SecretStoreKeyringChild.*'");
    // The program's path follows the script, so sh hands it over as $0 and exec replaces the shell
    // with the test program. Its exit status then becomes the shell's; a daemon that did not start
    // gives 3 instead.
    const ProcessResult run = Process::run(QStringLiteral("dbus-run-session"),
                                           {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                            QCoreApplication::applicationFilePath()},
                                           ProcessOptions{{}, 180000});
    const QString said = QString::fromUtf8(run.output + run.errorOutput);
    ASSERT_TRUE(run.ok()) << qPrintable(said);
    // A filter that matches nothing also exits with success, so the summary has to show that one
    // test really passed.
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << qPrintable(said);
}

class SecretStoreKeyringChild : public AccountTest {};

// Every file below `folder` that holds `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle)
{
    QStringList found;
    // Hidden files are searched too. A file that cannot be opened is passed over, and a missing
    // folder gives an empty list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found.append(file.fileName());
    }
    return found;
}

TEST_F(SecretStoreKeyringChild, LinksAndReadsBack)
{
    // The bus address has to be in the environment before the keyring store is made and first
    // used.
    const QByteArray bus = qgetenv("MARLIX_KEYRING_BUS");
    ASSERT_FALSE(bus.isEmpty()) << "run only by SecretStoreKeyring under dbus-run-session";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.constData(), 1);

    const auto keyring = SecretStore::makeLibsecret();
    SecretStore::setShared(keyring);
    AccountStandIn standIn;
    ASSERT_TRUE(standIn.error().isEmpty()) << qPrintable(standIn.error());
    // A fresh random id cannot be on disk from an earlier run, so any hit in the searches below
    // comes from this one.
    const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces);
    standIn.fixture()["customers"] = QJsonObject{{code, QJsonObject{{"EMAIL", "sailor@example.org"}}}};
    standIn.writeFixture();
    // The keys too go through the keyring, as a user provisions them.
    QString why;
    for (const auto& [name, value] : {std::pair{SecretStore::kClientApiKey, standIn.config().clientApiKey},
                                      std::pair{SecretStore::kRestApiKey, standIn.config().restApiKey}})
        ASSERT_TRUE(keyring->write(QString::fromLatin1(name), value, &why)) << qPrintable(why);
    OldSettings::setItem(QString::fromLatin1(BackendConfig::kRestBaseSetting), standIn.baseUrl());
    OldSettings::setItem(QString::fromLatin1(BackendConfig::kApplicationIdSetting), standIn.config().applicationId);
    BackendConfig config = BackendConfig::fromSettings(*keyring);
    ASSERT_TRUE(config.configured());
    config.extraCaCertificates = standIn.config().extraCaCertificates;
    BackendClient::setShared(BackendClient::make(config));

    makeAccount();
    std::mutex mutex;
    // Empty until the callback runs, which keeps no answer apart from a refusal. The mutex covers
    // a callback that comes on another thread.
    std::optional<std::pair<bool, QString>> answer;
    Derovoz::linkAccount(code, [&](bool linked, const QString& message) {
        std::lock_guard lock(mutex);
        answer.emplace(linked, message);
    });
    ASSERT_TRUE(spinUntil([&] { std::lock_guard lock(mutex); return answer.has_value(); }));
    ASSERT_TRUE(answer->first) << qPrintable(answer->second);
    BackendClient::setShared(nullptr);
    // Deferred deletions otherwise wait for an event loop, so those the released client left are
    // carried out here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Read back by a fresh store and by the documented attribute from a shell.
    EXPECT_EQ(SecretStore::makeLibsecret()->read(QString::fromLatin1(SecretStore::kCustomerObjectId)), code);
    // A lookup by another program shows that the id is in the keyring itself and not just
    // remembered by this process.
    const ProcessResult lookup = Process::run(QStringLiteral("secret-tool"),
                                              {QStringLiteral("lookup"), QStringLiteral("marlix-secret"),
                                               QStringLiteral("customerObjectId")});
    EXPECT_EQ(QString::fromUtf8(lookup.output).trimmed(), code) << lookup.errorOutput.constData();

    // The settings have to be on disk before the search, or a secret held only in memory would go
    // unnoticed.
    ASSERT_TRUE(OldSettings::save());
    basket->clearCache();
    QString storeFolder = qEnvironmentVariable("MARLIX_ACCOUNT_STORE");
    if (storeFolder.isEmpty())
        storeFolder = QDir::tempPath() + QStringLiteral("/account-store");
    // Finding the email address proves that the right folder is searched and the account was
    // written; without it the empty results below would prove nothing.
    ASSERT_FALSE(filesHolding(storeFolder, "sailor@example.org").isEmpty()) << "the linked account was stored";
    for (const QString& secret : {code, config.clientApiKey, config.restApiKey}) {
        // The whole folder around the settings file is searched, so a copy beside it counts as
        // well.
        EXPECT_EQ(filesHolding(QFileInfo(Paths::settingsFile()).absolutePath(), secret.toUtf8()), QStringList());
        EXPECT_EQ(filesHolding(storeFolder, secret.toUtf8()), QStringList());
    }
    EXPECT_TRUE(keyring->remove(QString::fromLatin1(SecretStore::kCustomerObjectId)));
    // An absent entry reads as an empty optional, which confirms the removal.
    EXPECT_FALSE(keyring->read(QString::fromLatin1(SecretStore::kCustomerObjectId)));
    SecretStore::setShared(std::make_shared<MemorySecretStore>());
}

} // namespace
} // namespace marlix::test
