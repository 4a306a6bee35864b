/*
 * Translates between numeric S-57 codes and their six-character acronyms, in both directions, for
 * object classes and for attributes. The position of an entry in its array is its code, so
 * inserting, removing or reordering an entry would shift the codes of those after it. Going from
 * code to acronym is a bounds-checked index; going back is a linear search that returns the
 * position found. The two tables are constant and separate, and an acronym has to be looked up in
 * the table of its own kind.
 */
#include "charts/s52/S52Acronyms.h"

#include <algorithm>
#include <array>

namespace marlix {

namespace {

// S-57 object classes by code (IHO S-57 Ed. 3.1 object catalogue, codes 1 to 160),
// transcribed from GDAL's s57objectclasses.csv. Index 0 is the placeholder.
constexpr std::array<std::string_view, S52Acronyms::objectCount> kObjectAcronyms = {
    "XXXXXX", "ADMARE", "AIRARE", "ACHBRT", "ACHARE", "BCNCAR", "BCNISD", "BCNLAT", "BCNSAW",
    "BCNSPP", "BERTHS", "BRIDGE", "BUISGL", "BUAARE", "BOYCAR", "BOYINB", "BOYISD", "BOYLAT",
    "BOYSAW", "BOYSPP", "CBLARE", "CBLOHD", "CBLSUB", "CANALS", "CANBNK", "CTSARE", "CAUSWY",
    "CTNARE", "CHKPNT", "CGUSTA", "COALNE", "CONZNE", "COSARE", "CTRPNT", "CONVYR", "CRANES",
    "CURENT", "CUSZNE", "DAMCON", "DAYMAR", "DWRTCL", "DWRTPT", "DEPARE", "DEPCNT", "DISMAR",
    "DOCARE", "DRGARE", "DRYDOC", "DMPGRD", "DYKCON", "EXEZNE", "FAIRWY", "FNCLNE", "FERYRT",
    "FSHZNE", "FSHFAC", "FSHGRD", "FLODOC", "FOGSIG", "FORSTC", "FRPARE", "GATCON", "GRIDRN",
    "HRBARE", "HRBFAC", "HULKES", "ICEARE", "ICNARE", "ISTZNE", "LAKARE", "LAKSHR", "LNDARE",
    "LNDELV", "LNDRGN", "LNDMRK", "LIGHTS", "LITFLT", "LITVES", "LOCMAG", "LOKBSN", "LOGPON",
    "MAGVAR", "MARCUL", "MIPARE", "MORFAC", "NAVLNE", "OBSTRN", "OFSPLF", "OSPARE", "OILBAR",
    "PILPNT", "PILBOP", "PIPARE", "PIPOHD", "PIPSOL", "PONTON", "PRCARE", "PRDARE", "PYLONS",
    "RADLNE", "RADRNG", "RADRFL", "RADSTA", "RTPBCN", "RDOCAL", "RDOSTA", "RAILWY", "RAPIDS",
    "RCRTCL", "RECTRC", "RCTLPT", "RSCSTA", "RESARE", "RETRFL", "RIVERS", "RIVBNK", "ROADWY",
    "RUNWAY", "SNDWAV", "SEAARE", "SPLARE", "SBDARE", "SLCONS", "SISTAT", "SISTAW", "SILTNK",
    "SLOTOP", "SLOGRD", "SMCFAC", "SOUNDG", "SPRING", "SQUARE", "STSLNE", "SUBTLN", "SWPARE",
    "TESARE", "TS_PRH", "TS_PNH", "TS_PAD", "TS_TIS", "T_HMON", "T_NHMN", "T_TIMS", "TIDEWY",
    "TOPMAR", "TSELNE", "TSSBND", "TSSCRS", "TSSLPT", "TSSRON", "TSEZNE", "TUNNEL", "TWRTPT",
    "UWTROC", "UNSARE", "VEGATN", "WATTUR", "WATFAL", "WEDKLP", "WRECKS", "TS_FEB",
};

// S-57 attributes by code (attribute catalogue, codes 1 to 188, the "$" text attributes at
// their codes), transcribed from GDAL's s57attributes.csv. Index 0 is the placeholder.
constexpr std::array<std::string_view, S52Acronyms::attributeCount> kAttributeAcronyms = {
    "XXXXXX", "AGENCY", "BCNSHP", "BUISHP", "BOYSHP", "BURDEP", "CALSGN", "CATAIR", "CATACH",
    "CATBRG", "CATBUA", "CATCBL", "CATCAN", "CATCAM", "CATCHP", "CATCOA", "CATCTR", "CATCON",
    "CATCOV", "CATCRN", "CATDAM", "CATDIS", "CATDOC", "CATDPG", "CATFNC", "CATFRY", "CATFIF",
    "CATFOG", "CATFOR", "CATGAT", "CATHAF", "CATHLK", "CATICE", "CATINB", "CATLND", "CATLMK",
    "CATLAM", "CATLIT", "CATMFA", "CATMPA", "CATMOR", "CATNAV", "CATOBS", "CATOFP", "CATOLB",
    "CATPLE", "CATPIL", "CATPIP", "CATPRA", "CATPYL", "CATQUA", "CATRAS", "CATRTB", "CATROS",
    "CATTRK", "CATRSC", "CATREA", "CATROD", "CATRUN", "CATSEA", "CATSLC", "CATSIT", "CATSIW",
    "CATSIL", "CATSLO", "CATSCF", "CATSPM", "CATTSS", "CATVEG", "CATWAT", "CATWED", "CATWRK",
    "CATZOC", "$SPACE", "$CHARS", "COLOUR", "COLPAT", "COMCHA", "$CSIZE", "CPDATE", "CSCALE",
    "CONDTN", "CONRAD", "CONVIS", "CURVEL", "DATEND", "DATSTA", "DRVAL1", "DRVAL2", "DUNITS",
    "ELEVAT", "ESTRNG", "EXCLIT", "EXPSOU", "FUNCTN", "HEIGHT", "HUNITS", "HORACC", "HORCLR",
    "HORLEN", "HORWID", "ICEFAC", "INFORM", "JRSDTN", "$JUSTH", "$JUSTV", "LIFCAP", "LITCHR",
    "LITVIS", "MARSYS", "MLTYLT", "NATION", "NATCON", "NATSUR", "NATQUA", "NMDATE", "OBJNAM",
    "ORIENT", "PEREND", "PERSTA", "PICREP", "PILDST", "PRCTRY", "PRODCT", "PUBREF", "QUASOU",
    "RADWAL", "RADIUS", "RECDAT", "RECIND", "RYRMGV", "RESTRN", "SCAMAX", "SCAMIN", "SCVAL1",
    "SCVAL2", "SECTR1", "SECTR2", "SHIPAM", "SIGFRQ", "SIGGEN", "SIGGRP", "SIGPER", "SIGSEQ",
    "SOUACC", "SDISMX", "SDISMN", "SORDAT", "SORIND", "STATUS", "SURATH", "SUREND", "SURSTA",
    "SURTYP", "$SCALE", "$SCODE", "TECSOU", "$TXSTR", "TXTDSC", "TS_TSP", "TS_TSV", "T_ACWL",
    "T_HWLW", "T_MTOD", "T_THDF", "T_TINT", "T_TSVL", "T_VAHC", "TIMEND", "TIMSTA", "$TINTS",
    "TOPSHP", "TRAFIC", "VALACM", "VALDCO", "VALLMA", "VALMAG", "VALMXR", "VALNMR", "VALSOU",
    "VERACC", "VERCLR", "VERCCL", "VERCOP", "VERCSA", "VERDAT", "VERLEN", "WATLEV", "CAT_TS",
};

} // namespace

// Code 0 and codes past the end both give the placeholder, so the result is never empty. A
// negative number converted to unsigned becomes very large and ends there as well. The view refers
// to a string literal and stays valid for the whole run of the program.
std::string_view S52Acronyms::objectCodeAcronym(unsigned code)
{
    if (code > 0 && code < objectCount)
        return kObjectAcronyms[code];
    return kObjectAcronyms[0];
}

// Differs from objectCodeAcronym in its fallback: code 0 and codes past the end give an empty
// view, so the placeholder at index 0 is never returned. Callers test for empty here, but compare
// with "XXXXXX" for object classes.
std::string_view S52Acronyms::attributeCodeAcronym(unsigned code)
{
    if (code > 0 && code < attributeCount)
        return kAttributeAcronyms[code];
    // This view has a null data pointer, so it must not be handed to code that expects a C string.
    return {};
}

// The comparison is exact, including case and length: "DEPARE" gives 42, while "depare" or "DEPARE
// " gives 0. A miss and the placeholder share the result 0, so 0 can be read as "no such class".
// Each call may scan the whole table, which matters if it is made once per feature.
unsigned S52Acronyms::objectCode(std::string_view acronym)
{
    const auto found = std::find(kObjectAcronyms.begin(), kObjectAcronyms.end(), acronym);
    return found == kObjectAcronyms.end() ? 0 : unsigned(found - kObjectAcronyms.begin());
}

unsigned S52Acronyms::attributeCode(std::string_view acronym)
{
    // Same search in the attribute table: "DRVAL1" gives 87, and an object class such as "DEPARE"
    // gives 0 because it is not listed there.
    const auto found = std::find(kAttributeAcronyms.begin(), kAttributeAcronyms.end(), acronym);
    return found == kAttributeAcronyms.end() ? 0 : unsigned(found - kAttributeAcronyms.begin());
}

} // namespace marlix
