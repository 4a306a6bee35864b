// Feeds arbitrary bytes to the property-list reader (XML and binary) and checks its promises:
// no crash, and whatever it accepts and can write back as XML reads again to the same XML.

#include "FuzzCheck.h"

#include "platform/PropertyList.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <cstdint>

using marlix::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QVariant value;
    QString error;
    if (!marlix::PropertyList::fromData(input, value, &error)) {
        check(!error.isEmpty());
        return 0;
    }
    QByteArray xml;
    if (!marlix::PropertyList::toXml(value, xml, &error))
        return 0;  // e.g. a binary string holding a control character XML cannot carry
    QVariant again;
    check(marlix::PropertyList::fromData(xml, again, &error));
    check(marlix::PropertyList::toXml(again) == xml);
    return 0;
}
