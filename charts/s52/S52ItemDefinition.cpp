/*
 * Copies the values of an item's records into strings and numbers the definition owns, so it does
 * not depend on the text they were cut from.
 */
#include "charts/s52/S52ItemDefinition.h"

namespace marlix {

void S52ItemDefinition::set(std::string_view modn, int rcid, std::string_view stat)
{
    modnString_.assign(modn);
    rcidNumber_ = rcid;
    statString_.assign(stat);
}

void S52ItemDefinition::setNm(std::string_view nm, std::string_view df, int cl, int rw, int hl,
                              int vl, int xc, int xr)
{
    nmString_.assign(nm);
    dfString_.assign(df);
    clNumber_ = cl;
    rwNumber_ = rw;
    hlNumber_ = hl;
    vlNumber_ = vl;
    xcNumber_ = xc;
    xrNumber_ = xr;
}

void S52ItemDefinition::setPatd(std::string_view nm, std::string_view df, std::string_view patp,
                                std::string_view pasp, int pami, int pama, int cl, int rw, int hl,
                                int vl, int xc, int xr)
{
    patpString_.assign(patp);
    paspString_.assign(pasp);
    pamiNumber_ = pami;
    pamaNumber_ = pama;
    setNm(nm, df, cl, rw, hl, vl, xc, xr);
}

void S52ItemDefinition::addCrf(std::string_view text)
{
    // "ACHMGDBCHBLK" gives A → CHMGD and B → CHBLK. A letter that comes again, in this text or a
    // later call, replaces its earlier token.
    for (size_t i = 0; i + 6 <= text.size(); i += 6)
        crfDictionary_[text[i]] = std::string(text.substr(i + 1, 5));
}

} // namespace marlix
