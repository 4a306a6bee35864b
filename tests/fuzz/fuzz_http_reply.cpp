// The download layer (HttpDownload, which fetches chart source lists and chart packages) over
// arbitrary HTTP answers: a local server answers every request with the input and closes. All
// traffic goes to it, redirects to other places included (it is the proxy too), so the fuzzer
// never reaches out. Checks: the completion comes exactly once; a success is a 2xx answer whose
// body, within the cap, is the destination; a failure says why and leaves no destination; no
// hidden download body is left behind either way.

#include "FuzzCheck.h"

#include "platform/HttpDownload.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <cstdlib>

using marlix::fuzz::check;
using marlix::fuzz::privateFolder;

namespace {

constexpr qint64 kCap = 1 << 20;
QByteArray answer;
QTcpServer* server = nullptr;
QString folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_http_reply";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    const std::string place = privateFolder("fuzz_http_reply");
    folder = QString::fromStdString(place);
    server = new QTcpServer;
    check(server->listen(QHostAddress::LocalHost, 0));
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), server->serverPort()));
    QObject::connect(server, &QTcpServer::newConnection, [] {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Answers once the request's head has come, then closes.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (socket->property("answered").toBool())
                    return socket->readAll(), void();
                if (!socket->peek(1 << 16).contains("\r\n\r\n"))
                    return;
                socket->readAll();
                socket->setProperty("answered", true);
                socket->write(answer);
                socket->disconnectFromHost();
            });
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    answer = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString destination = folder + QStringLiteral("/catalog.xml");
    QFile::remove(destination);

    QEventLoop loop;
    int completions = 0;
    QString location, error;
    marlix::HttpDownloadOptions options;
    options.transferTimeoutMs = 2000;
    options.maxBytes = kCap;
    const auto task = marlix::HttpDownload::start(
        QUrl(QStringLiteral("http://charts.example/catalog.xml")), destination, {},
        [&](const QString& l, const QString& e) {
            ++completions;
            location = l;
            error = e;
            loop.quit();
        },
        options);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    check(completions == 1);
    if (error.isEmpty()) {
        check(location == destination && task->httpStatus() >= 200 && task->httpStatus() <= 299);
        check(QFileInfo(destination).size() <= kCap);
    } else {
        check(location.isEmpty() && !QFileInfo::exists(destination));
    }
    // The manager and its connection go on the loop; then nothing of this transfer is left.
    for (int i = 0; i < 100 && !marlix::HttpDownload::idle(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    check(completions == 1);
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    check(left == (error.isEmpty() ? QStringList {QStringLiteral("catalog.xml")} : QStringList {}));
    return 0;
}
