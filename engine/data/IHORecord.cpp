/*
 * Turns the raw codes and fields of a record into the answers the engine asks for. The
 * constructors derive the typed object or vector from the numeric code, and key() builds the text
 * by which pointers find a record. A feature reads its object identifier out of its ISO 8211
 * record at each call, until withoutRecord() makes a copy that holds the text instead. Attributes
 * stay in one list in record order, which value(), conditionals() and sortedAttributes() each walk
 * afresh.
 */
#include "engine/data/IHORecord.h"

#include "engine/data/S52.h"

#include <algorithm>
#include <limits>
#include <ostream>

namespace marlix {

namespace {

// Gives `unknown` for a code without a row and for one above the signed maximum, which the cast
// would turn negative.
template <typename Type>
Type typeOf(std::uint64_t code)
{
    if (code > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return Type::unknown;
    return Type::init(static_cast<std::int64_t>(code)).value_or(Type::unknown);
}

} // namespace

std::string IHORecord::key(std::uint64_t rcnm, std::uint64_t rcid)
{
    return std::to_string(rcnm) + ":" + std::to_string(rcid);
}

std::string IHORecord::key() const
{
    return key(rcnm_, rcid_);
}

IHOFeature::IHOFeature(std::shared_ptr<const ISORecord> isoRecord, std::uint64_t rcnm, std::uint64_t rcid,
                       std::uint64_t prim, std::uint64_t grup, std::uint64_t objl, std::vector<IHOFSPT> fspts)
    : IHORecord(rcnm, rcid), isoRecord_(std::move(isoRecord)), prim_(prim), grup_(grup), objl_(objl),
      objectType_(typeOf<ObjectType>(objl)), fspts_(std::move(fspts))
{
}

std::string IHOFeature::objectIdentifier() const
{
    if (!isoRecord_)
        return objectIdentifier_;
    std::string identifier;
    for (const char* label : {"AGEN", "FIDN", "FIDS"}) {
        const ISOData* data = isoRecord_->data("FOID", 0, label);
        // Drops the parts already joined, so a half-built key such as "550:1" never gets out.
        if (!data || !data->uintValue())
            return {};
        if (!identifier.empty())
            identifier += ':';
        identifier += std::to_string(*data->uintValue());
    }
    return identifier;
}

std::shared_ptr<const IHOFeature> IHOFeature::withoutRecord() const
{
    auto copy = std::make_shared<IHOFeature>(*this);
    // Asked of this feature and not of the copy, so a copy made from a recordless copy passes the
    // saved text on.
    copy->objectIdentifier_ = objectIdentifier();
    copy->isoRecord_ = nullptr;
    return copy;
}

std::vector<IHOFeature::Attribute> IHOFeature::sortedAttributes() const
{
    std::vector<Attribute> sorted;
    sorted.reserve(attributes_.size());
    for (const Attribute& attribute : attributes_) {
        if (attribute.first != AttributeType::SORDAT && attribute.first != AttributeType::SORIND)
            sorted.push_back(attribute);
    }
    // std::string_view compares by char_traits<char>, i.e. as unsigned char: by UTF-8 byte,
    // which orders as code points do.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Attribute& a, const Attribute& b) { return a.first.name() < b.first.name(); });
    return sorted;
}

std::optional<std::string> IHOFeature::value(AttributeType type) const
{
    for (const Attribute& attribute : attributes_) {
        if (attribute.first == type)
            return attribute.second;
    }
    return std::nullopt;
}

std::vector<std::string> IHOFeature::conditionals(const S52* library) const
{
    std::vector<std::string> kept;
    if (!library)
        return kept;
    for (const Attribute& attribute : attributes_) {
        // Uses caseName because name can give another text than the acronym the conditions are
        // written with.
        std::string candidate = std::string(attribute.first.caseName()) + attribute.second;
        if (library->listsConditional(candidate))
            kept.push_back(std::move(candidate));
    }
    return kept;
}

std::vector<std::string> IHOFeature::conditionals() const
{
    // Holding the shared pointer keeps the library alive while the call below works with the bare
    // pointer.
    const std::shared_ptr<const S52> library = S52::shared();
    return conditionals(library.get());
}

void IHOFeature::report(std::ostream& out) const
{
    out << "\t\t[ Feature ][RCNM: " << rcnm() << "][RCID: " << rcid() << "]\n";
}

IHOVector::IHOVector(std::shared_ptr<const ISORecord> isoRecord, std::uint64_t rcnm, std::uint64_t rcid,
                     std::vector<IHOVRPT> vrpts, std::vector<IHOLatLon> latlons, std::vector<IHODepth> soundings)
    : IHORecord(rcnm, rcid), isoRecord_(std::move(isoRecord)), vectorType_(typeOf<VectorType>(rcnm)),
      vrpts_(std::move(vrpts)), latlons_(std::move(latlons)), soundings_(std::move(soundings))
{
}

void IHOVector::report(std::ostream& out) const
{
    out << "\t\t[ Vector ][RCNM: " << rcnm() << "][RCID: " << rcid() << "]\n";
    for (const IHOLatLon& latlon : latlons_)
        latlon.report(out);
    for (const IHODepth& sounding : soundings_)
        sounding.report(out);
}

} // namespace marlix
