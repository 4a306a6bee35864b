/*
 * Carries out account, catalog and file operations against an import server. Each operation builds
 * an address from the stored account data, sends it on a worker thread while the caller waits, and
 * reads the XML answer into members. The status member runs through all of it: a local refusal,
 * the HTTP status and then the answer's own status element overwrite one another, so it describes
 * the last step reached. Calls have to come from a thread other than the main one, which is
 * refused. The accepted file types must be set before a catalog answer is parsed, since they
 * filter it.
 */
#include "library/server/ImportServerModel.h"

#include "charts/s57/S57Strings.h"
#include "core/OldSettings.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/NetworkProxy.h"
#include "platform/ShownAddress.h"
#include "platform/ThreadRegistry.h"

#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTime>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <memory>
#include <stop_token>

namespace marlix {

namespace {

constexpr const char* kProtocolVersion = "2.15";
constexpr const char* kClientVersion = "Marlix";
constexpr const char* kMeteogramUnitsPath = "/pro2/Quarnis/setMeteoUnit.aspx";

// The match text may stand anywhere in the searched text, in either case; the number is the type
// the rest of the class works with.
struct MimeEntry {
    const char* match;
    int type;
};
// Searched in order: "JPEG" before "JPG", "GRIB" before "GRB".
constexpr std::array<MimeEntry, 9> kMimeTypes{{{"GPX", 1},
                                               {"KML", 2},
                                               {"KMZ", 3},
                                               {"PNG", 5},
                                               {"JPEG", 6},
                                               {"JPG", 6},
                                               {"GRIB", 4},
                                               {"GRB", 4},
                                               {"BZ2", 7}}};

// Query values are escaped whole (RFC 3986 unreserved characters stay): a "+" in an e-mail or
// password must not arrive as a space, nor an "&" start another key.
QString queryEscaped(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

bool passwordCharacterAllowed(QChar c)
{
    const char16_t u = c.unicode();
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return true;
    // The range test must come before the narrowing to char: U+0121 would otherwise shrink to 0x21
    // and pass as "!".
    return u < 0x80 && std::string_view("!$*+-/=?^_{|}~`").find(char(u)) != std::string_view::npos;
}

// The digits of text[from, from + count), or none when any of them is not a digit.
std::optional<int> digitsAt(const QString& text, int from, int count)
{
    // Guards the indexing below, so callers may ask for digits past the end of a short text.
    if (text.size() < from + count)
        return std::nullopt;
    int value = 0;
    for (int i = from; i < from + count; ++i) {
        const char16_t u = text[i].unicode();
        // Compared with ASCII digits, so digits of other scripts are refused.
        if (u < '0' || u > '9')
            return std::nullopt;
        value = value * 10 + (u - '0');
    }
    return value;
}

// Capitals give 0 to 25, small letters 26 to 51, digits 52 to 61. The characters "-" and "_" of
// the URL-friendly alphabet give -1.
int base64Value(char16_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

ImportServerModel& ImportServerModel::importServer()
{
    // Created on first use and not deleted, so no destructor of it runs at program exit.
    static auto* shared = new ImportServerModel;
    return *shared;
}

ImportServerModel::ImportServerModel()
{
    const QString weather = OldSettings::stringItem(QString::fromLatin1(kWeatherURLSetting));
    if (!weather.isEmpty()) {
        QString host = weather;
        // The appended path starts with a slash, so those at the end of the setting are cut. An
        // empty setting leaves the units address unset here.
        while (host.endsWith(QLatin1Char('/')))
            host.chop(1);
        serviceAPIMeteogramUnits_ = host + QLatin1String(kMeteogramUnitsPath);
    }
}

bool ImportServerModel::validDate(const QDateTime& now)
{
    static const QDateTime kEarliest(QDate(2010, 1, 1), QTime(1, 1, 1), Qt::UTC);
    // The comparison is strict: the limit itself, 01:01:01 UTC on 1 January 2010, does not count.
    return now > kEarliest;
}

QString ImportServerModel::baseURL() const
{
    // An address set on the object wins over the setting. The final slash lets request names be
    // appended directly; an empty address stays empty, and sendRequest later turns it down for
    // having no host.
    QString base = baseURL_.isEmpty() ? OldSettings::stringItem(QString::fromLatin1(kBaseURLSetting)) : baseURL_;
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

std::optional<QUrl> ImportServerModel::serviceKeyScaleURL() const
{
    const QUrl url(serviceKeyScaleURL_, QUrl::StrictMode);
    // An empty address and a malformed one give the same result, none.
    return serviceKeyScaleURL_.isEmpty() || !url.isValid() ? std::nullopt : std::optional<QUrl>(url);
}

std::optional<QUrl> ImportServerModel::serviceResAreaURL() const
{
    const QUrl url(serviceResAreaURL_, QUrl::StrictMode);
    return serviceResAreaURL_.isEmpty() || !url.isValid() ? std::nullopt : std::optional<QUrl>(url);
}

int ImportServerModel::mimeType(const QString& text)
{
    // The first entry that matches decides: "application/gpx+xml" gives 1. Text that matches
    // nothing gives 0, which parseXMLData rejects together with 7.
    for (const MimeEntry& entry : kMimeTypes)
        if (text.contains(QLatin1String(entry.match), Qt::CaseInsensitive))
            return entry.type;
    return 0;
}

// ---- requests ----

std::optional<ImportServerModel::Request> ImportServerModel::urlWithRequest(const QString& name,
                                                                            const RequestParts& parts, Method method)
{
    // The checks run before anything is sent, and each leaves its own status code, so the caller
    // can tell which account value to correct.
    if (email_.isEmpty() || password_.isEmpty() || deviceID_.isEmpty() || apiID_.isEmpty() || apiKey_.isEmpty()) {
        statusCode_ = kInvalidDeviceID;
        return std::nullopt;
    }
    const QString base = baseURL();
    // This address is a probe and is not sent. The e-mail goes in unescaped, because escaping
    // would hide the characters strict parsing is to reject, such as a space.
    if (!QUrl(base + QStringLiteral("check.htm?email=") + email_, QUrl::StrictMode).isValid()) {
        statusCode_ = kInvalidEmail;
        return std::nullopt;
    }
    if (!std::all_of(password_.cbegin(), password_.cend(), passwordCharacterAllowed)) {
        statusCode_ = kInvalidPassword;
        return std::nullopt;
    }

    QString text = base + name + QStringLiteral("?email=") + queryEscaped(email_) + QStringLiteral("&password=")
        + queryEscaped(password_) + QStringLiteral("&device_id=") + queryEscaped(deviceID_)
        + QStringLiteral("&app_id=") + queryEscaped(apiID_) + QStringLiteral("&api_key=") + queryEscaped(apiKey_)
        + QStringLiteral("&protocol_version=") + QLatin1String(kProtocolVersion) + QStringLiteral("&client_version=")
        + QLatin1String(kClientVersion);
    if (!parts.fileName.isEmpty())
        text += QStringLiteral("&filename=") + queryEscaped(parts.fileName) + QStringLiteral("&replace=yes");
    if (!parts.mimeType.isEmpty())
        text += QStringLiteral("&mimetype=") + queryEscaped(parts.mimeType).replace(QLatin1Char('+'), QLatin1String("%2B"));
    if (!parts.saildocRequest.isEmpty()) {
        // Escaped whole (":" as "%3A", "|" as "%7C", and a space or "&" too): a mail request
        // reads "send GFS:…", which would otherwise not form an address at all.
        text += QStringLiteral("&saildoc_request=") + queryEscaped(parts.saildocRequest) + QStringLiteral("&request_id=")
            + queryEscaped(parts.requestID);
    }
    // A comment is sent just with the share flag; without the flag it is ignored.
    if (parts.share) {
        text += QStringLiteral("&facebook=1");
        if (!parts.shareComment.isEmpty())
            text += QStringLiteral("&facebook_comment=") + queryEscaped(parts.shareComment);
    }

    // The variable values are escaped by now, so what can still fail here is the base address or
    // the request name.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        statusCode_ = kInvalidURL;
        return std::nullopt;
    }
    // The body starts empty; putData fills it in before sending.
    return Request{url, method, {}};
}

std::optional<QByteArray> ImportServerModel::sendRequest(const Request& request)
{
    const QString scheme = request.url.scheme();
    if (!request.url.isValid() || request.url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // No service address (or not one we reach): nothing is sent.
        statusCode_ = kUnableToConnect;
        return std::nullopt;
    }
    // The join further down blocks the caller until the answer or the timeout, so the event loop's
    // own thread is turned away.
    if (QCoreApplication* app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread()) {
        qCWarning(lcLibrary) << "server request refused on the main thread (it would freeze the program)";
        statusCode_ = kUnableToConnect;
        return std::nullopt;
    }

    // Lives on the caller's stack and is filled by the worker through a reference, as is the
    // request. Both stay valid because this function joins the thread before it reads the result
    // or returns.
    struct Outcome {
        bool answered = false;
        int status = 0;
        QByteArray data;
        QString error;
    } outcome;
    const int timeoutMs = transferTimeoutMs_;
    // Its own thread with its own event loop and manager: the caller's thread may have no loop,
    // and a timed-out connection is never reused.
    auto thread = ThreadRegistry::shared().start("ImportServer", [&request, &outcome, timeoutMs](std::stop_token token) {
        QNetworkAccessManager manager;
        // The proxy as every request of the program takes it (platform/NetworkProxy.h).
        NetworkProxy::applyTo(manager);
        QNetworkRequest r(request.url);
        // The answer is fetched from the network each time and not saved to a cache.
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        r.setTransferTimeout(timeoutMs);
        // Declared after the manager and so destroyed before it. The manager is the reply's parent
        // and would otherwise delete it first, leaving this pointer to delete it again.
        std::unique_ptr<QNetworkReply> reply;
        if (request.method == kGet) {
            reply.reset(manager.get(r));
        } else {
            r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
            reply.reset(manager.post(r, request.body));
        }
        QEventLoop loop;
        // Aborting a reply also emits finished, so the timeout and the size limit end the loop by
        // this same route.
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Cap: an import server's answer (a waypoint or route file) is far below 64 MiB; a
        // larger one is cut off before it fills the memory, and refused.
        constexpr qint64 kMaxAnswerBytes = qint64(64) << 20;
        bool tooLarge = false;
        QNetworkReply* raw = reply.get();
        QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, &tooLarge](qint64 received, qint64) {
            // The flag is set before the abort, so progress signals raised meanwhile do not abort
            // again, and the check after the loop knows the cause.
            if (received > kMaxAnswerBytes && !tooLarge) {
                tooLarge = true;
                raw->abort();
            }
        });
        {
            std::stop_callback onStop(token, [&loop] {
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            });
            // A reply that finished before the loop starts would never quit it, and neither would
            // a stop already requested, so both are tested first. A stop arriving between this
            // test and exec is not lost: its quit is queued and handled once the loop runs. The
            // enclosing block ends the stop callback while the loop still exists.
            if (!reply->isFinished() && !token.stop_requested())
                loop.exec();
        }
        // The loop ended without a finished reply, which means a stop was requested.
        if (!reply->isFinished()) {
            reply->abort();
            outcome.error = QStringLiteral("stopped");
            return;
        }
        // Tested before the general errors, because the abort leaves a cancellation error that
        // would hide the real reason.
        if (tooLarge) {
            outcome.error = QStringLiteral("the answer is larger than %1 bytes").arg(kMaxAnswerBytes);
            return;
        }
        // Missing when no HTTP answer came at all. An HTTP error is an answer: a 404 has error 203
        // in Qt, passes the test below and is returned with status 404 and its data.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int error = int(reply->error());
        // Connection, timeout and proxy failures (codes below 200): what arrived, if anything,
        // is no whole answer, whatever status the headers carried.
        if (!status.isValid() || (error > 0 && error < 200)) {
            outcome.error = reply->errorString();
            return;
        }
        outcome.answered = true;
        outcome.status = status.toInt();
        outcome.data = reply->readAll();
    });
    // Waits for the worker to end; after this the outcome can be read without a lock.
    thread->join();

    if (!outcome.answered) {
        // The address holds the password: only the request's name is logged, and Qt's reason
        // without the address.
        qCInfo(lcLibrary).noquote() << "server request" << request.url.fileName()
                                    << "got no answer:" << withAddressShown(outcome.error, request.url);
        statusCode_ = kNoResponse;
        return std::nullopt;
    }
    // Data is returned whatever the HTTP status, so callers that care have to look at the status
    // themselves.
    statusCode_ = outcome.status;
    return outcome.data;
}

bool ImportServerModel::parseXMLData(const QByteArray& data)
{
    // The very first byte must be "<": a leading blank or byte order mark is refused as well.
    // Returning here keeps the HTTP status in statusCode_.
    if (data.isEmpty() || data.front() != '<')
        return false;
    // From here on the HTTP status is gone. An answer without a status element leaves 0, and
    // sawStatus_ tells that apart from a status element whose code reads as 0.
    statusCode_ = 0;
    sawStatus_ = false;

    QXmlStreamReader xml(data);
    QString value;
    bool collecting = false;  // text belongs to the element last started, until any end
    // Holds an accepted file between its start and end tag; it stays empty for a type that is
    // unknown or not asked for.
    std::optional<CatalogEntry> file;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            value.clear();
            collecting = true;
            const QStringView name = xml.name();
            const QXmlStreamAttributes attributes = xml.attributes();
            const auto attr = [&attributes](const char* key) { return attributes.value(QLatin1String(key)).toString(); };
            if (name == QLatin1String("file")) {
                const int type = mimeType(attr("mimetype"));
                file.reset();
                if (type >= 1 && type <= 6 && matchMimeTypes_.contains(type)) {
                    CatalogEntry entry;
                    // All attributes are kept under their own names, and the sort and getFile look
                    // up "filename" and "date" among them.
                    for (const QXmlStreamAttribute& a : attributes)
                        entry.insert(a.qualifiedName().toString(), a.value().toString());
                    file = std::move(entry);
                }
            } else if (name == QLatin1String("status")) {
                statusCode_ = attr("status-code").toInt();
                sawStatus_ = true;
            } else if (name == QLatin1String("user")) {
                // A missing or unreadable number becomes 0, since toInt gives 0 on failure.
                blockSize_ = attr("block_size").toInt();
                storageUsed_ = attr("storage_used").toInt();
                storageAllowed_ = attr("storage_allowed").toInt();
                transferUsed_ = attr("transfer_used").toInt();
                transferAllowed_ = attr("transfer_allowed").toInt();
                accountExpiration_ = dateFromString(attr("account_expiry"));
                facebook_ = attr("facebook") == QLatin1String("1");
            } else if (name == QLatin1String("service")) {
                // A new service element drops the resources of the previous one; the resource and
                // layer elements that follow fill the list again.
                serviceRes_.clear();
                serviceName_ = attr("name");
                serviceAPI_ = attr("api");
                serviceAPIMeteogram_ = attr("api_meteogram");
                serviceUser_ = attr("usr");
                serviceKeyScaleURL_ = attr("key_scale");
                serviceResAreaURL_ = attr("res_area");
            } else if (name == QLatin1String("resource")) {
                if (attributes.hasAttribute(QLatin1String("res"))) {
                    QVariantMap resource;
                    resource.insert(QStringLiteral("name"), attr("name"));
                    resource.insert(QStringLiteral("duration"), attr("duration").toDouble());
                    resource.insert(QStringLiteral("interval"), attr("interval").toDouble());
                    resource.insert(QStringLiteral("res"), attr("res").toInt());
                    // Starts as an empty list, which the layer elements that follow extend.
                    resource.insert(QStringLiteral("layers"), QVariantList());
                    serviceRes_.append(resource);
                }
            } else if (name == QLatin1String("layer")) {
                if (!serviceRes_.isEmpty() && attributes.hasAttribute(QLatin1String("name"))) {
                    QVariantMap layer;
                    layer.insert(QStringLiteral("name"), attr("name"));
                    layer.insert(QStringLiteral("mode"), attr("mode").toInt());
                    layer.insert(QStringLiteral("meteo"), attr("meteo").toInt());
                    layer.insert(QStringLiteral("scale_id"), attr("scale_id").toInt());
                    // The variants hand out copies, so the resource and its layer list are taken
                    // out, extended and put back; changing the copy alone would have no effect.
                    QVariantMap resource = serviceRes_.last().toMap();
                    QVariantList layers = resource.value(QStringLiteral("layers")).toList();
                    layers.append(layer);
                    resource.insert(QStringLiteral("layers"), layers);
                    serviceRes_.last() = resource;
                }
            }
        } else if (token == QXmlStreamReader::Characters) {
            if (collecting)
                value += xml.text();
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = xml.name();
            if (name == QLatin1String("file")) {
                // An entry without a file name is dropped, since it could be neither sorted by
                // name nor fetched.
                if (file && file->contains(QStringLiteral("filename")))
                    catalog_.append(*file);
                file.reset();
            } else if (name == QLatin1String("fullname")) {
                accountFullName_ = value;
            } else if (name == QLatin1String("user_api_key")) {
                userAPIKey_ = value;
            }
            collecting = false;
            value.clear();
        }
    }
    if (xml.hasError()) {
        // A status the server sent before the XML broke off is kept, as it says more than a
        // general parse failure. Members filled before the error keep their new values.
        if (!sawStatus_)
            statusCode_ = kInvalidResponse;
        return false;
    }
    return true;
}

