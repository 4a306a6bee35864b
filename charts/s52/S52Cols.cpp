/*
 * Fills one colour table: its head values and its colours by token.
 */
#include "charts/s52/S52Cols.h"

namespace marlix {

void S52Cols::setCols(const QString& modn, int rcid, const QString& stat, const QString& ctus)
{
    modnString_ = modn;
    rcidNumber_ = rcid;
    statString_ = stat;
    ctusString_ = ctus;
}

void S52Cols::addCcie(std::shared_ptr<const S52Ccie> ccie)
{
    if (!ccie)
        return;
    // Copied first, because ccie is moved from in the next call.
    const QString token = ccie->ctok();
    ccieDictionary_.insert(token, std::move(ccie));
}

} // namespace marlix
