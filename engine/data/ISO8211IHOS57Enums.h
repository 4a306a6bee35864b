#pragma once
// The second chart engine's vocabularies of S-57 and S-52 codes:
//   FieldType      the ISO 8211 field tags of an S-57 cell that the engine reads; a record's kind
//                  is the FieldType of its second field's tag (ISORecord::recordType);
//   VectorType     the kind of a spatial record, by its record name RCNM;
//   LineStyle      the three S-52 simple line styles;
//   GeoType        the S-52 look-up table's geometry letters;
//   Symbol         the S-52 point symbols the engine knows by name;
//   ObjectType     the S-57 object classes (OBJL), with their long display names;
//   AttributeType  the S-57 attributes (ATTL), with their short names and value names.
//
// All seven follow one set of rules:
//   - `init(raw)` compares exactly with the listed raw values (texts with their letter case and
//     without trimming, integers as whole values) and gives no value for anything else, never a
//     fallback case; what an unlisted raw value means is the caller's decision;
//   - equality and hashing go by the raw value (std::hash is specialised below), so every one
//     can key an unordered map or set;
//   - `caseName()` is the text form that reports and diagnostics print: the case name exactly as
//     declared (`dnghlt`, `T_ACWL`, `unknown`).
// Only ObjectType and AttributeType list all their cases.
//
// The case tables are the engine's own (its codes differ from the first engine's S-52 acronym
// table on purpose: code 2 is AIRAIR, AIRARE is 100001). The texts are the first engine's, read
// from where it keeps them, so the two engines never word a class, an attribute or a value
// differently: long names from the object-class table (S57Feature::classDescription), short
// names from the attribute table (S57Attributes), value meanings from S57ValueDescriptions.
//
// Constant tables, no state, no locks: read from the chart-loading and tile threads as well as
// the main thread. Standard library only, except AttributeType::valueNames and valueName, whose
// entry 0 is the localized "NSUnknown" (ISO8211IHOS57EnumsStrings.cpp, Qt).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace marlix {

// An ISO 8211 field tag of an S-57 cell.
class FieldType {
public:
    enum Case : std::uint8_t {
        marker,                  // "0001" the record identifier field, first in every record
        recordDataIdentifier,    // "DSID" data set identification
        recordDataParameter,     // "DSPM" data set parameters
        recordFeatureIdentifier, // "FRID" feature record identifier
        recordVectorIdentifier,  // "VRID" vector record identifier
        dsidDataStructure,       // "DSSI" data set structure information
        fridAttribute,           // "ATTF" feature record attribute
        fridObjectIdentifier,    // "FOID" feature object identifier
        fridToSpatial,           // "FSPT" feature to spatial record pointer
        fridToObject,            // "FFPT" feature to feature object pointer
        vridAttribute,           // "ATTV" vector record attribute
        vridPointer,             // "VRPT" vector record pointer
        vrid2D,                  // "SG2D" 2-D coordinates
        vrid3D,                  // "SG3D" 3-D coordinates (sounding array)
    };
    constexpr FieldType(Case value) : case_(value) {}
    static std::optional<FieldType> init(std::string_view rawValue);

    constexpr Case value() const { return case_; }
    std::string_view rawValue() const;
    std::string_view caseName() const;
    friend constexpr bool operator==(FieldType, FieldType) = default;

private:
    Case case_;
};

// The kind of an S-57 spatial record. Only these six codes construct a value: the feature
// record's RCNM 100 and the data set records' codes give none.
class VectorType {
public:
    enum Case : std::uint8_t {
        NOT_SET,        // 255
        ISOLATED_NODE,  // 110
        CONNECTED_NODE, // 120
        EDGE,           // 130
        FACE,           // 140
        unknown,        // 0
    };
    constexpr VectorType(Case value) : case_(value) {}
    static std::optional<VectorType> init(std::int64_t rawValue);

    constexpr Case value() const { return case_; }
    std::int64_t rawValue() const;
    std::string_view caseName() const;
    friend constexpr bool operator==(VectorType, VectorType) = default;

private:
    Case case_;
};

// An S-52 simple line style: "SOLD", "DASH", "DOTT".
class LineStyle {
public:
    enum Case : std::uint8_t { solid, dashed, dotted };
    constexpr LineStyle(Case value) : case_(value) {}
    static std::optional<LineStyle> init(std::string_view rawValue);

    constexpr Case value() const { return case_; }
    std::string_view rawValue() const;
    std::string_view caseName() const;
    friend constexpr bool operator==(LineStyle, LineStyle) = default;

private:
    Case case_;
};

// The geometry letter of an S-52 look-up row: "A", "L", "P".
class GeoType {
public:
    enum Case : std::uint8_t { area, line, point };
    constexpr GeoType(Case value) : case_(value) {}
    static std::optional<GeoType> init(std::string_view rawValue);