bool ImportServerModel::statusIsOneOf(std::initializer_list<int> codes) const
{
    return std::find(codes.begin(), codes.end(), statusCode_) != codes.end();
}

bool ImportServerModel::getAccount()
{
    const auto request = urlWithRequest(QStringLiteral("GetAccount_v3.xml"), {}, kPost);
    if (!request)
        return false;
    // Reset after the request could be built, so a refused request keeps the old figures, while
    // one that gets no answer leaves zeros.
    blockSize_ = storageAllowed_ = storageUsed_ = transferAllowed_ = transferUsed_ = 0;
    facebook_ = false;
    const auto data = sendRequest(*request);
    return data && parseXMLData(*data);
}

bool ImportServerModel::getCatalog(const QList<int>& acceptedTypes, int sortOrder)
{
    const auto request = urlWithRequest(QStringLiteral("GetCatalog.xml"), {}, kPost);
    if (!request)
        return false;
    // Has to be set before parsing, where it decides which files enter the catalog.
    matchMimeTypes_ = acceptedTypes;
    const auto data = sendRequest(*request);
    if (!data)
        return false;
    // The catalog is replaced by this answer, not added to.
    catalog_.clear();
    // A status element of any code counts as a refusal here. Without an answer the old catalog
    // stays; after a broken one the entries read so far remain, unsorted.
    if (!parseXMLData(*data) || sawStatus_)
        return false;
    sortCatalog(sortOrder);
    return true;
}

