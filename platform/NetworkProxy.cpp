/*
 * Picks the proxy for the requests of a network manager: one the program itself was given comes
 * first, otherwise the environment's variables are read much as curl reads them. applyTo puts a
 * factory on the manager; at each query it asks programProxy, then environmentProxy, which first
 * lets bypassed rule out hosts listed in no_proxy and then turns the first variable that is set
 * into a proxy. A value that is set but unusable comes back as a text in `unusable`, which is
 * logged once while the request is made to fail. The choice is worked out afresh for each query;
 * the texts already logged are remembered until the process ends.
 */
#include "platform/NetworkProxy.h"

#include "platform/Log.h"
#include "platform/ShownAddress.h"

#include <QNetworkAccessManager>

#include <arpa/inet.h>

#include <cstdint>
#include <mutex>
#include <set>

namespace marlix {

namespace {

// curl_getenv: an empty variable is none.
QString variable(const QByteArray& name)
{
    return qEnvironmentVariableIsEmpty(name.constData()) ? QString() : qEnvironmentVariable(name.constData());
}

bool blank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

std::optional<std::uint32_t> ipv4(const QString& text)
{
    in_addr address{};
    // inet_pton stops at the first NUL, so text with one inside could pass on its front part
    // alone; the second test refuses it.
    if (::inet_pton(AF_INET, text.toLatin1().constData(), &address) != 1 || text.contains(QChar(0)))
        return std::nullopt;
    // Host byte order, so that cidr4's mask covers the leading parts of the address on any
    // machine.
    return ntohl(address.s_addr);
}

// atoi's reading of the bits after a '/' ("24", "24x" as 24, "x" as 0), as an unsigned count.
unsigned int bitsOf(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (blank(text[i]) || text[i] == QLatin1Char('\n') || text[i] == QLatin1Char('\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    // Digits stop being taken once the value reaches 2^40, which keeps the multiplication far from
    // overflowing a long long.
    long long value = 0;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128 && value < (1LL << 40); ++i)
        value = value * 10 + (text[i].unicode() - '0');
    // A negative count wraps to a huge one: "-1" gives 4294967295, which cidr4 refuses as over 32.
    return static_cast<unsigned int>(negative ? -value : value);
}

bool cidr4(std::uint32_t address, const QString& network, unsigned int bits)
{
    const auto check = ipv4(network);
    if (bits > 32 || !check)
        return false;
    if (bits && bits != 32) {
        const std::uint32_t mask = 0xffffffffu << (32 - bits);
        return ((address ^ *check) & mask) == 0;
    }
    return address == *check;
}

// A proxy Qt's manager skips: no capability, so the request fails ("No suitable proxy found")
// instead of going around the proxy the environment names. An empty answer would send it direct.
QNetworkProxy unusableProxy()
{
    QNetworkProxy proxy(QNetworkProxy::HttpProxy);
    proxy.setCapabilities({});
    return proxy;
}

void sayOnce(const QString& why)
{
    // The set is shared by the factories of all managers, which may live on different threads,
    // hence the lock.
    static std::mutex mutex;
    static std::set<QString> said;
    const std::lock_guard lock(mutex);
    if (said.insert(why).second)
        qCWarning(lcPlatform).noquote() << why;
}

class ProgramProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        if (const auto proxy = NetworkProxy::programProxy())
            return {*proxy};
        const EnvironmentProxy choice = NetworkProxy::environmentProxy(query.url());
        if (!choice.unusable.isEmpty()) {
            sayOnce(choice.unusable);
            return {unusableProxy()};
        }
        return {choice.proxy};
    }
};

} // namespace

std::optional<QNetworkProxy> NetworkProxy::programProxy()
{
    // Qt's own configuration is its reading of the environment, not a proxy the program was given.
    if (QNetworkProxyFactory::usesSystemConfiguration())
        return std::nullopt;
    const QNetworkProxy proxy = QNetworkProxy::applicationProxy();
    switch (proxy.type()) {
    case QNetworkProxy::HttpProxy:
    case QNetworkProxy::HttpCachingProxy:
    case QNetworkProxy::Socks5Proxy:
        return proxy;
    // Any other type, NoProxy included, counts as no proxy given, so the environment still
    // decides.
    default:
        return std::nullopt;
    }
}

