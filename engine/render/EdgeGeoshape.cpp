/*
 * Joins an edge's own positions with those of its linked nodes into a new list at each call.
 */
#include "engine/render/EdgeGeoshape.h"

namespace marlix {

LatLons EdgeGeoshape::allLatlons() const
{
    LatLons all;
    // Reserves the full size, so the inserts below do not reallocate.
    all.reserve(latlons().size() + (startingWith_ ? startingWith_->latlons().size() : 0)
                + (endingWith_ ? endingWith_->latlons().size() : 0));
    if (startingWith_)
        all.insert(all.end(), startingWith_->latlons().begin(), startingWith_->latlons().end());
    all.insert(all.end(), latlons().begin(), latlons().end());
    if (endingWith_)
        all.insert(all.end(), endingWith_->latlons().begin(), endingWith_->latlons().end());
    return all;
}

} // namespace marlix