void ImportServerModel::sortCatalog(int sortOrder)
{
    const auto byName = [](const CatalogEntry& a, const CatalogEntry& b) {
        return S57Strings::naturalCompare(a.value(QStringLiteral("filename")).toStdString(),
                                          b.value(QStringLiteral("filename")).toStdString());
    };
    // Orders other than 1 and 2 leave the server's order, and equal entries keep theirs because
    // the sort is stable.
    if (sortOrder == 1) {
        std::stable_sort(catalog_.begin(), catalog_.end(),
                         [&](const CatalogEntry& a, const CatalogEntry& b) { return byName(a, b) < 0; });
    } else if (sortOrder == 2) {
        // Newest first; an entry without a readable date is the oldest.
        const auto date = [](const CatalogEntry& e) {
            return dateFromString(e.value(QStringLiteral("date"))).value_or(QDateTime());
        };
        std::stable_sort(catalog_.begin(), catalog_.end(), [&](const CatalogEntry& a, const CatalogEntry& b) {
            // An all-zero date reads as the year 4001 and so goes to the top of the list. Entries
            // with equal dates are ordered by name.
            const QDateTime da = date(a), db = date(b);
            if (da != db) {
                if (!da.isValid() || !db.isValid())
                    return da.isValid();
                return da > db;
            }
            return byName(a, b) < 0;
        });
    }
}

