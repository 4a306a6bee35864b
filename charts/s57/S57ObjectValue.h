#pragma once
// The value descriptions of one enumerated S-57 attribute: entry n describes value code n, entry
// 0 is the localized "unknown". Refers to the vocabulary's own list, which lives as long as the
// process.

#include <QStringList>

namespace marlix {

class S57ObjectValue {
public:
    explicit S57ObjectValue(const QStringList& list) : list_(&list) {}

    const QStringList& typeArray() const { return *list_; }

private:
    const QStringList* list_;
};

} // namespace marlix
