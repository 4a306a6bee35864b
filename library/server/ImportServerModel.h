#pragma once
// The client of the outside file-hosting and weather-data service: a user's routes, tracks,
// pictures and GRIB files stored under an account, the account's figures, a weather-service
// description and GRIB-by-mail requests. Nothing in the program calls it yet.
//
// Requests are authenticated by the account's e-mail and password and the caller's device and
// application identifiers in the query of every address, and are answered with XML. They block
// their caller until the answer arrives or the transfer timeout (45 s) passes, so they refuse to
// run on the main thread. Every request answers false or none on failure and leaves the reason
// in `statusCode()` (an HTTP status, the answer's own status, or a local code 993 to 999), which
// `errorFromStatus` turns into a message.
//
// The service's base address is the setting "ImportServerURL" (empty: nothing is sent, 997). A
// request address holds the password: it is never logged.
//
// Threads: one thread at a time uses an instance (the shared one included); it holds no locks.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <optional>

namespace marlix {

class ImportServerModel {
public:
    // One catalog entry: the attributes of a "file" element of the answer.
    using CatalogEntry = QMap<QString, QString>;

    enum Method { kPost = 1, kGet = 2 };
    // A request as `urlWithRequest` builds it; `body` is sent with a POST.
    struct Request {
        QUrl url;
        Method method = kPost;
        QByteArray body;
    };
    // The optional parts of a request address, in the order they are written.
    struct RequestParts {
        QString fileName;         // "&filename=…&replace=yes"
        QString mimeType;         // "&mimetype=…"
        QString saildocRequest;   // "&saildoc_request=…&request_id=…"
        QString requestID;
        bool share = false;       // "&facebook=1"
        QString shareComment;     // "&facebook_comment=…" (only with share)
    };

    // Local status codes.
    static constexpr int kInvalidEmail = 993;
    static constexpr int kInvalidPassword = 994;
    static constexpr int kInvalidURL = 995;
    static constexpr int kInvalidResponse = 996;
    static constexpr int kUnableToConnect = 997;
    static constexpr int kInvalidDeviceID = 998;
    static constexpr int kNoResponse = 999;

    static constexpr const char* kBaseURLSetting = "ImportServerURL";
    static constexpr const char* kWeatherURLSetting = "ImportServerWeatherURL";
    static constexpr int kTransferTimeoutMs = 45000;

    // The shared instance, made on first use.
    static ImportServerModel& importServer();

    ImportServerModel();

    // ---- credentials ----
    void setEmail(const QString& email) { email_ = email.trimmed(); }
    void setPassword(const QString& password) { password_ = password.trimmed(); }
    void setDeviceID(const QString& id) { deviceID_ = id; }
    void setAPIID(const QString& id) { apiID_ = id; }
    void setAPIKey(const QString& key) { apiKey_ = key; }
    QString deviceID() const { return deviceID_; }
    // E-mail and password are both set.
    bool validAccount() const { return !email_.isEmpty() && !password_.isEmpty(); }
    // The clock is later than 2010-01-01 01:01:01 UTC (a clock that was never set is not).
    static bool validDate(const QDateTime& now = QDateTime::currentDateTimeUtc());

    // Tests point the client at their own server and shorten the timeout; empty base: the
    // setting.
    void setBaseURL(const QString& base) { baseURL_ = base; }
    void setTransferTimeoutMs(int ms) { transferTimeoutMs_ = ms; }

    // ---- requests (never on the main thread) ----
    // "GetAccount_v3.xml": clears the account figures first; true when the answer parses.
    bool getAccount();
    // "GetCatalog.xml": the catalog becomes the answer's files of the accepted types (1 to 6);
    // true when the answer parses and carries no status. Sort order 1: by file name (natural
    // order); 2: newest date first, then by file name; others: the answer's order.
    bool getCatalog(const QList<int>& acceptedTypes, int sortOrder);
    const QList<CatalogEntry>& catalog() const { return catalog_; }
    void clearCatalog() { catalog_.clear(); }
    // "GetData" (a GET) for the entry's "filename": the file's content, or none when the answer
    // is not a 2xx answer or is an XML status.
    std::optional<QByteArray> getFile(const CatalogEntry& entry);
    // "PutData.xml" with the body "data=" + `formEncodedData`; true for a status of 200, 201 or
    // 205. The file name has "&", "<" and ">" replaced by "_".
    bool putData(const QString& fileName, const QString& mimeType, const QByteArray& formEncodedData, bool share,
                 const QString& shareComment);
    // putData of the text's UTF-8 bytes, form-encoded, without sharing.
    bool putString(const QString& fileName, const QString& mimeType, const QString& text);
    // "DeleteData.xml"; true for a status of 200.
    bool removeFile(const QString& fileName);
    // "GetSaildoc.xml"; true for a status of 200.
    bool sailDocRequest(const QString& request, const QString& requestID);

