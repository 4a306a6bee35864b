/*
 * Stores sets of strings by key and prints them. Both add() and the lookups pass text through
 * canonical() before locking, so only form C text is stored and searched for. The map and its sets
 * share CodePointLess, which fixes the order of members() and of the printed reports.
 */
#include "store/runtime/ListSet.h"

#include <QByteArray>

#include <algorithm>
#include <cstdio>

namespace marlix {

namespace {

// UTF-16 units compare in code-point order once the surrogates (U+D800..U+DFFF, which stand for
// U+10000 and above) are moved above U+E000..U+FFFF.
char16_t codePointRank(char16_t unit)
{
    // U+E000..U+FFFF drop to 0xD800..0xF7FF and surrogates rise to 0xF800..0xFFFF, so U+FFFF
    // (0xF7FF) sorts before the lead surrogate 0xD800 (0xF800).
    if (unit >= 0xD800)
        return unit >= 0xE000 ? char16_t(unit - 0x800) : char16_t(unit + 0x2000);
    return unit;
}

QString canonical(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

} // namespace

bool ListSet::CodePointLess::operator()(const QString& a, const QString& b) const
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x != y)
            return codePointRank(x) < codePointRank(y);
    }
    // With no differing unit, the shorter text is a prefix and sorts first; equal sizes mean equal
    // texts.
    return a.size() < b.size();
}

ListSet& ListSet::shared()
{
    static ListSet* registry = new ListSet;
    return *registry;
}

void ListSet::add(const QString& key, const QString& value)
{
    const QString k = canonical(key), v = canonical(value);
    std::lock_guard lock(mutex_);
    data_[k].insert(v);
}

// Takes no lock itself: callers hold the mutex while the set is walked.
void ListSet::print(const QString& key, const Members& members)
{
    QByteArray text = "[ " + key.toUtf8() + " ] ========================\n";
    for (const QString& member : members)
        text += "\t[" + member.toUtf8() + "]\n";
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
}

void ListSet::report(const QString& key) const
{
    const QString k = canonical(key);
    std::lock_guard lock(mutex_);
    const auto it = data_.find(k);
    if (it != data_.end())
        print(it->first, it->second);
}

std::vector<QString> ListSet::members(const QString& key) const
{
    const QString k = canonical(key);
    std::lock_guard lock(mutex_);
    const auto it = data_.find(k);
    if (it == data_.end())
        return {};
    return {it->second.begin(), it->second.end()};
}

void ListSet::report()
{
    const ListSet& registry = shared();
    std::lock_guard lock(registry.mutex_);
    for (const auto& [key, members] : registry.data_)
        print(key, members);
}

void ListSet::reportWithKey(const QString& key)
{
    shared().report(key);
}

} // namespace marlix
