#pragma once
// An account test against the backend's stand-in over TLS (support/AccountStandIn.h), with a
// secret store of its own. A fixture's SetUp calls StandInTest::SetUp first and returns when
// it skipped or failed; its TearDown undoes its own seams, then calls StandInTest::TearDown.

#include "AccountStore.h"

#include "account/BackendClient.h"
#include "account/SecretStore.h"
#include "support/AccountStandIn.h"
#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QString>

#include <memory>

namespace marlix::test {

class StandInTest : public AccountTest {
protected:
    // What a stand-in that did not start does to the test: fails it, or skips it outside CI.
    enum class WithoutStandIn { fail, skipUnlessCi };
    explicit StandInTest(WithoutStandIn without = WithoutStandIn::fail) : without_(without) {}

    void SetUp() override
    {
        AccountTest::SetUp();
        if (!standIn.error().isEmpty()) {
            if (without_ == WithoutStandIn::skipUnlessCi && qgetenv("CI") != "true")
                GTEST_SKIP() << standIn.error().toStdString();
            FAIL() << standIn.error().toStdString();
        }
        secrets = std::make_shared<MemorySecretStore>();
        SecretStore::setShared(secrets);
    }
    // Whether the fixture's own SetUp goes on.
    static bool setUpGoesOn() { return !IsSkipped() && !HasFatalFailure(); }
    // Trusts the stand-in's certificate and makes a client of it the shared one.
    void shareClient()
    {
        HttpTestServer::trustTestCertificate();
        client = BackendClient::make(standIn.config());
        BackendClient::setShared(client);
    }

    void TearDown() override
    {
        BackendClient::setShared(nullptr);
        client.reset();
        // The clients' network managers go now, while the application is there.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SecretStore::setShared(std::make_shared<MemorySecretStore>());
        AccountTest::TearDown();
    }

    QString url(const QString& path) const { return standIn.baseUrl() + path; }
    QString site(const QString& path) const { return standIn.sitePath() + "/" + path; }
    // How many of the stand-in's requests name `what`.
    int requestsTo(const QString& what) const { return int(standIn.requests().filter(what).size()); }

    AccountStandIn standIn;
    std::shared_ptr<MemorySecretStore> secrets;
    std::shared_ptr<BackendClient> client;

private:
    WithoutStandIn without_;
};

} // namespace marlix::test
