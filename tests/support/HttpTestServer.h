#pragma once
// The loopback HTTP(S) server of the download tests: tools/http-test-server/serve.py in a child
// process, serving a folder of the test's own plus the fault paths the script lists (/status/N,
// /garbage, /cut/..., /slow/...?ms=N, /redirect/..., /chunked/...). TLS uses the self-signed
// certificate for 127.0.0.1 in tests/data/tls, which `trustTestCertificate` adds to the trusted
// authorities of this process; certificate verification stays on.
//
// The server stops when its standard input closes (this object goes) or after 120 s.

#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QString>

#include <memory>

namespace marlix::test {

class HttpTestServer {
public:
    enum class Scheme { http, https };

    // Starts the server on `root`; `error()` says why when it did not start. `extraArgs` go to
    // serve.py as they stand (e.g. "--log", a file for the request lines).
    HttpTestServer(const QString& root, Scheme scheme, const QStringList& extraArgs = {})
    {
        QStringList args{sourcePath(QStringLiteral("tools/http-test-server/serve.py")), QStringLiteral("--root"), root};
        args << extraArgs;
        if (scheme == Scheme::https)
            args << QStringLiteral("--cert") << dataPath(QStringLiteral("tls/cert.pem")) << QStringLiteral("--key")
                 << dataPath(QStringLiteral("tls/key.pem"));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(python3(), args);
        if (!process_.waitForStarted(10000)) {
            error_ = QStringLiteral("python3 did not start: %1").arg(process_.errorString());
            return;
        }
        // The first line is the port: a handshake with the child, not a guess at its speed.
        while (!process_.canReadLine() && process_.state() == QProcess::Running)
            process_.waitForReadyRead(10000);
        bool ok = false;
        port_ = process_.readLine().trimmed().toInt(&ok);
        if (!ok || port_ <= 0)
            error_ = QStringLiteral("serve.py gave no port");
        base_ = QStringLiteral("%1://127.0.0.1:%2/")
                    .arg(scheme == Scheme::https ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port_);
    }

    ~HttpTestServer()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    const QString& error() const { return error_; }
    // Whether the server still runs, and how it ended once it has not.
    bool running() const { return process_.state() == QProcess::Running; }
    int exitCode() const { return process_.exitCode(); }
    // "https://127.0.0.1:<port>/"
    const QString& baseUrl() const { return base_; }
    QString url(const QString& path) const { return base_ + path; }

    // Adds the test certificate to the authorities every new TLS connection of this process
    // trusts (once).
    static void trustTestCertificate()
    {
        static const bool done = [] {
            QFile file(dataPath(QStringLiteral("tls/cert.pem")));
            if (!file.open(QIODevice::ReadOnly))
                return false;
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.addCaCertificates(QSslCertificate::fromData(file.readAll(), QSsl::Pem));
            QSslConfiguration::setDefaultConfiguration(configuration);
            return true;
        }();
        (void)done;
    }

    // Runs tools/http-test-server/make-site into `root` for this server's address; empty when
    // it worked, else what went wrong.
    QString makeSite(const QString& root) const
    {
        QProcess make;
        make.setProcessChannelMode(QProcess::MergedChannels);
        make.start(python3(),
                   {sourcePath(QStringLiteral("tools/http-test-server/make-site")), root, base_});
        if (!make.waitForFinished(60000) || make.exitStatus() != QProcess::NormalExit || make.exitCode() != 0)
            return QStringLiteral("make-site failed: %1").arg(QString::fromUtf8(make.readAll()));
        return {};
    }

private:
    QProcess process_;
    int port_ = 0;
    QString base_;
    QString error_;
};

} // namespace marlix::test