    // ---- the last answers ----
    QString userAPIKey() const { return userAPIKey_; }
    std::optional<QDateTime> accountExpiration() const { return accountExpiration_; }
    QString accountFullName() const { return accountFullName_; }
    bool facebook() const { return facebook_; }
    int statusCode() const { return statusCode_; }
    // Each figure times the block size.
    qint64 accountStorageUsed() const { return qint64(storageUsed_) * blockSize_; }
    qint64 accountStorageAllowed() const { return qint64(storageAllowed_) * blockSize_; }
    qint64 accountTransferUsed() const { return qint64(transferUsed_) * blockSize_; }
    qint64 accountTransferAllowed() const { return qint64(transferAllowed_) * blockSize_; }
    QString serviceName() const { return serviceName_; }
    QString serviceAPI() const { return serviceAPI_; }
    QString serviceAPIMeteogram() const { return serviceAPIMeteogram_; }
    QString serviceAPIMeteogramUnits() const { return serviceAPIMeteogramUnits_; }
    QString serviceUser() const { return serviceUser_; }
    // {"name", "duration", "interval", "res", "layers": [{"name", "mode", "meteo", "scale_id"}]}
    const QVariantList& serviceRes() const { return serviceRes_; }
    // None when absent or not an address.
    std::optional<QUrl> serviceKeyScaleURL() const;
    std::optional<QUrl> serviceResAreaURL() const;

    // ---- building blocks ----
    // The type number of the first table entry whose text the MIME type contains (case
    // ignored); 0 when none.
    static int mimeType(const QString& text);
    // The request for `name`; none (with the status set) when the credentials are missing or
    // unusable or the address does not form.
    std::optional<Request> urlWithRequest(const QString& name, const RequestParts& parts, Method method);
    // Sends and waits; the answer's body, or none with the status set.
    std::optional<QByteArray> sendRequest(const Request& request);
    // Reads an answer into the model; false (status 996 unless the answer set one) when it is
    // not XML or does not parse.
    bool parseXMLData(const QByteArray& data);

    // ---- helpers ----
    // Form encoding: letters, digits and ! ' ( ) , - . _ stay, a space is "+", every other byte
    // "%XX" (upper case).
    static QByteArray urlEncode(const QByteArray& data);
    // Standard Base64 with white space and "=" skipped wherever they stand; none for any other
    // foreign character, a last group of one character, or an empty result.
    static std::optional<QByteArray> dataWithBase64EncodedString(const QString& text);
    // "&", "<" and ">" each written as "_".
    static QString stringByReplacingXMLCharacters(const QString& text);
    static QString errorFromStatus(int code);
    // "yyyy-MM-dd" with an optional "Thh:mm:ss" read by character position in local time (a
    // trailing "Z" is not honoured); "0000-00-00T00:00:00Z" is the far future.
    static std::optional<QDateTime> dateFromString(const QString& text);
    // "name_<today in the short date format, '/' as '-'>.ext"
    static QString datedFilename(const QString& fileName);
    // The date that stands for "never" (4001-01-01 UTC).
    static QDateTime distantFuture();

private:
    QString baseURL() const;
    bool statusIsOneOf(std::initializer_list<int> codes) const;
    void sortCatalog(int sortOrder);

    QString email_, password_, deviceID_, apiID_, apiKey_;
    QString baseURL_;
    int transferTimeoutMs_ = kTransferTimeoutMs;

    QList<CatalogEntry> catalog_;
    QList<int> matchMimeTypes_;
    int statusCode_ = 0;
    bool sawStatus_ = false;

    std::optional<QDateTime> accountExpiration_;
    QString accountFullName_, userAPIKey_;
    int blockSize_ = 0, storageAllowed_ = 0, storageUsed_ = 0, transferAllowed_ = 0, transferUsed_ = 0;
    bool facebook_ = false;

    QString serviceName_, serviceAPI_, serviceAPIMeteogram_, serviceAPIMeteogramUnits_, serviceUser_;
    QString serviceKeyScaleURL_, serviceResAreaURL_;
    QVariantList serviceRes_;
};

} // namespace marlix
