#include "core/NameOrder.h"

namespace marlix {

namespace {

bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

int NameOrder::compare(const QString& a, const QString& b)
{
    // Both texts are read as a row of tokens: a digit run or one other character. Digit runs
    // compare by value (digit count after the leading zeros, then digit by digit); a digit run
    // against a character compares by its first digit, which keeps the order transitive since
    // the digits are one contiguous block of code points.
    const qsizetype na = a.size(), nb = b.size();
    qsizetype i = 0, j = 0;
    while (i < na && j < nb) {
        const QChar ca = a.at(i), cb = b.at(j);
        if (isDigit(ca) && isDigit(cb)) {
            qsizetype ia = i, jb = j;
            while (ia < na && a.at(ia) == u'0')
                ++ia;
            while (jb < nb && b.at(jb) == u'0')
                ++jb;
            qsizetype ea = ia, eb = jb;
            while (ea < na && isDigit(a.at(ea)))
                ++ea;
            while (eb < nb && isDigit(b.at(eb)))
                ++eb;
            if (ea - ia != eb - jb)
                return ea - ia < eb - jb ? -1 : 1;
            for (qsizetype k = 0; k < ea - ia; ++k) {
                const char16_t da = a.at(ia + k).unicode(), db = b.at(jb + k).unicode();
                if (da != db)
                    return da < db ? -1 : 1;
            }
            i = ea;
            j = eb;
            continue;
        }
        const char16_t fa = ca.toCaseFolded().unicode(), fb = cb.toCaseFolded().unicode();
        if (fa != fb)
            return fa < fb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < na)
        return 1;
    if (j < nb)
        return -1;
    return 0;
}

} // namespace marlix