    constexpr Case value() const { return case_; }
    std::string_view rawValue() const;
    std::string_view caseName() const;
    friend constexpr bool operator==(GeoType, GeoType) = default;

private:
    Case case_;
};

// An S-52 point symbol the engine knows by name. The named cases' raw values are their names;
// `unknown`'s raw value is "UNKNOWN" while its text form is `unknown`. The order is the engine's
// own, not alphabetical (BOYCAR04 comes before BOYCAN01).
class Symbol {
public:
    enum Case : std::uint8_t {
        ACHARE51, BCNDEF13, BCNGEN01, BCNLAT15, BCNLAT16, BCNLAT21, BCNLAT22, BCNLTC01, BCNSPP13, BCNSPP21,
        BCNSTK02, BCNTOW01, BOYCAR04, BOYCAN01, BOYCON01, BOYDEF03, BOYGEN03, BOYISD12, BOYLAT14, BOYLAT23,
        BOYMOR11, BOYPIL01, BOYSAW12, BOYSPH01, BOYSPP11, BOYSPP35, BOYSPR01, BOYSUP01, BOYSUP02, BRIDGE01,
        BUAARE02, BUIREL01, BUIREL13, BUISGL01, CBLARE51, CGUSTA02, CHIMNY11, CHINFO06, CHINFO07, CRANES01,
        CTNARE51, CTYARE51, CURDEF01, DAYSQR01, DAYSQR21, DAYTRI01, DAYTRI21, DEPCNT03, DISMAR04, DOMES011,
        DWRTPT51, FAIRWY52, FLGSTF01, FOGSIG01, FOULGND1, FSHFAC02, FSHFAC03, FSHGRD01, GATCON03, HILTOP01,
        INFARE51, ITZARE51, LIGHTS06, LITVES01, LNDARE01, MARCUL02, MORFAC03, MSTCON04, MSTCON14, OBSTRN07,
        OFSPLF01, PILBOP02, PILPNT02, POSGEN01, POSGEN03, POSGEN04, PRCARE51, PRDINS02, QUAPOS01, QUARRY01,
        QUESMRK1, RDOSTA02, RCLDEF01, RECDEF51, RECTRC56, RECTRC58, RESTRN01, RETRFL01, RFNERY01, RTLDEF51,
        RTPBCN02, SILBUI11, SISTAT02, SLCONS04, SMCFAC02, SNDWAV02, TIDSTR01, TNKCON02, TNKCON12, TOPMAR01,
        TOWERS01, TOWERS03, TOWERS12, TOWERS15, TSLDEF51, TSSLPT51, TWRDEF51, WATTUR02, WEDKLP03, WIMCON11,
        WNDFRM51, WNDMIL12, WRECKS05, unknown
    };
    constexpr Symbol(Case value) : case_(value) {}
    static std::optional<Symbol> init(std::string_view rawValue);

    constexpr Case value() const { return case_; }
    std::string_view rawValue() const;
    std::string_view caseName() const;
    friend constexpr bool operator==(Symbol, Symbol) = default;

private:
    Case case_;
};