std::optional<QByteArray> ImportServerModel::getFile(const CatalogEntry& entry)
{
    RequestParts parts;
    parts.fileName = entry.value(QStringLiteral("filename"));
    const auto request = urlWithRequest(QStringLiteral("GetData"), parts, kGet);
    if (!request)
        return std::nullopt;
    auto data = sendRequest(*request);
    // Only a 2xx answer is the file: an error page must never become the user's file.
    if (!data || statusCode_ < 200 || statusCode_ > 299)
        return std::nullopt;
    // Parsing overwrites statusCode_, so the HTTP status is set aside and restored once the data
    // proves to be the file.
    const int httpStatus = statusCode_;
    // The file may itself be XML, so parsing alone proves nothing; a status element marks a server
    // message. Binary data fails at the first byte and is returned as the file. When a message is
    // recognised, statusCode_ keeps the server's code.
    if (parseXMLData(*data) && sawStatus_)
        return std::nullopt;
    statusCode_ = httpStatus;
    return data;
}

bool ImportServerModel::putData(const QString& fileName, const QString& mimeType, const QByteArray& formEncodedData,
                                bool share, const QString& shareComment)
{
    RequestParts parts;
    // The name is changed before sending: "A&B.gpx" goes out as "A_B.gpx".
    parts.fileName = stringByReplacingXMLCharacters(fileName);
    parts.mimeType = mimeType;
    parts.share = share;
    parts.shareComment = shareComment;
    auto request = urlWithRequest(QStringLiteral("PutData.xml"), parts, kPost);
    if (!request)
        return false;
    // The data is appended as it is, so the caller must have form-encoded it; putString does that
    // through urlEncode.
    request->body = QByteArrayLiteral("data=") + formEncodedData;
    const auto data = sendRequest(*request);
    // The order matters: parsing replaces the HTTP status with the one in the answer, and the
    // codes are compared with that. An answer without a status element therefore fails.
    return data && parseXMLData(*data) && statusIsOneOf({200, 201, 205});
}

