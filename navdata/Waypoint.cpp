#include "navdata/Waypoint.h"

#include "navdata/Group.h"
#include "core/NameOrder.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace marlix {

std::shared_ptr<Waypoint> Waypoint::waypoint()
{
    return std::make_shared<Waypoint>();
}

void Waypoint::setDescription(const QString& text)
{
    // Group names and descriptions share the blank-trimming rule (without the comma rule).
    description_ = text.isNull() ? QString(QLatin1String("")) : Group::trimmedName(text);
}

void Waypoint::setGroups(const QVariantMap& groups)
{
    // Names are compared exactly with the groups' own, which are trimmed: trim these alike
    // (a hand-edited " A " joins group "A"); a name that trims to nothing names no group.
    QVariantMap copy;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        const QString name = Group::trimmedName(it.key());
        if (!name.isEmpty())
            copy.insert(name, true);
    }
    groups_ = copy;
}

void Waypoint::addGroup(const Group& group)
{
    groups_.insert(group.name(), true);
}

void Waypoint::removeGroup(const Group& group)
{
    groups_.remove(group.name());
}

QString Waypoint::allGroups() const
{
    QStringList names = groups_.keys();
    std::stable_sort(names.begin(), names.end(), NameOrder::less);
    return names.join(QLatin1String(", "));
}

void Waypoint::buildKeys(QStringList& keys) const
{
    if (name().isEmpty())
        return;
    ChartMarker::buildKeys(keys);
    keys << QStringLiteral("icon") << QStringLiteral("description") << QStringLiteral("show")
         << QStringLiteral("groups");
}

void Waypoint::buildObject(QVariantList& objects) const
{
    if (name().isEmpty())
        return;
    ChartMarker::buildObject(objects);
    objects << QVariant(iconIndex_) << QVariant(description_) << QVariant(show_) << QVariant(groups_);
}

void Waypoint::getDictionary(const QVariantMap& entry)
{
    ChartMarker::getDictionary(entry);
    // Numbers are read as the platform's number objects answer them: a real icon index is
    // truncated, a numeric "show" is true when not 0.
    const QVariant icon = entry.value(QStringLiteral("icon"));
    iconIndex_ = 0;
    if (icon.typeId() == QMetaType::LongLong) {
        iconIndex_ = icon.toLongLong();
    } else if (icon.typeId() == QMetaType::Double) {
        const double d = icon.toDouble();
        if (std::isfinite(d) && std::fabs(d) < 9.0e18)
            iconIndex_ = qint64(d);
    }
    const QVariant description = entry.value(QStringLiteral("description"));
    setDescription(description.typeId() == QMetaType::QString ? description.toString() : QString());
    const QVariant show = entry.value(QStringLiteral("show"));
    show_ = (show.typeId() == QMetaType::Bool && show.toBool())
        || (show.typeId() == QMetaType::LongLong && show.toLongLong() != 0)
        || (show.typeId() == QMetaType::Double && show.toDouble() != 0.0);
    const QVariant groups = entry.value(QStringLiteral("groups"));
    if (groups.typeId() == QMetaType::QVariantMap)
        setGroups(groups.toMap());
}

} // namespace marlix
