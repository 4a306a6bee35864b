#pragma once
// The feature and vector records of the engine's S-57 record model, as the cell conversion
// (ISO8211toIHOS57) makes them. Each keeps the ISO 8211 record it came from, so the fields the
// model does not copy (the object identifier FOID, the feature-to-feature pointers FFPT) can be
// read later; the rest of the file's tree goes when the conversion ends. The engine's chart
// keeps its features' records without it once their relations are linked (withoutRecord).
//
// Built and read on the thread that loads the chart; nothing changes after construction except
// a feature's attributes, which the conversion appends right after making it. Standard library
// only.

#include "engine/data/IHOLatLon.h"
#include "engine/data/IHOPointers.h"
#include "engine/data/ISO8211IHOS57Enums.h"
#include "engine/data/ISORecord.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace marlix {

class S52;

// The identity shared by feature and vector records.
class IHORecord {
public:
    IHORecord(std::uint64_t rcnm, std::uint64_t rcid) : rcnm_(rcnm), rcid_(rcid) {}

    // The S-57 record name: 100 a feature; 110, 120, 130, 140 a vector record.
    std::uint64_t rcnm() const { return rcnm_; }
    std::uint64_t rcid() const { return rcid_; }
    // rcnm + ":" + rcid in unsigned decimal ("130:7"): the text pointers find a record by.
    std::string key() const;
    static std::string key(std::uint64_t rcnm, std::uint64_t rcid);

private:
    std::uint64_t rcnm_;
    std::uint64_t rcid_;
};

class IHOFeature : public IHORecord {
public:
    using Attribute = std::pair<AttributeType, std::string>;

    // `objectType` follows from `objl` (`unknown` when no case has that code); no attributes yet.
    IHOFeature(std::shared_ptr<const ISORecord> isoRecord, std::uint64_t rcnm, std::uint64_t rcid, std::uint64_t prim,
               std::uint64_t grup, std::uint64_t objl, std::vector<IHOFSPT> fspts);

    // S-57 PRIM: 1 point, 2 line, 3 area, 255 none.
    std::uint64_t prim() const { return prim_; }
    std::uint64_t grup() const { return grup_; }
    // The object-class code as the record states it.
    std::uint64_t objl() const { return objl_; }
    ObjectType objectType() const { return objectType_; }
    // In record order, repeats kept.
    const std::vector<Attribute>& attributes() const { return attributes_; }
    void appendAttribute(AttributeType type, std::string value) { attributes_.emplace_back(type, std::move(value)); }
    const std::vector<IHOFSPT>& fspts() const { return fspts_; }
    const std::shared_ptr<const ISORecord>& isoRecord() const { return isoRecord_; }

    // FOID's AGEN, FIDN and FIDS (row 0, unsigned values) joined by ":" ("550:1:5", the key of
    // a long-name pointer to this feature); the empty text as soon as one is missing. A copy
    // without its record answers what its record answered.
    std::string objectIdentifier() const;
    // A copy without the ISO 8211 record: what the model read out of it, its object identifier
    // too, stays; the fields it did not read (FFPT among them) go with the record.
    std::shared_ptr<const IHOFeature> withoutRecord() const;
    // The attributes without SORDAT and SORIND, stably sorted by AttributeType::name compared by
    // code point (so the acronym names such as "QUASOU" come before the lower-case ones).
    std::vector<Attribute> sortedAttributes() const;
    // The first value of `type`, in record order; none without one.
    std::optional<std::string> value(AttributeType type) const;
    // Each attribute's acronym followed by its value text ("CATLAM1"), in attribute order with
    // repeats, kept when some look-up row of `library` lists it among its conditions. Without a
    // library (none loaded yet) there are none: the engine loads it before any cell.
    std::vector<std::string> conditionals(const S52* library) const;
    // The same with the shared library (S52::shared).
    std::vector<std::string> conditionals() const;

    // "\t\t[ Feature ][RCNM: 100][RCID: 7]" and a line feed.
    void report(std::ostream& out) const;

private:
    std::shared_ptr<const ISORecord> isoRecord_;
    std::uint64_t prim_;
    std::uint64_t grup_;
    std::uint64_t objl_;
    ObjectType objectType_;
    std::vector<Attribute> attributes_;
    std::vector<IHOFSPT> fspts_;
    // Of a copy without its record.
    std::string objectIdentifier_;
};

class IHOVector : public IHORecord {
public:
    // `vectorType` follows from `rcnm` (`unknown` when no case has that code). A record has
    // positions (SG2D) or soundings (SG3D), not both.
    IHOVector(std::shared_ptr<const ISORecord> isoRecord, std::uint64_t rcnm, std::uint64_t rcid,
              std::vector<IHOVRPT> vrpts, std::vector<IHOLatLon> latlons, std::vector<IHODepth> soundings = {});

    VectorType vectorType() const { return vectorType_; }
    const std::vector<IHOVRPT>& vrpts() const { return vrpts_; }
    // The positions of a record with 2-D coordinates, in record order.
    const std::vector<IHOLatLon>& latlons() const { return latlons_; }
    // The soundings of a record with 3-D coordinates, in record order.
    const std::vector<IHODepth>& soundings() const { return soundings_; }
    const std::shared_ptr<const ISORecord>& isoRecord() const { return isoRecord_; }

    // "\t\t[ Vector ][RCNM: 110][RCID: 1]" and a line feed, then each coordinate's report.
    void report(std::ostream& out) const;

private:
    std::shared_ptr<const ISORecord> isoRecord_;
    VectorType vectorType_;
    std::vector<IHOVRPT> vrpts_;
    std::vector<IHOLatLon> latlons_;
    std::vector<IHODepth> soundings_;
};

} // namespace marlix