bool ImportServerModel::putString(const QString& fileName, const QString& mimeType, const QString& text)
{
    // Converted to UTF-8 first, so a character outside ASCII is encoded as several bytes.
    return putData(fileName, mimeType, urlEncode(text.toUtf8()), false, QString());
}

bool ImportServerModel::removeFile(const QString& fileName)
{
    RequestParts parts;
    // Sent without the replacement putData makes, so a file uploaded as "A&B.gpx" has to be named
    // "A_B.gpx" here.
    parts.fileName = fileName;
    const auto request = urlWithRequest(QStringLiteral("DeleteData.xml"), parts, kPost);
    if (!request)
        return false;
    const auto data = sendRequest(*request);
    return data && parseXMLData(*data) && statusIsOneOf({200});
}

bool ImportServerModel::sailDocRequest(const QString& requestText, const QString& requestID)
{
    RequestParts parts;
    // The request number is added to the address along with the request text; with an empty text
    // urlWithRequest leaves out both.
    parts.saildocRequest = requestText;
    parts.requestID = requestID;
    const auto request = urlWithRequest(QStringLiteral("GetSaildoc.xml"), parts, kPost);
    if (!request)
        return false;
    const auto data = sendRequest(*request);
    return data && parseXMLData(*data) && statusIsOneOf({200});
}

