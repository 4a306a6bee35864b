/*
 * Makes groups and normalises their names; setName stores what trimmedName gives, so a lookup must
 * trim its text the same way to match.
 */
#include "navdata/Group.h"

#include "navdata/ChartMarker.h"

namespace marlix {

std::shared_ptr<Group> Group::group()
{
    return std::make_shared<Group>();
}

QString Group::trimmedName(const QString& raw)
{
    const QString text = ChartMarker::withoutControls(raw);
    qsizetype begin = 0, end = text.size();
    while (begin < end && (text.at(begin) == u' ' || text.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

void Group::setName(const QString& text)
{
    // An empty text that is not null passes and is stored.
    if (text.isNull())
        return;
    name_ = trimmedName(text);
}

} // namespace marlix
