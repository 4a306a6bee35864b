// Feeds arbitrary bytes to the handling of the chart service backend's replies: the account
// sync's answer, fault bodies, and rows of purchases and NOAA districts turned into field
// values (no store, no network). Checks the promises the account relies on: no crash; a sync
// answer is either a truth value or a failure that begins "Sync Error"; a fault with a status
// says "HTTP <status>"; a where-clause literal has no lone quote; a redacted address holds no
// secret.

#include "FuzzCheck.h"

#include "account/BackendReply.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cstdint>
#include <cstdio>

using marlix::fuzz::check;

namespace {

void fields(const QJsonObject& row)
{
    if (const auto p = marlix::BackendReply::purchaseFields(row)) {
        check(p->subStatus >= 0 && p->subStatus <= 2);
        check(!p->s3URL || (!p->s3URL->isEmpty() && *p->s3URL != QLatin1String("<null>")));
    }
    (void)marlix::BackendReply::noaaFields(row);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The JSON helpers print a line for text that is not JSON; keep the fuzzer's output readable.
    std::freopen("/dev/null", "w", stdout);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const int mode = data[0] % 4;
    const int status = (data[1] << 8 | data[2]) % 600;
    const QByteArray body(reinterpret_cast<const char*>(data + 3), qsizetype(size - 3));
    switch (mode) {
    case 0: {
        const marlix::SyncOutcome outcome = marlix::BackendReply::syncOutcome(body.isEmpty() ? std::nullopt : std::optional(body), {});
        check(outcome.stale.has_value() != outcome.failure.startsWith(QLatin1String("Sync Error")));
        break;
    }
    case 1: {
        const marlix::BackendFault fault = marlix::BackendReply::httpFault(status, body, QStringLiteral("Reason"));
        check(status == 0 || fault.description().startsWith(QStringLiteral("HTTP %1").arg(status)));
        break;
    }
    case 2: {
        marlix::BackendFault fault;
        if (const auto rows = marlix::BackendReply::rows(body, &fault)) {
            for (const QJsonObject& row : *rows)
                fields(row);
        } else {
            check(!fault.description().isEmpty());
        }
        if (const auto object = marlix::BackendReply::object(body, &fault))
            fields(*object);
        break;
    }
    default: {
        const QString text = QString::fromUtf8(body);
        const QString literal = marlix::BackendReply::quoted(text);
        check(literal.size() >= 2 && literal.startsWith(QLatin1Char('\'')) && literal.endsWith(QLatin1Char('\'')));
        check(!literal.mid(1, literal.size() - 2).replace(QLatin1String("''"), QString()).contains(QLatin1Char('\'')));
        const QString secret = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
        const QString shown = marlix::BackendReply::redact(QUrl(text + QLatin1Char('/') + secret + QLatin1String("/data")), {secret});
        check(!shown.contains(secret));
        break;
    }
    }
    return 0;
}
