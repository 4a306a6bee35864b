#pragma once
// One update of a chart cell, kept inside its cell's packed form under "deltas".

#include "store/persist/Domain.h"

#include <QString>

#include <optional>

namespace marlix {

class Delta : public Domain {
public:
    static constexpr const char* kQualifiedName = "Marlix.Delta";
    QString qualifiedClassName() const override { return QString::fromLatin1(kQualifiedName); }

    const std::optional<QString>& number() const { return number_; }
    void setNumber(std::optional<QString> number) { change("number", number_, std::move(number)); }

private:
    std::optional<QString> number_ = QString::fromLatin1("");
};

} // namespace marlix