// ---- helpers ----

QByteArray ImportServerModel::urlEncode(const QByteArray& data)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    // Three bytes for each input byte is the worst case, so the output does not have to grow.
    out.reserve(data.size() * 3);
    for (const char ch : data) {
        // Unsigned, because a negative char would make the shift below index in front of the
        // table. As an example, "a b&c" becomes "a+b%26c", and the byte 0xC3 becomes "%C3".
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::string_view("!'(),-._").find(char(c)) != std::string_view::npos) {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

std::optional<QByteArray> ImportServerModel::dataWithBase64EncodedString(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() * 3 / 4);
    quint32 group = 0;
    int count = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Padding and blanks are skipped wherever they stand; the number of characters left at the
        // end tells how many bytes remain.
        if (c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v')
            continue;
        const int v = base64Value(c);
        if (v < 0)
            return std::nullopt;
        // Each character adds six bits, so four of them fill 24 bits, or three bytes. The casts to
        // char below keep the lowest eight bits of each shift.
        group = (group << 6) | quint32(v);
        if (++count == 4) {
            out += char(group >> 16);
            out += char(group >> 8);
            out += char(group);
            group = 0;
            count = 0;
        }
    }
    // A single left-over character carries six bits, too few for a byte, so the text is cut short
    // or damaged.
    if (count == 1)
        return std::nullopt;
    // Two characters hold 12 bits, of which the top eight count: "TQ==" gives 1232, and shifted by
    // four that is 77, "M". Three hold 18 bits and give two bytes: "TWE=" becomes "Ma".
    if (count == 2) {
        out += char(group >> 4);
    } else if (count == 3) {
        out += char(group >> 10);
        out += char(group >> 2);
    }
    // Text without any data characters is refused as well, so a returned array has at least one
    // byte.
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

QString ImportServerModel::stringByReplacingXMLCharacters(const QString& text)
{
    QString s = text;
    // The characters are replaced, not escaped, so the original name cannot be recovered from the
    // result.
    s.replace(QLatin1Char('&'), QLatin1Char('_')).replace(QLatin1Char('<'), QLatin1Char('_')).replace(QLatin1Char('>'), QLatin1Char('_'));
    return s;
}

QString ImportServerModel::errorFromStatus(int code)
{
    static const QMap<int, const char*> kKeys{
        {400, "NSBadRequest"},       {403, "NSForbidden"},        {404, "NSNotFound"},
        {409, "NSConflict"},         {413, "NSTooLarge"},         {490, "NSDataError"},
        {491, "NSBandWidthExceeded"}, {492, "NSAccountExpired"},  {500, "NSServerError"},
        {808, "NSFacebookUnavailable"}, {993, "NSInvalidEmail"},  {994, "NSInvalidPassword"},
        {995, "NSInvalidURL"},       {996, "NSInvalidResponse"},  {997, "NSUnableToConnect"},
        {998, "NSInvalidDeviceID"},  {999, "NSNoResponse"}};
    const auto it = kKeys.constFind(code);
    if (it != kKeys.cend())
        return Bundle::localizedString(QString::fromLatin1(it.value()));
    // Codes outside the table, 200 among them, get the general text with the number behind it, so
    // this is meant for use after a failure.
    return QStringLiteral("%1: %2").arg(Bundle::localizedString(QStringLiteral("NSUnknown"))).arg(code);
}

QDateTime ImportServerModel::distantFuture()
{
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), Qt::UTC);
}

