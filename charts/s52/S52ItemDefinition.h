#pragma once
// What the presentation library's file says about one line style, pattern or symbol: its name,
// pivot and bounding box, colour references and vector commands. Standard library only; the
// drawable item built from it is S52Item.
//
// Units: pivot and box values are file units of 0.01 mm, rows counted downwards.

#include "charts/s52/S52Vct.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

class S52ItemDefinition {
public:
    enum class Kind { lineStyle, pattern, symbol };

    explicit S52ItemDefinition(Kind kind = Kind::symbol) : kind_(kind) {}

    Kind kind() const { return kind_; }

    void set(std::string_view modn, int rcid, std::string_view stat);
    void setPo(std::string_view po) { poString_.assign(po); }
    // Name, definition kind ("V" vector, "R" raster), pivot column and row, box width and
    // height, box column and row of its upper-left corner.
    void setNm(std::string_view nm, std::string_view df, int cl, int rw, int hl, int vl, int xc,
               int xr);
    // Pattern: name, definition kind, pattern type, spacing kind, minimum and maximum spacing,
    // then the eight values of setNm after the definition kind.
    void setPatd(std::string_view nm, std::string_view df, std::string_view patp,
                 std::string_view pasp, int pami, int pama, int cl, int rw, int hl, int vl, int xc,
                 int xr);
    // Groups of 6 characters: a colour letter and its 5-character colour token ("ACHMGD").
    // A shorter tail is ignored.
    void addCrf(std::string_view text);
    void addVct(S52Vct vct) { vctArray_.push_back(std::move(vct)); }

    const std::string& modn() const { return modnString_; }
    int rcid() const { return rcidNumber_; }
    const std::string& stat() const { return statString_; }
    const std::string& po() const { return poString_; }
    const std::string& nm() const { return nmString_; }
    const std::string& df() const { return dfString_; }
    int cl() const { return clNumber_; }
    int rw() const { return rwNumber_; }
    int hl() const { return hlNumber_; }
    int vl() const { return vlNumber_; }
    int xc() const { return xcNumber_; }
    int xr() const { return xrNumber_; }
    const std::string& patp() const { return patpString_; }
    const std::string& pasp() const { return paspString_; }
    int pami() const { return pamiNumber_; }
    int pama() const { return pamaNumber_; }
    const std::vector<S52Vct>& vct() const { return vctArray_; }
    // Colour letter to colour token.
    const std::map<char, std::string>& crf() const { return crfDictionary_; }

private:
    Kind kind_;
    std::string modnString_;
    int rcidNumber_ = 0;
    std::string statString_;
    std::string poString_;
    std::string nmString_;
    std::string dfString_;
    int clNumber_ = 0;
    int rwNumber_ = 0;
    int hlNumber_ = 0;
    int vlNumber_ = 0;
    int xcNumber_ = 0;
    int xrNumber_ = 0;
    std::string patpString_;
    std::string paspString_;
    int pamiNumber_ = 0;
    int pamaNumber_ = 0;
    std::vector<S52Vct> vctArray_;
    std::map<char, std::string> crfDictionary_;
};

} // namespace marlix
