#pragma once
// The stand-in of the chart service's backend for the account tests:
// tools/http-test-server/serve.py --backend in a child process, over TLS with the certificate
// of tests/data/tls, bound to 127.0.0.1 on a port of its choosing.
//
// Each stand-in makes throwaway keys of its own and hands them to the server only through
// its fixture (a 0600 file in a private folder), never on the command line. `config()` is the
// `BackendConfig` that reaches it and trusts its certificate as the one extra authority
// (verification stays on). A server that exits before the stand-in goes fails the test.

#include "account/BackendConfig.h"
#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QUuid>

#include <optional>

namespace marlix::test {

class AccountStandIn {
public:
    AccountStandIn()
    {
        applicationId_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        clientApiKey_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        restApiKey_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        QFile::setPermissions(folder_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        fixture_ = QJsonObject{{"applicationId", applicationId_}, {"clientApiKey", clientApiKey_}, {"restApiKey", restApiKey_}};
        writeFixture();
        const QString site = folder_.filePath(QStringLiteral("site"));
        QDir().mkpath(site);
        server_.emplace(site, HttpTestServer::Scheme::https,
            QStringList{QStringLiteral("--backend"), fixturePath(), QStringLiteral("--log"), logPath()});
        if (server_->error().isEmpty())
            base_ = server_->baseUrl();
    }

    ~AccountStandIn()
    {
        if (server_->error().isEmpty() && !server_->running())
            ADD_FAILURE() << "the backend stand-in exited early (exit code " << server_->exitCode() << ")";
    }

    AccountStandIn(const AccountStandIn&) = delete;
    AccountStandIn& operator=(const AccountStandIn&) = delete;

    const QString& error() const { return server_->error(); }
    const QString& baseUrl() const { return base_; }
    // The folder whose files the server also serves (packages a test puts there).
    QString sitePath() const { return folder_.filePath(QStringLiteral("site")); }

    // The fixture; `writeFixture` hands a changed one to the server (it reads it at every
    // request).
    QJsonObject& fixture() { return fixture_; }
    void writeFixture()
    {
        QFile file(fixturePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            ADD_FAILURE() << "cannot write the fixture";
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        file.write(QJsonDocument(fixture_).toJson());
    }
    // Sets the fault of one route ("customers", "purchases", "noaa", "sync", "ping"), or takes
    // it away with an empty object.
    void setFault(const QString& route, const QJsonObject& fault)
    {
        QJsonObject faults = fixture_.value("faults").toObject();
        if (fault.isEmpty())
            faults.remove(route);
        else
            faults.insert(route, fault);
        fixture_.insert("faults", faults);
        writeFixture();
    }

    BackendConfig config() const
    {
        BackendConfig config;
        config.restBase = base_;
        config.applicationId = applicationId_;
        config.clientApiKey = clientApiKey_;
        config.restApiKey = restApiKey_;
        config.siteURL = base_;
        config.transferTimeoutMs = 20000;
        QFile cert(dataPath(QStringLiteral("tls/cert.pem")));
        if (cert.open(QIODevice::ReadOnly))
            config.extraCaCertificates = QSslCertificate::fromData(cert.readAll(), QSsl::Pem);
        return config;
    }
    QStringList keys() const { return {clientApiKey_, restApiKey_}; }

    // The server's request log: one request line per request (keys shown as "…"), and
    // "body <body>" after a request with one.
    QString log() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    QStringList requests() const
    {
        QStringList lines;
        for (const QString& line : log().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!line.startsWith(QLatin1String("body ")))
                lines.append(line);
        }
        return lines;
    }

private:
    QString fixturePath() const { return folder_.filePath(QStringLiteral("backend.json")); }
    QString logPath() const { return folder_.filePath(QStringLiteral("requests.log")); }

    QTemporaryDir folder_;
    QJsonObject fixture_;
    QString applicationId_;
    QString clientApiKey_;
    QString restApiKey_;
    QString base_;
    // Declared after the folder it serves, so it stops first.
    std::optional<HttpTestServer> server_;
};

} // namespace marlix::test
