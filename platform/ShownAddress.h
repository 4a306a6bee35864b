#pragma once
// An address as the program may write it down: in the log, in a message, in a column or a tool
// tip, in a file. A chart source's address may carry a user and password ("https://user:pw@host/
// catalog.xml"), a package's a presigned query ("...zip?X-Amz-Signature=..."), a backend's a key in
// its query; none of that may reach anything the program writes or shows. Every address the
// program logs or shows goes through here.

#include <QString>
#include <QUrl>

namespace marlix {

// `url` without its user information, query and fragment ("https://host:8443/path/file.zip").
// An address that Qt cannot read (a bad port, a space in the host) becomes the fixed text
// kUnreadableAddress: Qt keeps no text of it that could be shown without what it holds.
QString shownAddress(const QUrl& url);
// An address as typed or as it came in a catalog: read as a URL when it is one with a host, else
// cut as text (everything from the first '?' or '#', and what stands before the last '@' of
// its part before the path), so a mistyped address with a password shows without it too.
QString shownAddress(const QString& typed);
// The same address with the parts that may hold a secret removed, for callers that go on
// working on it (the backend hides its keys in the path too).
QUrl withoutSecrets(const QUrl& url);

// `text`, a reason written by another (Qt, a server, libcurl), with every form of `url` in it
// written as `shown` (shownAddress(url) when empty), and the address's password and query where
// they stand elsewhere in it as "…": a message that quotes the address does not carry them.
QString withAddressShown(QString text, const QUrl& url, const QString& shown = QString());

inline constexpr const char* kUnreadableAddress = "(an address that cannot be read)";

} // namespace marlix