bool NetworkProxy::bypassed(const QString& hostName, const QString& noProxy)
{
    if (hostName.isEmpty() || noProxy.isEmpty())
        return false;
    // Only a list that is exactly "*" covers every host; within a longer list "*" is compared like
    // any other entry.
    if (noProxy == QLatin1String("*"))
        return true;
    const auto address = ipv4(hostName);
    QString host = hostName;
    if (!address && host.endsWith(QLatin1Char('.')))
        host.chop(1);  // a trailing dot of the name aside
    qsizetype p = 0;
    const qsizetype end = noProxy.size();
    // Blanks separate entries as commas do: "a.org b.org,,c.org" holds three. Each pass moves past
    // at least one character, so the loop ends.
    while (p < end) {
        while (p < end && blank(noProxy[p]))
            ++p;
        const qsizetype tokenStart = p;
        while (p < end && !blank(noProxy[p]) && noProxy[p] != QLatin1Char(','))
            ++p;
        QString token = noProxy.mid(tokenStart, p - tokenStart);
        if (!token.isEmpty()) {
            bool match = false;
            if (!address) {
                if (token.endsWith(QLatin1Char('.')))
                    token.chop(1);
                if (token.startsWith(QLatin1Char('.')))
                    token.remove(0, 1);
                // example.org matches "example.org" and "www.example.org", not "nonexample.org".
                if (token.size() == host.size())
                    match = token.compare(host, Qt::CaseInsensitive) == 0;
                else if (token.size() < host.size())
                    match = host[host.size() - token.size() - 1] == QLatin1Char('.')
                            && host.right(token.size()).compare(token, Qt::CaseInsensitive) == 0;
            } else if (token.size() < 128) {
                const qsizetype slash = token.indexOf(QLatin1Char('/'));
                const unsigned int bits = slash >= 0 ? bitsOf(token.mid(slash + 1)) : 0;
                match = cidr4(*address, slash >= 0 ? token.left(slash) : token, bits);
            }
            if (match)
                return true;
        }
        while (p < end && blank(noProxy[p]))
            ++p;
        while (p < end && noProxy[p] == QLatin1Char(','))
            ++p;
    }
    return false;
}

EnvironmentProxy NetworkProxy::environmentProxy(const QUrl& url)
{
    EnvironmentProxy choice;
    const QString host = url.host();
    if (host.isEmpty())
        return choice;
    QString noProxy = variable("no_proxy");
    if (noProxy.isEmpty())
        noProxy = variable("NO_PROXY");
    if (bypassed(host, noProxy))
        return choice;
    QByteArray name = url.scheme().toLower().toLatin1() + "_proxy";
    QString value = variable(name);
    // HTTP_PROXY in capitals is left out, as curl does: a web server running a CGI program sets
    // that variable from the request's Proxy header.
    if (value.isEmpty() && name != "http_proxy") {
        name = name.toUpper();
        value = variable(name);
    }
    // `name` changes only while no value is found, so it ends as the variable the value came from,
    // which the messages then name.
    for (const char* all : {"all_proxy", "ALL_PROXY"}) {
        if (!value.isEmpty())
            break;
        name = all;
        value = variable(name);
    }
    if (value.isEmpty())
        return choice;
    choice.variable = QString::fromLatin1(name);

    const qsizetype schemeEnd = value.indexOf(QLatin1String("://"));
    QString scheme = schemeEnd >= 0 ? value.left(schemeEnd).toLower() : QStringLiteral("http");
    const QUrl address(schemeEnd >= 0 ? value : QStringLiteral("http://") + value, QUrl::StrictMode);
    const QString shown = shownAddress(value);
    if (!address.isValid() || address.host().isEmpty()) {
        choice.unusable = QStringLiteral("the proxy %1 names (%2) cannot be read; requests that would go through it fail")
                              .arg(choice.variable, shown);
        return choice;
    }
    if (schemeEnd < 0) {
        // curl guesses a scheme from the host's first label, and takes only http for a proxy.
        for (const char* guessed : {"ftp.", "dict.", "ldap.", "imap.", "smtp.", "pop3."})
            if (address.host().startsWith(QLatin1String(guessed), Qt::CaseInsensitive))
                scheme = QString::fromLatin1(guessed).chopped(1);
    }
    // DefaultProxy stands for "no usable scheme found" until the test below.
    QNetworkProxy::ProxyType type = QNetworkProxy::DefaultProxy;
    if (scheme == QLatin1String("http"))
        type = QNetworkProxy::HttpProxy;
    else if (scheme == QLatin1String("socks5") || scheme == QLatin1String("socks5h"))
        type = QNetworkProxy::Socks5Proxy;
    if (type == QNetworkProxy::DefaultProxy) {
        const bool known = scheme == QLatin1String("https") || scheme == QLatin1String("socks4")
                           || scheme == QLatin1String("socks4a") || scheme == QLatin1String("socks");
        choice.unusable = known ? QStringLiteral("the proxy %1 names (%2) is of a kind Qt's requests cannot use; requests that "
                                                 "would go through it fail")
                                      .arg(choice.variable, shown)
                                : QStringLiteral("the proxy %1 names (%2) has a scheme curl does not know either; requests "
                                                 "that would go through it fail")
                                      .arg(choice.variable, shown);
        return choice;
    }
    // Without a port 1080 is used, curl's default for proxies, even for http. User and password
    // are decoded, so "%40" in the variable is sent as "@".
    choice.proxy = QNetworkProxy(type, address.host(), quint16(address.port(1080)), address.userName(QUrl::FullyDecoded),
                                 address.password(QUrl::FullyDecoded));
    return choice;
}

// The manager takes ownership of the factory, so each manager needs one of its own.
void NetworkProxy::applyTo(QNetworkAccessManager& manager) { manager.setProxyFactory(new ProgramProxyFactory); }

} // namespace marlix