// An S-57 object class. The raw value is the OBJL code for the catalogue's classes and a code of
// the engine's own for the rest; cases come in increasing code order, `unknown` (0) last.
// Catalogue codes the engine gives another case: 2 AIRAIR, 81 XXXXXX, 163 QQQQQQ, 400 ZZZZZZ,
// 401 YYYYYY; catalogue acronyms with a code of the engine's own: AIRARE 100001, ARCSLN,
// CUSZNE, EXEZNE, FRPARE, LOCMAG, MAGVAR, M_CSCL, NEWOBJ, ASLXIS (100002 to 100010). Beyond the
// catalogue: ANNOTA 22001, the mariner's and manufacturer's classes dnghlt .. mnufea (200001 to
// 200005). Catalogue codes without a case construct none: 24, 37, 50, 60, 70, 78, 115, 131,
// 161, 162, 301, 303, 307, 311, 402 and 500 to 504. The five lower-case acronyms are data: a
// presentation-library row naming DNGHLT matches no case.
class ObjectType {
public:
    enum Case : std::uint8_t {
        ADMARE, AIRAIR, ACHBRT, ACHARE, BCNCAR, BCNISD, BCNLAT, BCNSAW, BCNSPP, BERTHS, BRIDGE, BUISGL,
        BUAARE, BOYCAR, BOYINB, BOYISD, BOYLAT, BOYSAW, BOYSPP, CBLARE, CBLOHD, CBLSUB, CANALS, CTSARE,
        CAUSWY, CTNARE, CHKPNT, CGUSTA, COALNE, CONZNE, COSARE, CTRPNT, CONVYR, CRANES, CURENT, DAMCON,
        DAYMAR, DWRTCL, DWRTPT, DEPARE, DEPCNT, DISMAR, DOCARE, DRGARE, DRYDOC, DMPGRD, DYKCON, FAIRWY,
        FNCLNE, FERYRT, FSHZNE, FSHFAC, FSHGRD, FLODOC, FOGSIG, FORSTC, GATCON, GRIDRN, HRBARE, HRBFAC,
        HULKES, ICEARE, ICNARE, ISTZNE, LAKARE, LNDARE, LNDELV, LNDRGN, LNDMRK, LIGHTS, LITFLT, LITVES,
        LOKBSN, LOGPON, XXXXXX, MARCUL, MIPARE, MORFAC, NAVLNE, OBSTRN, OFSPLF, OSPARE, OILBAR, PILPNT,
        PILBOP, PIPARE, PIPOHD, PIPSOL, PONTON, PRCARE, PRDARE, PYLONS, RADLNE, RADRNG, RADRFL, RADSTA,
        RTPBCN, RDOCAL, RDOSTA, RAILWY, RAPIDS, RCRTCL, RECTRC, RCTLPT, RSCSTA, RESARE, RETRFL, RIVERS,
        ROADWY, RUNWAY, SNDWAV, SEAARE, SPLARE, SBDARE, SLCONS, SISTAT, SISTAW, SILTNK, SLOTOP, SLOGRD,
        SMCFAC, SOUNDG, SPRING, STSLNE, SUBTLN, SWPARE, TESARE, TS_PRH, TS_PNH, TS_PAD, TS_TIS, T_HMON,
        T_NHMN, T_TIMS, TIDEWY, TOPMAR, TSELNE, TSSBND, TSSCRS, TSSLPT, TSSRON, TSEZNE, TUNNEL, TWRTPT,
        UWTROC, UNSARE, VEGATN, WATTUR, WATFAL, WEDKLP, WRECKS, TS_FEB, QQQQQQ, M_ACCY, M_COVR, M_HOPA,
        M_NPUB, M_NSYS, M_QUAL, M_SDAT, M_SREL, M_VDAT, ZZZZZZ, YYYYYY, ANNOTA, AIRARE, ARCSLN, CUSZNE,
        EXEZNE, FRPARE, LOCMAG, MAGVAR, M_CSCL, NEWOBJ, ASLXIS, dnghlt, indhlt, marfea, marnot, mnufea,
        unknown
    };
    static constexpr std::size_t kCount = 181;

    constexpr ObjectType(Case value) : case_(value) {}
    static std::optional<ObjectType> init(std::int64_t rawValue);
    // Every case in declaration order (ADMARE first, unknown last).
    static std::span<const ObjectType> allCases();

    constexpr Case value() const { return case_; }
    std::int64_t rawValue() const;
    // The acronym.
    std::string_view caseName() const;
    // The long display name ("Depth Area"); the acronym for the 20 cases without one (AIRAIR,
    // XXXXXX, QQQQQQ, ZZZZZZ, YYYYYY, the own-code catalogue classes but AIRARE, the five
    // mariner's and manufacturer's classes, unknown), since the inspector needs a label.
    std::string_view name() const;
    bool hasLongName() const;
    friend constexpr bool operator==(ObjectType, ObjectType) = default;

private:
    Case case_;
};

