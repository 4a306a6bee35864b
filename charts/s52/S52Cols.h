#pragma once
// One colour table of the presentation library ("DAY", "DUSK", "NIGHT"). Immutable once the
// library is read.

#include "charts/s52/S52Ccie.h"

#include <QString>

namespace marlix {

class S52Cols {
public:
    void setCols(const QString& modn, int rcid, const QString& stat, const QString& ctus);
    // Enters `ccie` under its token; a repeated token replaces the earlier colour.
    void addCcie(std::shared_ptr<const S52Ccie> ccie);

    const QString& modn() const { return modnString_; }
    int rcid() const { return rcidNumber_; }
    const QString& stat() const { return statString_; }
    // The table name.
    const QString& ctus() const { return ctusString_; }
    const S52Ccie::Dictionary& ccie() const { return ccieDictionary_; }

private:
    QString modnString_;
    int rcidNumber_ = 0;
    QString statString_;
    QString ctusString_;
    S52Ccie::Dictionary ccieDictionary_;
};

} // namespace marlix
