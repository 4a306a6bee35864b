#pragma once
// Where the chart service's backend is and what opens it: one object handed to the
// `BackendClient` (tests make their own).
//
// The REST base, the application id and the chart service's web site are settings
// ("chartServiceRestBase", "chartServiceApplicationId", "chartServiceSiteURL"); the client
// API key and the REST API key come from the secret store only. An empty value means "not
// configured": nothing is sent and every backend operation fails at once.

#include <QDateTime>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace marlix {

class SecretStore;

struct BackendConfig {
    static constexpr const char* kRestBaseSetting = "chartServiceRestBase";
    static constexpr const char* kApplicationIdSetting = "chartServiceApplicationId";
    static constexpr const char* kSiteSetting = "chartServiceSiteURL";

    // An https address ending with "/"; the data service is below
    // "<restBase><applicationId>/<clientApiKey>/data/", the sync service below
    // "<restBase><applicationId>/<restApiKey>/services/".
    QString restBase;
    QString applicationId;
    QString clientApiKey;
    QString restApiKey;
    // The chart service's web site (reachability test, store pages).
    QString siteURL;
    // A request that receives nothing for this long fails.
    int transferTimeoutMs = 60000;
    // Authorities trusted besides the system's (tests: the stand-in's certificate). Peer
    // verification always stays on.
    QList<QSslCertificate> extraCaCertificates;
    // Now, for the daily deep sync (tests move it).
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    // Whether every value a request needs is there and the base is an https address ending
    // with "/".
    bool configured() const;
    // The same without the keys: the settings name a service.
    bool namesService() const;
    // The values that are never printed.
    QStringList secrets() const;
    // The settings and the keys of `secrets`, read once.
    static BackendConfig fromSettings(SecretStore& secrets);
    // The settings alone (no key is read).
    static BackendConfig fromSettingsWithoutKeys();
};

} // namespace marlix
