#include "platform/PropertyList.h"

namespace marlix {

bool PropertyList::readFile(const QString&, QVariant&, QString* error)
{
    if (error)
        *error = QStringLiteral("not implemented");
    return false;
}

bool PropertyList::fromData(const QByteArray&, QVariant&, QString* error)
{
    if (error)
        *error = QStringLiteral("not implemented");
    return false;
}

bool PropertyList::writeFile(const QString&, const QVariant&, QString* error)
{
    if (error)
        *error = QStringLiteral("not implemented");
    return false;
}

QByteArray PropertyList::toXml(const QVariant&) { return {}; }

bool PropertyList::toXml(const QVariant&, QByteArray&, QString* error)
{
    if (error)
        *error = QStringLiteral("not implemented");
    return false;
}

} // namespace marlix
