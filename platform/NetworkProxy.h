#pragma once
// Which proxy a request of the program goes through: one rule for the downloads (HttpDownload,
// on libcurl) and for the requests made through Qt's manager (the chart account's backend, the
// import server).
//
// The proxy the program itself was given (QNetworkProxy::setApplicationProxy with an HTTP or
// SOCKS5 proxy) when it was given one; else the environment's, as libcurl and every curl-based
// tool read it. The downloads leave that choice to libcurl itself; Qt's requests get it from
// `environmentProxy`, which reads the environment as libcurl 7.88 does:
//   - "<scheme>_proxy" of the address's scheme ("http_proxy", "https_proxy"), then the same in
//     upper case, except "HTTP_PROXY", which is never read (a CGI program's environment holds
//     the request's "Proxy:" header under that name); then "all_proxy", then "ALL_PROXY";
//   - first "no_proxy", else "NO_PROXY": "*" alone sends everything direct; otherwise a list
//     (commas or blanks) of host names, each matching itself and every name below it
//     (".example.org" and "example.org" alike, case aside, a trailing dot aside), and of IPv4
//     addresses with an optional "/bits" matching the addresses in that range. A name with a
//     port never matches: curl takes no ports there. An IPv6 address matches only as written.
//   - an empty variable counts as none. A proxy address without a scheme is an HTTP proxy; its
//     port is 1080 when it names none (curl's default).
// Nothing of Qt's own reading of the environment (its system configuration, which takes
// "http_proxy" for https too, reads "HTTP_PROXY" and ignores "https_proxy") is used.

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

namespace marlix {

struct EnvironmentProxy {
    // The proxy libcurl would take for the address; NoProxy when it goes direct.
    QNetworkProxy proxy{QNetworkProxy::NoProxy};
    // The variable it came from ("https_proxy"), empty when direct.
    QString variable;
    // Set when the variable names a proxy Qt's requests cannot go through (an HTTPS or SOCKS4
    // proxy, a scheme curl does not know, an address that does not read): such a request fails
    // rather than going around the proxy. Says why, the proxy's address shown without its user.
    QString unusable;
};

class NetworkProxy {
public:
    // The proxy the program was given (an HTTP or SOCKS5 proxy set with
    // QNetworkProxy::setApplicationProxy); none while Qt's own configuration is in use, and none
    // for an application proxy of NoProxy or DefaultProxy (the environment's then).
    static std::optional<QNetworkProxy> programProxy();

    // The proxy the environment names for `url`, as libcurl reads it (above).
    static EnvironmentProxy environmentProxy(const QUrl& url);

    // Whether `no_proxy` (curl's syntax, above) sends `host` direct. `host` as QUrl::host() has
    // it (an IPv6 address without brackets).
    static bool bypassed(const QString& host, const QString& noProxy);

    // Gives `manager` the program's rule: the program's proxy, else the environment's as libcurl
    // reads it, asked at every request. A request whose proxy cannot be used fails with Qt's
    // ProxyNotFoundError (the reason is logged once for each proxy address).
    static void applyTo(QNetworkAccessManager& manager);
};

} // namespace marlix
