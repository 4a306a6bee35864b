#include "store/persist/Cell.h"

#include <QHashFunctions>

namespace marlix {

Cell::Cell()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    updated_ = now;
    issued_ = now;
}

std::size_t Cell::hash() const { return qHash(key_.value_or(QString())); }

void Cell::setDeltas(std::vector<std::shared_ptr<Delta>> v)
{
    change("deltas", deltas_, std::move(v));
    const auto self = weak_from_this().lock();
    if (!self)
        return;  // an object no shared_ptr holds yet has no tree to join
    for (const auto& delta : deltas_) {
        if (delta)
            delta->setParent(self);
    }
}

} // namespace marlix
