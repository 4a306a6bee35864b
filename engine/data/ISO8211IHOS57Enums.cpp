// The engine's vocabularies: one constant table per vocabulary, a row per case in declaration
// order with its raw value written out. The tables are checked at compile time (rows in case
// order, unique raw values, object and attribute codes ascending but for `unknown`), so a case
// added in one place and not the other does not build.

#include "engine/data/ISO8211IHOS57Enums.h"

#include "charts/s57/S57Attributes.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57ValueDescriptions.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

namespace marlix {

namespace {

// One row of a small vocabulary. Raw is std::string_view for the text codes and std::int64_t for
// the vector types, so the same check and the same lookup serve all four tables.
template <typename Case, typename Raw>
struct Row {
    // Its number has to equal the row's position, which is what lets the accessors index a table
    // by case_ without a search.
    Case value;
    // Text is compared by length and content, so "SOL" does not match "SOLD".
    Raw raw;
    // A string literal, so the views that caseName makes of it stay valid for the whole run.
    const char* name;
};

// Rows in case order, raw values unique.
template <typename Table>
constexpr bool wellFormed(const Table& table)
{
    // Counted from 0, row i has to hold the enumerator numbered i. EDGE is number 3 in the vector
    // vocabulary; in any other row, VectorType::rawValue would answer with a neighbour's code.
    for (std::size_t i = 0; i < std::size(table); ++i) {
        if (static_cast<std::size_t>(table[i].value) != i)
            return false;
        // Comparing each row with the ones before it sees every pair once. With two equal raw
        // values the lookup would stop at the first, and the second case could never be found.
        for (std::size_t j = 0; j < i; ++j) {
            if (table[j].raw == table[i].raw)
                return false;
        }
    }
    // A row left out at the end goes unnoticed here, since only the rows present are walked; the
    // row counts in the static_asserts cover that.
    return true;
}

// The case whose raw value is `raw`, by a walk of the table (the small vocabularies).
template <typename Result, typename Table, typename Raw>
std::optional<Result> findRaw(const Table& table, Raw raw)
{
    // A plain walk, as these tables have 3 to 14 rows and are not sorted by raw value: 255 stands
    // before 110 among the vector types.
    for (const auto& row : table) {
        if (row.raw == raw)
            return Result(row.value);
    }
    // An unlisted raw value gives an empty optional, not the `unknown` case, even where the
    // vocabulary has one. VectorType::init(100) is empty, whereas VectorType::init(0) finds the
    // row of `unknown`.
    return std::nullopt;
}

// ---- FieldType, VectorType, LineStyle, GeoType ----

using F = FieldType;
// This vocabulary has no `unknown` case, so a tag outside the table leaves the caller with an
// empty optional to deal with.
constexpr Row<F::Case, std::string_view> kFields[] = {
    {F::marker, "0001", "marker"},
    {F::recordDataIdentifier, "DSID", "recordDataIdentifier"},
    {F::recordDataParameter, "DSPM", "recordDataParameter"},
    {F::recordFeatureIdentifier, "FRID", "recordFeatureIdentifier"},
    {F::recordVectorIdentifier, "VRID", "recordVectorIdentifier"},
    {F::dsidDataStructure, "DSSI", "dsidDataStructure"},
    {F::fridAttribute, "ATTF", "fridAttribute"},
    {F::fridObjectIdentifier, "FOID", "fridObjectIdentifier"},
    {F::fridToSpatial, "FSPT", "fridToSpatial"},
    {F::fridToObject, "FFPT", "fridToObject"},
    {F::vridAttribute, "ATTV", "vridAttribute"},
    {F::vridPointer, "VRPT", "vridPointer"},
    {F::vrid2D, "SG2D", "vrid2D"},
    {F::vrid3D, "SG3D", "vrid3D"},
};
// The count is written out because wellFormed cannot miss what is not there: without the row for
// vrid3D the other thirteen would still pass, and rawValue of that case would read past the array.
static_assert(std::size(kFields) == 14 && wellFormed(kFields));

using V = VectorType;
// Keyed by the record name that IHOVector's constructor hands in. NOT_SET and `unknown` are
// ordinary rows with the codes 255 and 0, so both can be found by code.
constexpr Row<V::Case, std::int64_t> kVectors[] = {
    {V::NOT_SET, 255, "NOT_SET"},
    {V::ISOLATED_NODE, 110, "ISOLATED_NODE"},
    {V::CONNECTED_NODE, 120, "CONNECTED_NODE"},
    {V::EDGE, 130, "EDGE"},
    {V::FACE, 140, "FACE"},
    {V::unknown, 0, "unknown"},
};
static_assert(std::size(kVectors) == 6 && wellFormed(kVectors));

using L = LineStyle;
// Code and case name are separate texts and only the code is searched: "DASH" gives the dashed
// style, while "dashed" gives nothing.
constexpr Row<L::Case, std::string_view> kLineStyles[] = {
    {L::solid, "SOLD", "solid"},
    {L::dashed, "DASH", "dashed"},
    {L::dotted, "DOTT", "dotted"},
};
static_assert(std::size(kLineStyles) == 3 && wellFormed(kLineStyles));

using G = GeoType;
// Single letters, but kept as text so that the row type and findRaw stay the same as for the other
// vocabularies. A lower-case "a" finds no row.
constexpr Row<G::Case, std::string_view> kGeoTypes[] = {
    {G::area, "A", "area"},
    {G::line, "L", "line"},
    {G::point, "P", "point"},
};
static_assert(std::size(kGeoTypes) == 3 && wellFormed(kGeoTypes));

// ---- Symbol ----

using S = Symbol;
// The case name is the raw value but for `unknown`.
constexpr std::pair<S::Case, std::string_view> kSymbols[] = {
    {S::ACHARE51, "ACHARE51"},
    {S::BCNDEF13, "BCNDEF13"},
    {S::BCNGEN01, "BCNGEN01"},
    {S::BCNLAT15, "BCNLAT15"},
    {S::BCNLAT16, "BCNLAT16"},
    {S::BCNLAT21, "BCNLAT21"},
    {S::BCNLAT22, "BCNLAT22"},
    {S::BCNLTC01, "BCNLTC01"},
    {S::BCNSPP13, "BCNSPP13"},
    {S::BCNSPP21, "BCNSPP21"},
    {S::BCNSTK02, "BCNSTK02"},
    {S::BCNTOW01, "BCNTOW01"},
    {S::BOYCAR04, "BOYCAR04"},
    {S::BOYCAN01, "BOYCAN01"},
    {S::BOYCON01, "BOYCON01"},
    {S::BOYDEF03, "BOYDEF03"},
    {S::BOYGEN03, "BOYGEN03"},
    {S::BOYISD12, "BOYISD12"},
    {S::BOYLAT14, "BOYLAT14"},
    {S::BOYLAT23, "BOYLAT23"},
    {S::BOYMOR11, "BOYMOR11"},
    {S::BOYPIL01, "BOYPIL01"},
    {S::BOYSAW12, "BOYSAW12"},
    {S::BOYSPH01, "BOYSPH01"},
    {S::BOYSPP11, "BOYSPP11"},
    {S::BOYSPP35, "BOYSPP35"},
    {S::BOYSPR01, "BOYSPR01"},
    {S::BOYSUP01, "BOYSUP01"},
    {S::BOYSUP02, "BOYSUP02"},
    {S::BRIDGE01, "BRIDGE01"},
    {S::BUAARE02, "BUAARE02"},
    {S::BUIREL01, "BUIREL01"},
    {S::BUIREL13, "BUIREL13"},
    {S::BUISGL01, "BUISGL01"},
    {S::CBLARE51, "CBLARE51"},
    {S::CGUSTA02, "CGUSTA02"},
    {S::CHIMNY11, "CHIMNY11"},
    {S::CHINFO06, "CHINFO06"},
    {S::CHINFO07, "CHINFO07"},
    {S::CRANES01, "CRANES01"},
    {S::CTNARE51, "CTNARE51"},
    {S::CTYARE51, "CTYARE51"},
    {S::CURDEF01, "CURDEF01"},
    {S::DAYSQR01, "DAYSQR01"},
    {S::DAYSQR21, "DAYSQR21"},
    {S::DAYTRI01, "DAYTRI01"},
    {S::DAYTRI21, "DAYTRI21"},
    {S::DEPCNT03, "DEPCNT03"},
    {S::DISMAR04, "DISMAR04"},
    {S::DOMES011, "DOMES011"},
    {S::DWRTPT51, "DWRTPT51"},
    {S::FAIRWY52, "FAIRWY52"},
    {S::FLGSTF01, "FLGSTF01"},
    {S::FOGSIG01, "FOGSIG01"},
    {S::FOULGND1, "FOULGND1"},
    {S::FSHFAC02, "FSHFAC02"},
    {S::FSHFAC03, "FSHFAC03"},
    {S::FSHGRD01, "FSHGRD01"},
    {S::GATCON03, "GATCON03"},
    {S::HILTOP01, "HILTOP01"},
    {S::INFARE51, "INFARE51"},
    {S::ITZARE51, "ITZARE51"},
    {S::LIGHTS06, "LIGHTS06"},
    {S::LITVES01, "LITVES01"},
    {S::LNDARE01, "LNDARE01"},
    {S::MARCUL02, "MARCUL02"},
    {S::MORFAC03, "MORFAC03"},
    {S::MSTCON04, "MSTCON04"},
    {S::MSTCON14, "MSTCON14"},
    {S::OBSTRN07, "OBSTRN07"},
    {S::OFSPLF01, "OFSPLF01"},
    {S::PILBOP02, "PILBOP02"},
    {S::PILPNT02, "PILPNT02"},
    {S::POSGEN01, "POSGEN01"},
    {S::POSGEN03, "POSGEN03"},
    {S::POSGEN04, "POSGEN04"},
    {S::PRCARE51, "PRCARE51"},
    {S::PRDINS02, "PRDINS02"},
    {S::QUAPOS01, "QUAPOS01"},
    {S::QUARRY01, "QUARRY01"},
    {S::QUESMRK1, "QUESMRK1"},
    {S::RDOSTA02, "RDOSTA02"},
    {S::RCLDEF01, "RCLDEF01"},
    {S::RECDEF51, "RECDEF51"},
    {S::RECTRC56, "RECTRC56"},
    {S::RECTRC58, "RECTRC58"},
    {S::RESTRN01, "RESTRN01"},
    {S::RETRFL01, "RETRFL01"},
    {S::RFNERY01, "RFNERY01"},
    {S::RTLDEF51, "RTLDEF51"},
    {S::RTPBCN02, "RTPBCN02"},
    {S::SILBUI11, "SILBUI11"},
    {S::SISTAT02, "SISTAT02"},
    {S::SLCONS04, "SLCONS04"},
    {S::SMCFAC02, "SMCFAC02"},
    {S::SNDWAV02, "SNDWAV02"},
    {S::TIDSTR01, "TIDSTR01"},
    {S::TNKCON02, "TNKCON02"},
    {S::TNKCON12, "TNKCON12"},
    {S::TOPMAR01, "TOPMAR01"},
    {S::TOWERS01, "TOWERS01"},
    {S::TOWERS03, "TOWERS03"},
    {S::TOWERS12, "TOWERS12"},
    {S::TOWERS15, "TOWERS15"},
    {S::TSLDEF51, "TSLDEF51"},
    {S::TSSLPT51, "TSSLPT51"},
    {S::TWRDEF51, "TWRDEF51"},
    {S::WATTUR02, "WATTUR02"},
    {S::WEDKLP03, "WEDKLP03"},
    {S::WIMCON11, "WIMCON11"},
    {S::WNDFRM51, "WNDFRM51"},
    {S::WNDMIL12, "WNDMIL12"},
    {S::WRECKS05, "WRECKS05"},
    {S::unknown, "UNKNOWN"},
};
// To be raised with each new symbol: 113 named ones and `unknown`. The check below sees only the
// rows that are there, so it is this count that notices a dropped last row.
static_assert(std::size(kSymbols) == 114);

// The symbols' own check, as their rows are pairs without a separate name. It covers the positions
// and the length of the names; that the names are unique is shown later on the sorted copy, where
// equal ones would be neighbours.
constexpr bool symbolsWellFormed()
{
    for (std::size_t i = 0; i < std::size(kSymbols); ++i) {
        if (static_cast<std::size_t>(kSymbols[i].first) != i)
            return false;
        // The first condition leaves out the last row, whose "UNKNOWN" has seven characters. In
        // any other row a lost character, such as "BRIDGE1" for "BRIDGE01", stops the build.
        if (i + 1 < std::size(kSymbols) && kSymbols[i].second.size() != 8)
            return false;
    }
    return true;
}
static_assert(symbolsWellFormed());

// Raw values sorted, for the binary search of Symbol::init (symbol names are looked up for every
// style instruction drawn).
constexpr auto kSymbolsByRaw = [] {
    // Built while compiling, so nothing has to run at start-up before the first lookup. Each entry
    // is turned round, raw value first, because std::pair compares its first member before its
    // second.
    std::array<std::pair<std::string_view, S::Case>, std::size(kSymbols)> sorted{};
    for (std::size_t i = 0; i < std::size(kSymbols); ++i)
        sorted[i] = {kSymbols[i].second, kSymbols[i].first};
    // The copy is needed because the table is not in alphabetical order: BOYCAR04 stands before
    // BOYCAN01, and RDOSTA02 before RCLDEF01. Sorting kSymbols itself would break its indexing by
    // case.
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}();
// With the names sorted, one pass over adjacent entries proves all 114 different, where wellFormed
// has to compare every pair.
static_assert(std::adjacent_find(kSymbolsByRaw.begin(), kSymbolsByRaw.end(),
                                 [](const auto& a, const auto& b) { return a.first == b.first; })
              == kSymbolsByRaw.end());

// ---- ObjectType ----

// The class code under which the first engine's class table keeps the long name; AIRARE's is
// under the catalogue's code 2, which is AIRAIR here.
constexpr std::int64_t kNoLongName = -1;

// A row with two codes: init and rawValue use `raw`, while name and hasLongName hand
// `longNameCode` to S57Feature::classDescription. Keeping them apart lets AIRARE have the code
// 100001 and still find its description under 2.
struct ObjectRow {
    ObjectType::Case value;
    std::int64_t raw;
    const char* name;
    std::int64_t longNameCode;
};

using O = ObjectType;
// The rows follow the case order, for indexing by case_, and ascending codes, for the binary
// search in rowForCode. A new class therefore goes where its code belongs, in the enum as well as
// here, and not after `unknown`. Codes without a row, such as 24, 37 and 50, are gaps for which
// init gives nothing.
constexpr ObjectRow kObjects[] = {
    {O::ADMARE, 1, "ADMARE", 1},
    {O::AIRAIR, 2, "AIRAIR", kNoLongName},
    {O::ACHBRT, 3, "ACHBRT", 3},
    {O::ACHARE, 4, "ACHARE", 4},
    {O::BCNCAR, 5, "BCNCAR", 5},
    {O::BCNISD, 6, "BCNISD", 6},
    {O::BCNLAT, 7, "BCNLAT", 7},
    {O::BCNSAW, 8, "BCNSAW", 8},
    {O::BCNSPP, 9, "BCNSPP", 9},
    {O::BERTHS, 10, "BERTHS", 10},
    {O::BRIDGE, 11, "BRIDGE", 11},
    {O::BUISGL, 12, "BUISGL", 12},
    {O::BUAARE, 13, "BUAARE", 13},
    {O::BOYCAR, 14, "BOYCAR", 14},
    {O::BOYINB, 15, "BOYINB", 15},
    {O::BOYISD, 16, "BOYISD", 16},
    {O::BOYLAT, 17, "BOYLAT", 17},
    {O::BOYSAW, 18, "BOYSAW", 18},
    {O::BOYSPP, 19, "BOYSPP", 19},
    {O::CBLARE, 20, "CBLARE", 20},
    {O::CBLOHD, 21, "CBLOHD", 21},
    {O::CBLSUB, 22, "CBLSUB", 22},
    {O::CANALS, 23, "CANALS", 23},
    {O::CTSARE, 25, "CTSARE", 25},
    {O::CAUSWY, 26, "CAUSWY", 26},
    {O::CTNARE, 27, "CTNARE", 27},
    {O::CHKPNT, 28, "CHKPNT", 28},
    {O::CGUSTA, 29, "CGUSTA", 29},
    {O::COALNE, 30, "COALNE", 30},
    {O::CONZNE, 31, "CONZNE", 31},
    {O::COSARE, 32, "COSARE", 32},
    {O::CTRPNT, 33, "CTRPNT", 33},
    {O::CONVYR, 34, "CONVYR", 34},
    {O::CRANES, 35, "CRANES", 35},
    {O::CURENT, 36, "CURENT", 36},
    {O::DAMCON, 38, "DAMCON", 38},
    {O::DAYMAR, 39, "DAYMAR", 39},
    {O::DWRTCL, 40, "DWRTCL", 40},
    {O::DWRTPT, 41, "DWRTPT", 41},
    {O::DEPARE, 42, "DEPARE", 42},
    {O::DEPCNT, 43, "DEPCNT", 43},
    {O::DISMAR, 44, "DISMAR", 44},
    {O::DOCARE, 45, "DOCARE", 45},
    {O::DRGARE, 46, "DRGARE", 46},
    {O::DRYDOC, 47, "DRYDOC", 47},
    {O::DMPGRD, 48, "DMPGRD", 48},
    {O::DYKCON, 49, "DYKCON", 49},
    {O::FAIRWY, 51, "FAIRWY", 51},
    {O::FNCLNE, 52, "FNCLNE", 52},
    {O::FERYRT, 53, "FERYRT", 53},
    {O::FSHZNE, 54, "FSHZNE", 54},
    {O::FSHFAC, 55, "FSHFAC", 55},
    {O::FSHGRD, 56, "FSHGRD", 56},
    {O::FLODOC, 57, "FLODOC", 57},
    {O::FOGSIG, 58, "FOGSIG", 58},
    {O::FORSTC, 59, "FORSTC", 59},
    {O::GATCON, 61, "GATCON", 61},
    {O::GRIDRN, 62, "GRIDRN", 62},
    {O::HRBARE, 63, "HRBARE", 63},
    {O::HRBFAC, 64, "HRBFAC", 64},
    {O::HULKES, 65, "HULKES", 65},
    {O::ICEARE, 66, "ICEARE", 66},
    {O::ICNARE, 67, "ICNARE", 67},
    {O::ISTZNE, 68, "ISTZNE", 68},
    {O::LAKARE, 69, "LAKARE", 69},
    {O::LNDARE, 71, "LNDARE", 71},
    {O::LNDELV, 72, "LNDELV", 72},
    {O::LNDRGN, 73, "LNDRGN", 73},
    {O::LNDMRK, 74, "LNDMRK", 74},
    {O::LIGHTS, 75, "LIGHTS", 75},
    {O::LITFLT, 76, "LITFLT", 76},
    {O::LITVES, 77, "LITVES", 77},
    {O::LOKBSN, 79, "LOKBSN", 79},
    {O::LOGPON, 80, "LOGPON", 80},
    {O::XXXXXX, 81, "XXXXXX", kNoLongName},
    {O::MARCUL, 82, "MARCUL", 82},
    {O::MIPARE, 83, "MIPARE", 83},
    {O::MORFAC, 84, "MORFAC", 84},
    {O::NAVLNE, 85, "NAVLNE", 85},
    {O::OBSTRN, 86, "OBSTRN", 86},
    {O::OFSPLF, 87, "OFSPLF", 87},
    {O::OSPARE, 88, "OSPARE", 88},
    {O::OILBAR, 89, "OILBAR", 89},
    {O::PILPNT, 90, "PILPNT", 90},
    {O::PILBOP, 91, "PILBOP", 91},
    {O::PIPARE, 92, "PIPARE", 92},
    {O::PIPOHD, 93, "PIPOHD", 93},
    {O::PIPSOL, 94, "PIPSOL", 94},
    {O::PONTON, 95, "PONTON", 95},
    {O::PRCARE, 96, "PRCARE", 96},
    {O::PRDARE, 97, "PRDARE", 97},
    {O::PYLONS, 98, "PYLONS", 98},
    {O::RADLNE, 99, "RADLNE", 99},
    {O::RADRNG, 100, "RADRNG", 100},
    {O::RADRFL, 101, "RADRFL", 101},
    {O::RADSTA, 102, "RADSTA", 102},
    {O::RTPBCN, 103, "RTPBCN", 103},
    {O::RDOCAL, 104, "RDOCAL", 104},
    {O::RDOSTA, 105, "RDOSTA", 105},
    {O::RAILWY, 106, "RAILWY", 106},
    {O::RAPIDS, 107, "RAPIDS", 107},
    {O::RCRTCL, 108, "RCRTCL", 108},
    {O::RECTRC, 109, "RECTRC", 109},
    {O::RCTLPT, 110, "RCTLPT", 110},
    {O::RSCSTA, 111, "RSCSTA", 111},
    {O::RESARE, 112, "RESARE", 112},
    {O::RETRFL, 113, "RETRFL", 113},
    {O::RIVERS, 114, "RIVERS", 114},
    {O::ROADWY, 116, "ROADWY", 116},
    {O::RUNWAY, 117, "RUNWAY", 117},
    {O::SNDWAV, 118, "SNDWAV", 118},
    {O::SEAARE, 119, "SEAARE", 119},
    {O::SPLARE, 120, "SPLARE", 120},
    {O::SBDARE, 121, "SBDARE", 121},
    {O::SLCONS, 122, "SLCONS", 122},
    {O::SISTAT, 123, "SISTAT", 123},
    {O::SISTAW, 124, "SISTAW", 124},
    {O::SILTNK, 125, "SILTNK", 125},
    {O::SLOTOP, 126, "SLOTOP", 126},
    {O::SLOGRD, 127, "SLOGRD", 127},
    {O::SMCFAC, 128, "SMCFAC", 128},
    {O::SOUNDG, 129, "SOUNDG", 129},
    {O::SPRING, 130, "SPRING", 130},
    {O::STSLNE, 132, "STSLNE", 132},
    {O::SUBTLN, 133, "SUBTLN", 133},
    {O::SWPARE, 134, "SWPARE", 134},
    {O::TESARE, 135, "TESARE", 135},
    {O::TS_PRH, 136, "TS_PRH", 136},
    {O::TS_PNH, 137, "TS_PNH", 137},
    {O::TS_PAD, 138, "TS_PAD", 138},
    {O::TS_TIS, 139, "TS_TIS", 139},
    {O::T_HMON, 140, "T_HMON", 140},
    {O::T_NHMN, 141, "T_NHMN", 141},
    {O::T_TIMS, 142, "T_TIMS", 142},
    {O::TIDEWY, 143, "TIDEWY", 143},
    {O::TOPMAR, 144, "TOPMAR", 144},
    {O::TSELNE, 145, "TSELNE", 145},
    {O::TSSBND, 146, "TSSBND", 146},
    {O::TSSCRS, 147, "TSSCRS", 147},
    {O::TSSLPT, 148, "TSSLPT", 148},
    {O::TSSRON, 149, "TSSRON", 149},
    {O::TSEZNE, 150, "TSEZNE", 150},
    {O::TUNNEL, 151, "TUNNEL", 151},
    {O::TWRTPT, 152, "TWRTPT", 152},
    {O::UWTROC, 153, "UWTROC", 153},
    {O::UNSARE, 154, "UNSARE", 154},
    {O::VEGATN, 155, "VEGATN", 155},
    {O::WATTUR, 156, "WATTUR", 156},
    {O::WATFAL, 157, "WATFAL", 157},
    {O::WEDKLP, 158, "WEDKLP", 158},
    {O::WRECKS, 159, "WRECKS", 159},
    {O::TS_FEB, 160, "TS_FEB", 160},
    {O::QQQQQQ, 163, "QQQQQQ", kNoLongName},
    {O::M_ACCY, 300, "M_ACCY", 300},
    {O::M_COVR, 302, "M_COVR", 302},
    {O::M_HOPA, 304, "M_HOPA", 304},
    {O::M_NPUB, 305, "M_NPUB", 305},
    {O::M_NSYS, 306, "M_NSYS", 306},
    {O::M_QUAL, 308, "M_QUAL", 308},
    {O::M_SDAT, 309, "M_SDAT", 309},
    {O::M_SREL, 310, "M_SREL", 310},
    {O::M_VDAT, 312, "M_VDAT", 312},
    {O::ZZZZZZ, 400, "ZZZZZZ", kNoLongName},
    {O::YYYYYY, 401, "YYYYYY", kNoLongName},
    {O::ANNOTA, 22001, "ANNOTA", 22001},
    {O::AIRARE, 100001, "AIRARE", 2},
    {O::ARCSLN, 100002, "ARCSLN", kNoLongName},
    {O::CUSZNE, 100003, "CUSZNE", kNoLongName},
    {O::EXEZNE, 100004, "EXEZNE", kNoLongName},
    {O::FRPARE, 100005, "FRPARE", kNoLongName},
    {O::LOCMAG, 100006, "LOCMAG", kNoLongName},
    {O::MAGVAR, 100007, "MAGVAR", kNoLongName},
    {O::M_CSCL, 100008, "M_CSCL", kNoLongName},
    {O::NEWOBJ, 100009, "NEWOBJ", kNoLongName},
    {O::ASLXIS, 100010, "ASLXIS", kNoLongName},
    {O::dnghlt, 200001, "dnghlt", kNoLongName},
    {O::indhlt, 200002, "indhlt", kNoLongName},
    {O::marfea, 200003, "marfea", kNoLongName},
    {O::marnot, 200004, "marnot", kNoLongName},
    {O::mnufea, 200005, "mnufea", kNoLongName},
    {O::unknown, 0, "unknown", kNoLongName},
};

// The short names: the first engine's attribute table, or the acronym.
enum class Naming { shared, acronym };

// A row whose name comes from one of two places: with Naming::shared, AttributeType::name asks
// S57Attributes for the code in `raw`; with Naming::acronym it takes the row's own text. caseName
// gives the acronym in both cases.
struct AttributeRow {
    AttributeType::Case value;
    std::int64_t raw;
    const char* name;
    Naming naming;
};

using A = AttributeType;
// Ordered by the same two rules as the object table. QUASOU, SORDAT, SORIND, VALACM, VALMAG and
// `unknown` are the rows that keep their acronym as name. Changing a row's naming can move the
// attribute in IHOFeature::sortedAttributes, which compares names, but leaves the conditions
// alone, which are made from caseName.
constexpr AttributeRow kAttributes[] = {
    {A::BCNSHP, 2, "BCNSHP", Naming::shared},
    {A::BUISHP, 3, "BUISHP", Naming::shared},
    {A::BOYSHP, 4, "BOYSHP", Naming::shared},
    {A::BURDEP, 5, "BURDEP", Naming::shared},
    {A::CALSGN, 6, "CALSGN", Naming::shared},
    {A::CATAIR, 7, "CATAIR", Naming::shared},
    {A::CATACH, 8, "CATACH", Naming::shared},
    {A::CATBRG, 9, "CATBRG", Naming::shared},
    {A::CATBUA, 10, "CATBUA", Naming::shared},
    {A::CATCBL, 11, "CATCBL", Naming::shared},
    {A::CATCAN, 12, "CATCAN", Naming::shared},
    {A::CATCAM, 13, "CATCAM", Naming::shared},
    {A::CATCHP, 14, "CATCHP", Naming::shared},
    {A::CATCOA, 15, "CATCOA", Naming::shared},
    {A::CATCTR, 16, "CATCTR", Naming::shared},
    {A::CATCON, 17, "CATCON", Naming::shared},
    {A::CATCOV, 18, "CATCOV", Naming::shared},
    {A::CATCRN, 19, "CATCRN", Naming::shared},
    {A::CATDAM, 20, "CATDAM", Naming::shared},
    {A::CATDIS, 21, "CATDIS", Naming::shared},
    {A::CATDOC, 22, "CATDOC", Naming::shared},
    {A::CATDPG, 23, "CATDPG", Naming::shared},
    {A::CATFNC, 24, "CATFNC", Naming::shared},
    {A::CATFRY, 25, "CATFRY", Naming::shared},
    {A::CATFIF, 26, "CATFIF", Naming::shared},
    {A::CATFOG, 27, "CATFOG", Naming::shared},
    {A::CATFOR, 28, "CATFOR", Naming::shared},
    {A::CATGAT, 29, "CATGAT", Naming::shared},
    {A::CATHAF, 30, "CATHAF", Naming::shared},
    {A::CATHLK, 31, "CATHLK", Naming::shared},
    {A::CATICE, 32, "CATICE", Naming::shared},
    {A::CATINB, 33, "CATINB", Naming::shared},
    {A::CATLND, 34, "CATLND", Naming::shared},
    {A::CATLMK, 35, "CATLMK", Naming::shared},
    {A::CATLAM, 36, "CATLAM", Naming::shared},
    {A::CATLIT, 37, "CATLIT", Naming::shared},
    {A::CATMFA, 38, "CATMFA", Naming::shared},
    {A::CATMPA, 39, "CATMPA", Naming::shared},
    {A::CATMOR, 40, "CATMOR", Naming::shared},
    {A::CATNAV, 41, "CATNAV", Naming::shared},
    {A::CATOBS, 42, "CATOBS", Naming::shared},
    {A::CATOFP, 43, "CATOFP", Naming::shared},
    {A::CATOLB, 44, "CATOLB", Naming::shared},
    {A::CATPLE, 45, "CATPLE", Naming::shared},
    {A::CATPIL, 46, "CATPIL", Naming::shared},
    {A::CATPIP, 47, "CATPIP", Naming::shared},
    {A::CATPRA, 48, "CATPRA", Naming::shared},
    {A::CATPYL, 49, "CATPYL", Naming::shared},
    {A::CATRAS, 51, "CATRAS", Naming::shared},
    {A::CATRTB, 52, "CATRTB", Naming::shared},
    {A::CATROS, 53, "CATROS", Naming::shared},
    {A::CATTRK, 54, "CATTRK", Naming::shared},
    {A::CATRSC, 55, "CATRSC", Naming::shared},
    {A::CATREA, 56, "CATREA", Naming::shared},
    {A::CATROD, 57, "CATROD", Naming::shared},
    {A::CATRUN, 58, "CATRUN", Naming::shared},
    {A::CATSEA, 59, "CATSEA", Naming::shared},
    {A::CATSLC, 60, "CATSLC", Naming::shared},
    {A::CATSIT, 61, "CATSIT", Naming::shared},
    {A::CATSIW, 62, "CATSIW", Naming::shared},
    {A::CATSIL, 63, "CATSIL", Naming::shared},
    {A::CATSLO, 64, "CATSLO", Naming::shared},
    {A::CATSCF, 65, "CATSCF", Naming::shared},
    {A::CATSPM, 66, "CATSPM", Naming::shared},
    {A::CATTSS, 67, "CATTSS", Naming::shared},
    {A::CATVEG, 68, "CATVEG", Naming::shared},
    {A::CATWAT, 69, "CATWAT", Naming::shared},
    {A::CATWED, 70, "CATWED", Naming::shared},
    {A::CATWRK, 71, "CATWRK", Naming::shared},
    {A::CATZOC, 72, "CATZOC", Naming::shared},
    {A::COLOUR, 75, "COLOUR", Naming::shared},
    {A::COLPAT, 76, "COLPAT", Naming::shared},
    {A::COMCHA, 77, "COMCHA", Naming::shared},
    {A::CONDTN, 81, "CONDTN", Naming::shared},
    {A::CONRAD, 82, "CONRAD", Naming::shared},
    {A::CONVIS, 83, "CONVIS", Naming::shared},
    {A::CURVEL, 84, "CURVEL", Naming::shared},
    {A::DATEND, 85, "DATEND", Naming::shared},
    {A::DATSTA, 86, "DATSTA", Naming::shared},
    {A::DRVAL1, 87, "DRVAL1", Naming::shared},
    {A::DRVAL2, 88, "DRVAL2", Naming::shared},
    {A::ELEVAT, 90, "ELEVAT", Naming::shared},
    {A::ESTRNG, 91, "ESTRNG", Naming::shared},
    {A::EXCLIT, 92, "EXCLIT", Naming::shared},
    {A::EXPSOU, 93, "EXPSOU", Naming::shared},
    {A::FUNCTN, 94, "FUNCTN", Naming::shared},
    {A::HEIGHT, 95, "HEIGHT", Naming::shared},
    {A::HORCLR, 98, "HORCLR", Naming::shared},
    {A::HORLEN, 99, "HORLEN", Naming::shared},
    {A::HORWID, 100, "HORWID", Naming::shared},
    {A::INFORM, 102, "INFORM", Naming::shared},
    {A::JRSDTN, 103, "JRSDTN", Naming::shared},
    {A::LIFCAP, 106, "LIFCAP", Naming::shared},
    {A::LITCHR, 107, "LITCHR", Naming::shared},
    {A::LITVIS, 108, "LITVIS", Naming::shared},
    {A::MARSYS, 109, "MARSYS", Naming::shared},
    {A::MLTYLT, 110, "MLTYLT", Naming::shared},
    {A::NATCON, 112, "NATCON", Naming::shared},
    {A::NATSUR, 113, "NATSUR", Naming::shared},
    {A::NATQUA, 114, "NATQUA", Naming::shared},
    {A::NMDATE, 115, "NMDATE", Naming::shared},
    {A::OBJNAM, 116, "OBJNAM", Naming::shared},
    {A::ORIENT, 117, "ORIENT", Naming::shared},
    {A::PEREND, 118, "PEREND", Naming::shared},
    {A::PERSTA, 119, "PERSTA", Naming::shared},
    {A::PICREP, 120, "PICREP", Naming::shared},
    {A::PILDST, 121, "PILDST", Naming::shared},
    {A::PRODCT, 123, "PRODCT", Naming::shared},
    {A::PUBREF, 124, "PUBREF", Naming::shared},
    {A::QUASOU, 125, "QUASOU", Naming::acronym},
    {A::RADWAL, 126, "RADWAL", Naming::shared},
    {A::RADIUS, 127, "RADIUS", Naming::shared},
    {A::RYRMGV, 130, "RYRMGV", Naming::shared},
    {A::RESTRN, 131, "RESTRN", Naming::shared},
    {A::SCAMIN, 133, "SCAMIN", Naming::shared},
    {A::SECTR1, 136, "SECTR1", Naming::shared},
    {A::SECTR2, 137, "SECTR2", Naming::shared},
    {A::SHIPAM, 138, "SHIPAM", Naming::shared},
    {A::SIGFRQ, 139, "SIGFRQ", Naming::shared},
    {A::SIGGEN, 140, "SIGGEN", Naming::shared},
    {A::SIGGRP, 141, "SIGGRP", Naming::shared},
    {A::SIGPER, 142, "SIGPER", Naming::shared},
    {A::SIGSEQ, 143, "SIGSEQ", Naming::shared},
    {A::SOUACC, 144, "SOUACC", Naming::shared},
    {A::SDISMX, 145, "SDISMX", Naming::shared},
    {A::SDISMN, 146, "SDISMN", Naming::shared},
    {A::SORDAT, 147, "SORDAT", Naming::acronym},
    {A::SORIND, 148, "SORIND", Naming::acronym},
    {A::STATUS, 149, "STATUS", Naming::shared},
    {A::SURATH, 150, "SURATH", Naming::shared},
    {A::SUREND, 151, "SUREND", Naming::shared},
    {A::SURSTA, 152, "SURSTA", Naming::shared},
    {A::SURTYP, 153, "SURTYP", Naming::shared},
    {A::TECSOU, 156, "TECSOU", Naming::shared},
    {A::TXTDSC, 158, "TXTDSC", Naming::shared},
    {A::T_ACWL, 161, "T_ACWL", Naming::shared},
    {A::T_MTOD, 163, "T_MTOD", Naming::shared},
    {A::TIMEND, 168, "TIMEND", Naming::shared},
    {A::TIMSTA, 169, "TIMSTA", Naming::shared},
    {A::TOPSHP, 171, "TOPSHP", Naming::shared},
    {A::TRAFIC, 172, "TRAFIC", Naming::shared},
    {A::VALACM, 173, "VALACM", Naming::acronym},
    {A::VALDCO, 174, "VALDCO", Naming::shared},
    {A::VALMAG, 176, "VALMAG", Naming::acronym},
    {A::VALMXR, 177, "VALMXR", Naming::shared},
    {A::VALNMR, 178, "VALNMR", Naming::shared},
    {A::VALSOU, 179, "VALSOU", Naming::shared},
    {A::VERCLR, 181, "VERCLR", Naming::shared},
    {A::VERCCL, 182, "VERCCL", Naming::shared},
    {A::VERCOP, 183, "VERCOP", Naming::shared},
    {A::VERCSA, 184, "VERCSA", Naming::shared},
    {A::VERDAT, 185, "VERDAT", Naming::shared},
    {A::VERLEN, 186, "VERLEN", Naming::shared},
    {A::WATLEV, 187, "WATLEV", Naming::shared},
    {A::CAT_TS, 188, "CAT_TS", Naming::shared},
    {A::POSACC, 401, "POSACC", Naming::shared},
    {A::QUAPOS, 402, "QUAPOS", Naming::shared},
    {A::ZLVL00, 22031, "ZLVL00", Naming::shared},
    {A::ZLVL01, 22032, "ZLVL01", Naming::shared},
    {A::ZLVL02, 22033, "ZLVL02", Naming::shared},
    {A::ZLVL03, 22034, "ZLVL03", Naming::shared},
    {A::ZLVL04, 22035, "ZLVL04", Naming::shared},
    {A::ZLVL05, 22036, "ZLVL05", Naming::shared},
    {A::ZLVL06, 22037, "ZLVL06", Naming::shared},
    {A::ZLVL07, 22038, "ZLVL07", Naming::shared},
    {A::ZLVL08, 22039, "ZLVL08", Naming::shared},
    {A::ZLVL09, 22040, "ZLVL09", Naming::shared},
    {A::ZLVL10, 22041, "ZLVL10", Naming::shared},
    {A::ZLVL11, 22042, "ZLVL11", Naming::shared},
    {A::ZLVL12, 22043, "ZLVL12", Naming::shared},
    {A::ZLVL13, 22044, "ZLVL13", Naming::shared},
    {A::ZLVL14, 22045, "ZLVL14", Naming::shared},
    {A::ZLVL15, 22046, "ZLVL15", Naming::shared},
    {A::ALTNAM, 22076, "ALTNAM", Naming::shared},
    {A::ALTINF, 22077, "ALTINF", Naming::shared},
    {A::unknown, 0, "unknown", Naming::acronym},
};

// Codes ascend, `unknown` (0) comes last.
template <typename Table>
constexpr bool codesAscend(const Table& table)
{
    // The position of `unknown`, tested apart because its 0 after the highest code would break the
    // ascent.
    const std::size_t last = std::size(table) - 1;
    if (table[last].raw != 0)
        return false;
    // Starts at 1 to look back one row and stops short of `unknown`. As equal neighbours fail too,
    // this also proves the codes unique.
    for (std::size_t i = 1; i < last; ++i) {
        if (table[i - 1].raw >= table[i].raw)
            return false;
    }
    // The first row has the lowest code, so this one test shows that no row but the last has 0 or
    // a negative code. rowForCode relies on that when it answers 0 with the last row.
    return table[0].raw > 0;
}
// The row count has to match the class's own kCount. Together the tests make both ways into the
// table work: by position for kObjects[case_] and by code for rowForCode.
static_assert(std::size(kObjects) == ObjectType::kCount && wellFormed(kObjects) && codesAscend(kObjects));
static_assert(std::size(kAttributes) == AttributeType::kCount && wellFormed(kAttributes) && codesAscend(kAttributes));

// The row of a code by binary search over the ascending rows; `unknown` is the last row.
template <typename Table>
const auto* rowForCode(const Table& table, std::int64_t code)
{
    // Serves as the answer for 0 and as the end of the searched range: std::lower_bound needs
    // ordered rows, and the last one is out of order.
    const auto* last = std::end(table) - 1;
    // Answered before the search, which leaves the last row out and so could not find it.
    if (code == 0)
        return last;
    // Stops at the first row whose code is not below the one asked for. Among the objects, 42
    // stops at DEPARE itself, while 24 stops at CTSARE, which has 25.
    const auto* it = std::lower_bound(std::begin(table), last, code,
                                      [](const auto& row, std::int64_t c) { return row.raw < c; });
    // The place found counts only if its code is equal, so 24 gives null and not CTSARE. A
    // negative code stops at the first row and fails the same way; a code above the highest runs
    // through to `last`.
    return it != last && it->raw == code ? it : nullptr;
}

// Makes the list behind allCases from the table's own case column, so the two cannot drift apart.
// `unknown` is included, as the last element.
template <typename Type, typename Table>
constexpr auto casesOf(const Table& table)
{
    // The index pack expands to one initialiser per row, in row order (ADMARE, AIRAIR, ACHBRT and
    // so on), so Type needs no default constructor. The number of indices comes from the array's
    // type, as it has to be known while compiling.
    return [&table]<std::size_t... i>(std::index_sequence<i...>) {
        return std::array<Type, sizeof...(i)>{Type(table[i].value)...};
    }(std::make_index_sequence<std::extent_v<Table>>());
}
// A constant with static lifetime, so the span that allCases returns stays valid for the whole
// run.
constexpr auto kObjectCases = casesOf<ObjectType>(kObjects);
constexpr auto kAttributeCases = casesOf<AttributeType>(kAttributes);

// The first engine lists canal categories; the engine shows CATCAN's codes as they stand.
constexpr std::int64_t kCatcan = 12;

} // namespace

// ---- FieldType ----

std::optional<FieldType> FieldType::init(std::string_view rawValue)
{
    // The tag has to be the bare four characters; one with a trailing space is a different text
    // and finds no row.
    return findRaw<FieldType>(kFields, rawValue);
}

std::string_view FieldType::rawValue() const
{
    // Needs no bounds test for an enumerator, as the static_assert beside the table proves that it
    // has a row. The view points at a literal and so outlives this object.
    return kFields[case_].raw;
}

std::string_view FieldType::caseName() const
{
    return kFields[case_].name;
}

// ---- VectorType ----

std::optional<VectorType> VectorType::init(std::int64_t rawValue)
{
    // 255 and 0 give filled optionals, NOT_SET and `unknown`; 150 gives an empty one.
    return findRaw<VectorType>(kVectors, rawValue);
}

std::int64_t VectorType::rawValue() const
{
    // This is the table's code, not always the record's: if an unlisted 150 was turned into
    // `unknown`, the answer here is 0, while IHORecord::rcnm still says 150.
    return kVectors[case_].raw;
}

std::string_view VectorType::caseName() const
{
    return kVectors[case_].name;
}

// ---- LineStyle ----

std::optional<LineStyle> LineStyle::init(std::string_view rawValue)
{
    // Anything but the three listed codes, an empty text included, leaves the choice of a fallback
    // to the caller.
    return findRaw<LineStyle>(kLineStyles, rawValue);
}

std::string_view LineStyle::rawValue() const
{
    return kLineStyles[case_].raw;
}

std::string_view LineStyle::caseName() const
{
    return kLineStyles[case_].name;
}

// ---- GeoType ----

std::optional<GeoType> GeoType::init(std::string_view rawValue)
{
    // There is no `unknown` geometry to fall back on, so a letter other than A, L or P comes back
    // as an empty optional.
    return findRaw<GeoType>(kGeoTypes, rawValue);
}

std::string_view GeoType::rawValue() const
{
    // The reverse of init: since the raw values are unique, passing this text to init gives the
    // same case again.
    return kGeoTypes[case_].raw;
}

std::string_view GeoType::caseName() const
{
    return kGeoTypes[case_].name;
}

// ---- Symbol ----

std::optional<Symbol> Symbol::init(std::string_view rawValue)
{
    // Takes about seven comparisons for the 114 entries. The search has to order texts as the sort
    // did, and both use the < of std::string_view; the case is left out, being what is looked for.
    const auto it = std::lower_bound(kSymbolsByRaw.begin(), kSymbolsByRaw.end(), rawValue,
                                     [](const auto& entry, std::string_view raw) { return entry.first < raw; });
    // The search gives a place, not a match: "BRIDGE02" would stop at BUAARE02. A text after the
    // last name gives end(), which has to be tested before the entry is read.
    if (it == kSymbolsByRaw.end() || it->first != rawValue)
        return std::nullopt;
    // The text "UNKNOWN" gets here too and gives the `unknown` case; the lower-case spelling does
    // not.
    return Symbol(it->second);
}

std::string_view Symbol::rawValue() const
{
    // Read from the table in case order; positions in the sorted copy do not correspond to case_.
    return kSymbols[case_].second;
}

std::string_view Symbol::caseName() const
{
    // `unknown` is the one symbol whose two texts differ, with "UNKNOWN" as its raw value, so the
    // shared column cannot serve it.
    return case_ == unknown ? std::string_view("unknown") : kSymbols[case_].second;
}

// ---- ObjectType ----

std::optional<ObjectType> ObjectType::init(std::int64_t rawValue)
{
    // Null for an unlisted code such as 24, but the row of `unknown` for 0. A filled optional
    // therefore does not by itself mean a real object class.
    const ObjectRow* row = rowForCode(kObjects, rawValue);
    return row ? std::optional<ObjectType>(row->value) : std::nullopt;
}

std::span<const ObjectType> ObjectType::allCases()
{
    // Ascending by code except for `unknown` at the end, which a caller interested in real classes
    // has to leave out.
    return kObjectCases;
}

std::int64_t ObjectType::rawValue() const
{
    // For `unknown` this is 0 whatever code led to it; IHOFeature::objl keeps the number the
    // record stated.
    return kObjects[case_].raw;
}

std::string_view ObjectType::caseName() const
{
    return kObjects[case_].name;
}

// True exactly when name would find a description. Both make the same two tests, so a change to
// one has to be made in the other.
bool ObjectType::hasLongName() const
{
    const std::int64_t code = kObjects[case_].longNameCode;
    // The marker is tested first, because -1 cast to std::uint32_t would ask for the code
    // 4294967295. The pointer then counts as true when there is a description.
    return code != kNoLongName && S57Feature::classDescription(static_cast<std::uint32_t>(code));
}

// Gives the class description if there is one, otherwise the acronym. A description is returned as
// a view of the string classDescription points to, so it is good only as long as that string stays
// as it is.
std::string_view ObjectType::name() const
{
    // AIRARE gets 2 here and with it the description kept under that code. AIRAIR, whose raw value
    // is 2, gets the marker instead and answers "AIRAIR", so the two do not share a name.
    const std::int64_t code = kObjects[case_].longNameCode;
    if (code != kNoLongName) {
        if (const std::string* text = S57Feature::classDescription(static_cast<std::uint32_t>(code)))
            return *text;
    }
    // Reached by the rows without a long name and also by a code for which the lookup gives null,
    // so there is a text to show either way.
    return kObjects[case_].name;
}

// ---- AttributeType ----

std::optional<AttributeType> AttributeType::init(std::int64_t rawValue)
{
    // 36 gives CATLAM; 50 falls in the gap between CATPYL with 49 and CATRAS with 51 and gives
    // null.
    const AttributeRow* row = rowForCode(kAttributes, rawValue);
    return row ? std::optional<AttributeType>(row->value) : std::nullopt;
}

std::span<const AttributeType> AttributeType::allCases()
{
    // Holds `unknown` as its last element, like the list of object types.
    return kAttributeCases;
}

std::int64_t AttributeType::rawValue() const
{
    return kAttributes[case_].raw;
}

std::string_view AttributeType::caseName() const
{
    // IHOFeature::conditionals puts this text before the value, so BOYSHP with "4" becomes
    // "BOYSHP4". It has to stay the acronym whatever name gives.
    return kAttributes[case_].name;
}

// Gives the shared key if the row asks for one and it exists, otherwise the acronym.
// IHOFeature::sortedAttributes orders by this text, so another key in S57Attributes can change the
// order of a feature's attributes.
std::string_view AttributeType::name() const
{
    const AttributeRow& row = kAttributes[case_];
    if (row.naming == Naming::shared) {
        // A code that finds nothing falls through to the acronym below. The cast loses nothing, as
        // the codes of the rows with shared naming run from 2 to 22077.
        if (const S57Attributes::Attribute* shared = S57Attributes::forCode(static_cast<std::uint32_t>(row.raw)))
            return shared->key;
    }
    return row.name;
}

// Finds the texts by the attribute's code and stops at the first list that fits. An empty span
// means there are no meanings to show, and the raw code is all a caller has. The span is a view
// and does not keep the texts alive.
std::span<const char* const> AttributeType::valueMeanings() const
{
    const std::int64_t code = kAttributes[case_].raw;
    // The 0 of `unknown` stands for no attribute and must not be matched against the lists. CATCAN
    // is turned away here because the walk below goes by code alone and makes no exceptions.
    if (code == 0 || code == kCatcan)
        return {};
    for (const S57ValueDescriptions::List& list : S57ValueDescriptions::lists()) {
        // An entry without a key is passed over even when its code fits, and the walk goes on to
        // the later ones.
        if (list.key && list.attribute == code)
            return list.texts;
    }
    return {};
}

} // namespace marlix