// An S-57 attribute. The raw value is the ATTL code for the catalogue's attributes (2 BCNSHP to
// 188 CAT_TS, 401 POSACC, 402 QUAPOS) and the engine's own code for ZLVL00 to ZLVL15 (22031 to
// 22046), ALTNAM 22076 and ALTINF 22077; `unknown` (0) comes last. Catalogue codes without a case
// (AGENCY 1, CATQUA 50, the cartographic and national attributes, ...) construct none.
class AttributeType {
public:
    enum Case : std::uint8_t {
        BCNSHP, BUISHP, BOYSHP, BURDEP, CALSGN, CATAIR, CATACH, CATBRG, CATBUA, CATCBL, CATCAN, CATCAM,
        CATCHP, CATCOA, CATCTR, CATCON, CATCOV, CATCRN, CATDAM, CATDIS, CATDOC, CATDPG, CATFNC, CATFRY,
        CATFIF, CATFOG, CATFOR, CATGAT, CATHAF, CATHLK, CATICE, CATINB, CATLND, CATLMK, CATLAM, CATLIT,
        CATMFA, CATMPA, CATMOR, CATNAV, CATOBS, CATOFP, CATOLB, CATPLE, CATPIL, CATPIP, CATPRA, CATPYL,
        CATRAS, CATRTB, CATROS, CATTRK, CATRSC, CATREA, CATROD, CATRUN, CATSEA, CATSLC, CATSIT, CATSIW,
        CATSIL, CATSLO, CATSCF, CATSPM, CATTSS, CATVEG, CATWAT, CATWED, CATWRK, CATZOC, COLOUR, COLPAT,
        COMCHA, CONDTN, CONRAD, CONVIS, CURVEL, DATEND, DATSTA, DRVAL1, DRVAL2, ELEVAT, ESTRNG, EXCLIT,
        EXPSOU, FUNCTN, HEIGHT, HORCLR, HORLEN, HORWID, INFORM, JRSDTN, LIFCAP, LITCHR, LITVIS, MARSYS,
        MLTYLT, NATCON, NATSUR, NATQUA, NMDATE, OBJNAM, ORIENT, PEREND, PERSTA, PICREP, PILDST, PRODCT,
        PUBREF, QUASOU, RADWAL, RADIUS, RYRMGV, RESTRN, SCAMIN, SECTR1, SECTR2, SHIPAM, SIGFRQ, SIGGEN,
        SIGGRP, SIGPER, SIGSEQ, SOUACC, SDISMX, SDISMN, SORDAT, SORIND, STATUS, SURATH, SUREND, SURSTA,
        SURTYP, TECSOU, TXTDSC, T_ACWL, T_MTOD, TIMEND, TIMSTA, TOPSHP, TRAFIC, VALACM, VALDCO, VALMAG,
        VALMXR, VALNMR, VALSOU, VERCLR, VERCCL, VERCOP, VERCSA, VERDAT, VERLEN, WATLEV, CAT_TS, POSACC,
        QUAPOS, ZLVL00, ZLVL01, ZLVL02, ZLVL03, ZLVL04, ZLVL05, ZLVL06, ZLVL07, ZLVL08, ZLVL09, ZLVL10,
        ZLVL11, ZLVL12, ZLVL13, ZLVL14, ZLVL15, ALTNAM, ALTINF, unknown
    };
    static constexpr std::size_t kCount = 176;

    constexpr AttributeType(Case value) : case_(value) {}
    static std::optional<AttributeType> init(std::int64_t rawValue);
    // Every case in declaration order (BCNSHP first, ALTINF next to last, unknown last).
    static std::span<const AttributeType> allCases();

    constexpr Case value() const { return case_; }
    std::int64_t rawValue() const;
    // The acronym.
    std::string_view caseName() const;
    // The short lower-case name ("depth minimum"); QUASOU, SORDAT, SORIND, VALACM and VALMAG are
    // named by their acronyms, unknown is "unknown".
    std::string_view name() const;
    // The meanings of values 1, 2, 3 ... (value k at index k - 1); empty for the attributes whose
    // values are no codes, and for CATCAN, CATCOV and QUASOU, the zoom levels, ALTNAM, ALTINF and
    // unknown. Standard library only.
    std::span<const char* const> valueMeanings() const;
    // A new list on every call: index 0 the localized "NSUnknown", looked up now; 1..n the value
    // meanings. Empty, without index 0, when there are no meanings. Qt.
    std::vector<std::string> valueNames() const;
    // The name of a value text: a whole decimal number v with 0 <= v < valueNames().size(); none
    // for anything else (a list of codes such as "3,4" included). Qt.
    std::optional<std::string> valueName(std::string_view value) const;
    friend constexpr bool operator==(AttributeType, AttributeType) = default;

private:
    Case case_;
};

} // namespace marlix

// Hashing goes by the raw value.
template <>
struct std::hash<marlix::FieldType> {
    std::size_t operator()(marlix::FieldType value) const noexcept
    {
        return std::hash<std::string_view>()(value.rawValue());
    }
};
template <>
struct std::hash<marlix::VectorType> {
    std::size_t operator()(marlix::VectorType value) const noexcept
    {
        return std::hash<std::int64_t>()(value.rawValue());
    }
};
template <>
struct std::hash<marlix::LineStyle> {
    std::size_t operator()(marlix::LineStyle value) const noexcept
    {
        return std::hash<std::string_view>()(value.rawValue());
    }
};
template <>
struct std::hash<marlix::GeoType> {
    std::size_t operator()(marlix::GeoType value) const noexcept
    {
        return std::hash<std::string_view>()(value.rawValue());
    }
};
template <>
struct std::hash<marlix::Symbol> {
    std::size_t operator()(marlix::Symbol value) const noexcept
    {
        return std::hash<std::string_view>()(value.rawValue());
    }
};
template <>
struct std::hash<marlix::ObjectType> {
    std::size_t operator()(marlix::ObjectType value) const noexcept
    {
        return std::hash<std::int64_t>()(value.rawValue());
    }
};
template <>
struct std::hash<marlix::AttributeType> {
    std::size_t operator()(marlix::AttributeType value) const noexcept
    {
        return std::hash<std::int64_t>()(value.rawValue());
    }
};