std::optional<QDateTime> ImportServerModel::dateFromString(const QString& text)
{
    // Ten characters are the least that hold a date such as "2024-05-06".
    if (text.size() < 10)
        return std::nullopt;
    // Must come before the digits are read: month 0 and day 0 make no valid date, so this text
    // would otherwise give none.
    if (text == QLatin1String("0000-00-00T00:00:00Z"))
        return distantFuture();
    // The characters between the numbers are not checked, so "2024/05/06" reads the same as
    // "2024-05-06".
    const auto year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    if (!year || !month || !day)
        return std::nullopt;
    int hour = 0, minute = 0, second = 0;
    // A time is read from 19 characters up. Shorter text, such as "2024-05-06T12:30", keeps its
    // date and gets midnight.
    if (text.size() > 18) {
        const auto h = digitsAt(text, 11, 2), m = digitsAt(text, 14, 2), s = digitsAt(text, 17, 2);
        if (!h || !m || !s)
            return std::nullopt;
        hour = *h;
        minute = *m;
        second = *s;
    }
    const QDate date(*year, *month, *day);
    const QTime time(hour, minute, second);
    // Digits alone are not enough: "2024-02-30" gets this far and is refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QDateTime result(date, time, Qt::LocalTime);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

QString ImportServerModel::datedFilename(const QString& fileName)
{
    const int slash = fileName.lastIndexOf(QLatin1Char('/'));
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the first character of the last path part: "a.b/c" and ".hidden"
    // have no extension, "tracks/day.gpx" has one.
    const bool hasExtension = dot > slash + 1;
    const QString stem = hasExtension ? fileName.left(dot) : fileName;
    const QString extension = hasExtension ? fileName.mid(dot + 1) : QString();
    QString today = QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat);
    // A short date can contain slashes, which would act as folder separators: "5/6/24" becomes
    // "5-6-24", and "day.gpx" becomes "day_5-6-24.gpx".
    today.replace(QLatin1Char('/'), QLatin1Char('-'));
    return QStringLiteral("%1_%2.%3").arg(stem, today, extension);
}

} // namespace marlix
