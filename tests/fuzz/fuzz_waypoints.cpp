// Feeds arbitrary bytes through the waypoint loader's path (the property-list reader, then each
// entry into a Waypoint, kept only inside the position ranges, as the list loads) and checks:
// no crash; a kept waypoint's name and description hold nothing a save cannot write (the name
// rule); and what it writes back reads again to the same waypoint.

#include "FuzzCheck.h"

#include "navdata/Group.h"
#include "navdata/Waypoint.h"
#include "platform/PropertyList.h"

#include <QByteArray>
#include <QVariant>

#include <cstdint>
#include <cstring>

using marlix::fuzz::check;

namespace {

bool sameFloat(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using marlix::Waypoint;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QVariant root;
    if (!marlix::PropertyList::fromData(input, root) || root.typeId() != QMetaType::QVariantMap)
        return 0;
    const QVariantMap entries = root.toMap();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap)
            continue;
        Waypoint w;
        w.getDictionary(it.value().toMap());
        if (!(w.longitude() > -180.0f && w.longitude() < 180.0f && w.latitude() > -90.0f && w.latitude() < 90.0f))
            continue;
        check(!w.description().isNull());
        // Read names and descriptions hold nothing a save cannot write.
        check(marlix::ChartMarker::withoutControls(w.name()) == w.name());
        check(marlix::ChartMarker::withoutControls(w.description()) == w.description());
        QVariantList written;
        w.buildDictionary(written);
        if (w.name().isEmpty()) {
            check(written.isEmpty());
            continue;
        }
        check(written.size() == 1);
        QByteArray xml;
        QString error;
        if (!marlix::PropertyList::toXml(written.first(), xml, &error))
            continue;  // e.g. a control character that XML cannot carry
        QVariant again;
        check(marlix::PropertyList::fromData(xml, again));
        Waypoint back;
        back.getDictionary(again.toMap());
        // A name that ended in a comma is stored with a trailing blank, which reading trims.
        check(marlix::Group::trimmedName(back.name()) == marlix::Group::trimmedName(w.name()));
        check(sameFloat(back.latitude(), w.latitude()) && sameFloat(back.longitude(), w.longitude()));
        check(back.iconIndex() == w.iconIndex());
        check(back.description() == w.description());
        check(back.show() == w.show());
        check(back.groups() == w.groups());
    }
    return 0;
}
