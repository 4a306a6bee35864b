#pragma once
// The messages of list files read on purpose damaged or partly out of range: taken here instead
// of shown, so a test says what it expects to be told.

#include "navdata/UnreadableFiles.h"

#include <QString>
#include <QStringList>

namespace marlix::test {

struct ListFileNotices {
    ListFileNotices()
    {
        UnreadableFiles::setTeller([this](const QString& text, const QString& details, QWidget*) {
            told << text + QLatin1Char('\n') + details;
        });
    }
    ~ListFileNotices() { UnreadableFiles::setTeller({}); }
    ListFileNotices(const ListFileNotices&) = delete;
    ListFileNotices& operator=(const ListFileNotices&) = delete;

    QStringList told;
};

} // namespace marlix::test
