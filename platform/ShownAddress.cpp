/*
 * Cuts addresses down to scheme, host, port and path, and replaces those quoted in other text. Qt
 * formats whatever has a host. The QUrl overload passes a valid hostless URL on as text, and that
 * overload never calls back.
 */
#include "platform/ShownAddress.h"

namespace marlix {

namespace {

constexpr QUrl::FormattingOptions kSecretParts = QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment;

bool hasHost(const QUrl& url) { return url.isValid() && !url.host().isEmpty(); }

} // namespace

QUrl withoutSecrets(const QUrl& url) { return url.adjusted(kSecretParts); }

QString shownAddress(const QUrl& url)
{
    if (!url.isValid())
        return QString::fromLatin1(kUnreadableAddress);
    if (hasHost(url))
        return url.toString(kSecretParts);
    // No host ("user:pw@host/x" reads as the scheme "user"): cut as text.
    return shownAddress(url.toString());
}

QString shownAddress(const QString& typed)
{
    if (const QUrl url(typed); hasHost(url))
        return url.toString(kSecretParts);
    QString text = typed;
    // Cut first, so a '/', '@' or "://" inside a query cannot mislead the searches below.
    for (const QChar end : {QLatin1Char('?'), QLatin1Char('#')})
        if (const qsizetype at = text.indexOf(end); at >= 0)
            text.truncate(at);
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    const qsizetype start = schemeEnd >= 0 ? schemeEnd + 3 : 0;
    qsizetype pathStart = text.indexOf(QLatin1Char('/'), start);
    if (pathStart < 0)
        pathStart = text.size();
    // For "/a@b" pathStart - 1 would be -1, which Qt takes as the last character, finding the
    // path's '@'.
    if (pathStart > start) {
        // "user:pw@host/x": start 0, pathStart 12, at 7; eight characters go, leaving "host/x".
        const qsizetype at = text.lastIndexOf(QLatin1Char('@'), pathStart - 1);
        if (at >= start)
            text.remove(start, at + 1 - start);
    }
    return text;
}

QString withAddressShown(QString text, const QUrl& url, const QString& shown)
{
    const QString replacement = shown.isEmpty() ? shownAddress(url) : shown;
    for (const QString& form : {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()})
        if (!form.isEmpty() && form != replacement)
            text.replace(form, replacement);
    // Runs after the whole forms, which would no longer match with a piece replaced. An empty
    // search string would match around every character.
    for (const QString& secret : {url.password(QUrl::FullyDecoded), url.password(QUrl::FullyEncoded),
                                  url.query(QUrl::FullyDecoded), url.query(QUrl::FullyEncoded)})
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("\u2026"));
    return text;
}

} // namespace marlix
