/*
 * Builds the backend configuration from the settings and the secret store, and judges whether it
 * is complete enough to send requests. The settings are filled in first and the keys added on top,
 * so a caller that needs no keys can stop before the secret store is read.
 */
#include "account/BackendConfig.h"

#include "account/SecretStore.h"
#include "core/OldSettings.h"
#include "platform/Log.h"

namespace marlix {

bool BackendConfig::configured() const { return namesService() && !clientApiKey.isEmpty() && !restApiKey.isEmpty(); }

bool BackendConfig::namesService() const
{
    // The keys travel in the path: never over plain HTTP.
    return restBase.startsWith(QLatin1String("https://")) && restBase.endsWith(QLatin1Char('/')) && !applicationId.isEmpty();
}

QStringList BackendConfig::secrets() const { return {clientApiKey, restApiKey}; }

BackendConfig BackendConfig::fromSettingsWithoutKeys()
{
    BackendConfig config;
    config.restBase = OldSettings::stringItem(QString::fromLatin1(kRestBaseSetting));
    if (!config.restBase.isEmpty() && !config.restBase.endsWith(QLatin1Char('/')))
        config.restBase += QLatin1Char('/');
    config.applicationId = OldSettings::stringItem(QString::fromLatin1(kApplicationIdSetting));
    config.siteURL = OldSettings::stringItem(QString::fromLatin1(kSiteSetting));
    return config;
}

BackendConfig BackendConfig::fromSettings(SecretStore& secrets)
{
    BackendConfig config = fromSettingsWithoutKeys();
    QString why;
    // A key that yields no value becomes an empty string, which makes configured() false.
    config.clientApiKey = secrets.read(QString::fromLatin1(SecretStore::kClientApiKey), &why).value_or(QString());
    if (!why.isEmpty())
        qCWarning(lcAccount) << "the secret store could not be read:" << why;
    config.restApiKey = secrets.read(QString::fromLatin1(SecretStore::kRestApiKey)).value_or(QString());
    return config;
}

} // namespace marlix
