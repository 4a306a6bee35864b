// A document row as the object store reads it back from its SQLite file: arbitrary bytes as
// the row's JSON text, the class its "type" names (settings, chart catalogs, cells, anchors),
// and the document unpacked into a new object of it. Checks: no crash or runaway nesting; the
// object packs to a document the store can write, and that document, read back, gives the same
// document again (what was stored once survives every later load and save).

#include "FuzzCheck.h"

#include "store/persist/Domain.h"
#include "store/persist/DomainClass.h"
#include "store/ui/JSON.h"

#include <QJsonObject>
#include <QString>

#include <cstdint>

using marlix::fuzz::check;

namespace {

const QStringList& prefixes()
{
    static const QStringList list {QStringLiteral("Marlix")};
    return list;
}

std::shared_ptr<marlix::Domain> unpacked(const marlix::DomainClass& cls, const QJsonObject& document)
{
    auto object = cls.make();
    if (object) {
        object->initWithDictionary(document, nullptr);
        object->unpack(document);
    }
    return object;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The program's class prefix, as the chart engine installs it (no basket: nothing is saved).
    marlix::Loom::install(nullptr, prefixes());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonObject row = marlix::json::jsonObject(text);
    const QJsonValue type = row.value(QLatin1String("type"));
    if (!type.isString())
        return 0;
    const marlix::DomainClass* cls = marlix::Loom::classForType(type.toString(), prefixes());
    if (!cls)
        return 0;
    const auto object = unpacked(*cls, row);
    if (!object)
        return 0;

    const QJsonObject packed = object->pack();
    const QByteArray written = marlix::json::compactText(packed);
    check(!written.isEmpty());
    const QJsonObject read = marlix::json::jsonObject(QString::fromUtf8(written));
    check(read == packed);
    const auto again = unpacked(*cls, read);
    check(again && again->pack() == packed);
    return 0;
}
