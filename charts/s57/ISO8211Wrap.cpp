#include "charts/s57/ISO8211Wrap.h"

#include "charts/iso8211/ISO8211Field.h"
#include "charts/iso8211/ISO8211FieldDescriptor.h"
#include "charts/iso8211/ISO8211File.h"
#include "charts/iso8211/ISO8211Record.h"
#include "charts/iso8211/ISO8211SubfieldDescriptor.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57ChartItems.h"
#include "charts/s57/S57Paths.h"
#include "charts/s57/S57Strings.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

namespace marlix {

namespace {

// ---- the two tag tables ----

enum Field {
    fNone = 0, f0001, fARCC, fATTF, fATTV, fCATD, fDSID, fDSPM, fDSSI, fFFPC, fFFPT,
    fFOID, fFRID, fFSPC, fFSPT, fSG2D, fSG3D, fSGCC, fVRID, fVRPC, fVRPT,
};
constexpr std::array<std::string_view, 21> kFieldTags{
    "", "0001", "ARCC", "ATTF", "ATTV", "CATD", "DSID", "DSPM", "DSSI", "FFPC", "FFPT",
    "FOID", "FRID", "FSPC", "FSPT", "SG2D", "SG3D", "SGCC", "VRID", "VRPC", "VRPT",
};

enum Subfield {
    sNone = 0, sAGEN, sATTL, sATVL, sCCIX, sCCNC, sCCUI, sCOMF, sCOUN, sCSCL, sDSTR,
    sEDTN, sFFIX, sFFUI, sFIDN, sFIDS, sFSIX, sFSUI, sGRUP, sHDAT, sISDT,
    sLNAM, sMASK, sNAME, sNFPT, sNSPT, sNVPT, sOBJL, sORNT, sPRIM, sPROF,
    sPRSP, sRCID, sRUIN, sRCNM, sSDAT, sSOMF, sTOPI, sUPDN, sUSAG, sVDAT,
    sVE3D, sVPIX, sVPUI, sXCOO, sYCOO,
    // Catalogue subfields (read by the catalogue reader only).
    sFILE, sLFIL, sIMPL, sSLAT, sWLON, sNLAT, sELON, sCOMT, sCRCS,
};
constexpr std::array<std::string_view, 55> kSubfieldTags{
    "", "AGEN", "ATTL", "ATVL", "CCIX", "CCNC", "CCUI", "COMF", "COUN", "CSCL", "DSTR",
    "EDTN", "FFIX", "FFUI", "FIDN", "FIDS", "FSIX", "FSUI", "GRUP", "HDAT", "ISDT",
    "LNAM", "MASK", "NAME", "NFPT", "NSPT", "NVPT", "OBJL", "ORNT", "PRIM", "PROF",
    "PRSP", "RCID", "RUIN", "RCNM", "SDAT", "SOMF", "TOPI", "UPDN", "USAG", "VDAT",
    "VE3D", "VPIX", "VPUI", "XCOO", "YCOO",
    "FILE", "LFIL", "IMPL", "SLAT", "WLON", "NLAT", "ELON", "COMT", "CRCS",
};

// Every tag is four characters: as a number it is found in a sorted table in a few steps, where a
// walk of the names compared up to 55 strings for each subfield of a file's descriptive record.
constexpr std::uint32_t packedTag(std::string_view tag)
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(tag[0])) << 24)
           | (static_cast<std::uint32_t>(static_cast<unsigned char>(tag[1])) << 16)
           | (static_cast<std::uint32_t>(static_cast<unsigned char>(tag[2])) << 8)
           | static_cast<std::uint32_t>(static_cast<unsigned char>(tag[3]));
}

struct TagNumber {
    std::uint32_t packed = 0;
    int number = 0;
};

template <std::size_t N>
constexpr std::array<TagNumber, N - 1> sortedTags(const std::array<std::string_view, N>& table)
{
    std::array<TagNumber, N - 1> sorted{};
    for (std::size_t i = 1; i < N; ++i)
        sorted[i - 1] = {packedTag(table[i]), static_cast<int>(i)};
    std::sort(sorted.begin(), sorted.end(), [](const TagNumber& a, const TagNumber& b) { return a.packed < b.packed; });
    return sorted;
}

template <std::size_t N>
constexpr bool fourDistinctCharacters(const std::array<std::string_view, N>& table)
{
    for (std::size_t i = 1; i < N; ++i) {
        if (table[i].size() != 4)
            return false;
    }
    const auto sorted = sortedTags(table);
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i - 1].packed == sorted[i].packed)
            return false;
    }
    return true;
}
static_assert(fourDistinctCharacters(kFieldTags) && fourDistinctCharacters(kSubfieldTags));

constexpr auto kSortedFieldTags = sortedTags(kFieldTags);
constexpr auto kSortedSubfieldTags = sortedTags(kSubfieldTags);

// The tag's number in its table; 0 for a tag that is not in it.
template <std::size_t N>
int lookup(const std::array<TagNumber, N>& sorted, std::string_view tag)
{
    if (tag.size() != 4)
        return 0;
    const std::uint32_t packed = packedTag(tag);
    const auto found = std::lower_bound(sorted.begin(), sorted.end(), packed,
                                        [](const TagNumber& entry, std::uint32_t key) { return entry.packed < key; });
    return found != sorted.end() && found->packed == packed ? found->number : 0;
}

// ---- decoding in place ----

struct SubfieldPlan {
    const ISO8211SubfieldDescriptor* descriptor = nullptr;
    int tag = sNone;
    ISO8211ValueType type = ISO8211ValueType::text;
    int binaryKind = 0;
    std::size_t width = 0;
    bool delimited = true;
    bool binary = false;
    bool bigEndian = false;
};

struct FieldPlan {
    const ISO8211FieldDescriptor* descriptor = nullptr;
    int tag = fNone;
    std::vector<SubfieldPlan> subfields;
};

// One decoded subfield value.
struct Value {
    std::uint32_t code = 0;   // unsigned binary (b1n) integers
    std::int32_t signedValue = 0; // signed binary (b2n, B(n)) and text integers
    std::string_view text;    // the value's bytes (texts up to a zero byte)
    const unsigned char* bytes = nullptr;
    std::size_t length = 0;   // bytes of the value
    bool complete = false;    // a fixed-width value had all its bytes
};

class Plans {
public:
    explicit Plans(const ISO8211File& file)
    {
        plans_.reserve(static_cast<std::size_t>(file.descriptorCount()));
        for (int i = 0; i < file.descriptorCount(); ++i) {
            const ISO8211FieldDescriptor* descriptor = file.descriptorAt(i);
            FieldPlan plan;
            plan.descriptor = descriptor;
            plan.tag = lookup(kSortedFieldTags, descriptor->tag());
            plan.subfields.reserve(static_cast<std::size_t>(descriptor->subfieldCount()));
            for (int k = 0; k < descriptor->subfieldCount(); ++k) {
                const ISO8211SubfieldDescriptor* subfield = descriptor->subfieldAt(k);
                SubfieldPlan sub;
                sub.descriptor = subfield;
                sub.tag = lookup(kSortedSubfieldTags, subfield->name());
                sub.type = subfield->valueType();
                sub.binaryKind = subfield->binaryKind();
                sub.width = subfield->width();
                sub.delimited = subfield->isDelimited();
                sub.binary = subfield->isBinary();
                sub.bigEndian = !subfield->format().empty() && subfield->format()[0] == 'B';
                plan.subfields.push_back(sub);
            }
            plans_.push_back(std::move(plan));
        }
    }

    const FieldPlan* planFor(const ISO8211FieldDescriptor* descriptor)
    {
        if (last_ < plans_.size() && plans_[last_].descriptor == descriptor)
            return &plans_[last_];
        for (std::size_t i = 0; i < plans_.size(); ++i) {
            if (plans_[i].descriptor == descriptor) {
                last_ = i;
                return &plans_[i];
            }
        }
        return nullptr;
    }

private:
    std::vector<FieldPlan> plans_;
    std::size_t last_ = 0;
};

void decodeInteger(const SubfieldPlan& plan, Value& value)
{
    if (plan.binary) {
        if (!value.complete || plan.width > 8)
            return;
        std::uint64_t pattern = 0;
        if (plan.bigEndian) {
            for (std::size_t i = 0; i < plan.width; ++i)
                pattern = (pattern << 8) | value.bytes[i];
        } else {
            for (std::size_t i = plan.width; i-- > 0;)
                pattern = (pattern << 8) | value.bytes[i];
        }
        if (plan.binaryKind == 1) {
            if (plan.width == 1 || plan.width == 2 || plan.width == 4)
                value.code = static_cast<std::uint32_t>(pattern);
        } else if (plan.binaryKind == 2) {
            if (plan.width == 1)
                value.signedValue = static_cast<std::int8_t>(pattern);
            else if (plan.width == 2)
                value.signedValue = static_cast<std::int16_t>(pattern);
            else if (plan.width == 4)
                value.signedValue = static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern));
        }
        return;
    }
    value.signedValue = iso8211Decimal(value.bytes, value.length);
}

// Walks occurrences [0, maxOccurrences) of a field and calls
// onValue(occurrence, subfieldIndex, plan, value) for every subfield of each, in order.
template <typename OnValue>
void walkField(const ISO8211Field& field, const FieldPlan& plan, int maxOccurrences, OnValue&& onValue)
{
    if (plan.subfields.empty())
        return;
    const ISO8211Bytes bytes = field.bytes();
    const std::size_t size = bytes.size();
    const int occurrences = std::min(field.occurrenceCount(), maxOccurrences);
    std::size_t offset = 0;
    for (int occurrence = 0; occurrence < occurrences; ++occurrence) {
        for (std::size_t k = 0; k < plan.subfields.size(); ++k) {
            const SubfieldPlan& sub = plan.subfields[k];
            const ISO8211Bytes rest = bytes.subspan(offset);
            Value value;
            value.bytes = rest.data();
            std::size_t consumed;
            if (sub.delimited) {
                const ISO8211Extent extent = sub.descriptor->measure(rest);
                value.length = extent.length;
                consumed = extent.consumed;
                value.complete = true;
            } else {
                value.length = std::min(sub.width, rest.size());
                consumed = value.length;
                value.complete = value.length == sub.width;
            }
            switch (sub.type) {
            case ISO8211ValueType::integer:
                decodeInteger(sub, value);
                break;
            case ISO8211ValueType::text:
                value.text = S57Strings::untilZero(
                    std::string_view(reinterpret_cast<const char*>(value.bytes), value.length));
                break;
            default:
                break;
            }
            onValue(occurrence, k, sub, value);
            offset = std::min(size, offset + consumed);
        }
    }
}

// ---- the cell reader ----

class CellReader {
public:
    // `update`: the file is an update of the base cell, whose DSID says "ER" (revision) and
    // whose product specification is the base cell's; those stay as the base cell set them.
    CellReader(S57CatalogRecord& base, S57ChartItems& cell, bool update) : base_(base), cell_(cell), update_(update) {}

    void read(ISO8211File& file)
    {
        Plans plans(file);
        while (ISO8211Record* record = file.nextRecord()) {
            handOver();
            for (int i = 0; i < record->fieldCount(); ++i) {
                const ISO8211Field* field = record->fieldAt(i);
                const FieldPlan* plan = plans.planFor(field->descriptor());
                if (!plan || plan->tag == fNone)
                    continue;
                currentField_ = plan->tag;
                walkField(*field, *plan, INT32_MAX, [this](int, std::size_t, const SubfieldPlan& sub, const Value& value) {
                    handle(sub, value);
                });
            }
        }
        handOver();
        base_.sortS57Objects();
    }

private:
    // The pending vector and feature go to the cell; everything pending is cleared.
    void handOver()
    {
        if (vector_) {
            vector_->clearUpdateControls();
            cell_.addS57Vector(std::move(vector_));
        }
        if (feature_) {
            feature_->clearUpdateControls();
            cell_.addS57Feature(base_, std::move(feature_));
        }
        vector_.reset();
        feature_.reset();
        attribute_.reset();
        spatial_.reset();
        vectorPointer_.reset();
        coordinate_.reset();
        sounding_.reset();
        fsui_ = fsix_ = ffui_ = ffix_ = vpui_ = vpix_ = ccui_ = ccix_ = 0;
    }

    float coordinate(std::int32_t value) const
    {
        return static_cast<float>(value) / static_cast<float>(cell_.coordinateMultiplier());
    }

    void handle(const SubfieldPlan& sub, const Value& value)
    {
        switch (currentField_) {
        case fDSID:
            switch (sub.tag) {
            case sEDTN: base_.setEdition(S57Strings::utf8OrLatin1(value.text)); break;
            case sUPDN: base_.setUpdate(S57Strings::utf8OrLatin1(value.text)); break;
            case sISDT: base_.setIssueDate(value.text); break;
            case sPROF: if (!update_) cell_.setProfile(value.code); break;
            case sPRSP: if (!update_) cell_.setSpecification(value.code); break;
            default: break;
            }
            break;
        case fDSPM:
            switch (sub.tag) {
            case sCOMF: cell_.setCoordinateMultiplier(value.code); break;
            case sSOMF: cell_.setSoundingMultiplier(value.code); break;
            case sCOUN: cell_.setLatLon(value.code == 1); break;
            case sCSCL: base_.setCompiledScale(value.code); break;
            case sHDAT: cell_.setHorizontalDatum(value.code); break;
            case sSDAT: cell_.setSoundingDatum(value.code); break;
            case sVDAT: cell_.setVerticalDatum(value.code); break;
            default: break;
            }
            break;
        case fDSSI:
            if (sub.tag == sDSTR)
                cell_.setDataStructure(value.code);
            break;
        case fFRID:
            handleFRID(sub.tag, value);
            break;
        case fFOID:
            if (!feature_)
                break;
            switch (sub.tag) {
            case sAGEN: feature_->setAgency(static_cast<std::int32_t>(value.code)); break;
            case sFIDN: feature_->setIdentification(static_cast<std::int32_t>(value.code)); break;
            case sFIDS: feature_->setIdentificationSubdivision(static_cast<std::int32_t>(value.code)); break;
            default: break;
            }
            break;
        case fATTF:
            if (sub.tag == sATTL) {
                attribute_.emplace(value.code, std::string());
            } else if (sub.tag == sATVL && attribute_ && feature_) {
                attribute_->setValue(S57Strings::latin1ToUtf8(value.text));
                feature_->addS57FeatureAttribute(std::move(*attribute_),
                                                 feature_->recordUpdate() == S57UpdateControl::modify);
                attribute_.reset();
            }
            break;
        case fFSPC:
            if (sub.tag == sFSUI)
                fsui_ = value.code;
            else if (sub.tag == sFSIX)
                fsix_ = value.code;
            else if (sub.tag == sNSPT && feature_)
                feature_->setS57FSPC({fsui_, fsix_, value.code});
            break;
        case fFFPC:
            if (sub.tag == sFFUI)
                ffui_ = value.code;
            else if (sub.tag == sFFIX)
                ffix_ = value.code;
            else if (sub.tag == sNFPT && feature_)
                feature_->setS57FFPC({ffui_, ffix_, value.code});
            break;
        case fFSPT:
            switch (sub.tag) {
            case sNAME:
                if (value.complete && value.length >= 5) {
                    spatial_.emplace();
                    spatial_->setRecordName(value.bytes[0]);
                    spatial_->setRecordID(static_cast<std::int32_t>(littleEndian32(value.bytes + 1)));
                } else {
                    spatial_.reset();
                }
                break;
            case sORNT: if (spatial_) spatial_->setOrient(value.code); break;
            case sUSAG: if (spatial_) spatial_->setUsage(value.code); break;
            case sMASK:
                if (spatial_) {
                    spatial_->setMask(value.code);
                    if (feature_)
                        feature_->addS57FeatureSpatial(*spatial_);
                    spatial_.reset();
                }
                break;
            default: break;
            }
            break;
        case fFFPT:
            if (sub.tag == sLNAM && feature_ && value.complete && value.length >= 8) {
                S57FeatureRecord record;
                record.setAgency(value.bytes[0] | (value.bytes[1] << 8));
                record.setIdentification(static_cast<std::int32_t>(littleEndian32(value.bytes + 2)));
                record.setIdentificationSubdivision(value.bytes[6] | (value.bytes[7] << 8));
                feature_->addS57FeatureRecord(record);
            }
            break;
        case fVRID:
            handleVRID(sub.tag, value);
            break;
        case fVRPC:
            if (sub.tag == sVPUI)
                vpui_ = value.code;
            else if (sub.tag == sVPIX)
                vpix_ = value.code;
            else if (sub.tag == sNVPT && vector_)
                vector_->setS57VRPC({vpui_, vpix_, value.code});
            break;
        case fVRPT:
            switch (sub.tag) {
            case sNAME:
                if (value.complete && value.length >= 5) {
                    vectorPointer_.emplace();
                    vectorPointer_->setRecordName(value.bytes[0]);
                    vectorPointer_->setRecordID(static_cast<std::int32_t>(littleEndian32(value.bytes + 1)));
                } else {
                    vectorPointer_.reset();
                }
                break;
            case sORNT: if (vectorPointer_) vectorPointer_->setOrient(value.code); break;
            case sUSAG: if (vectorPointer_) vectorPointer_->setUsage(value.code); break;
            case sTOPI: if (vectorPointer_) vectorPointer_->setTopology(value.code); break;
            case sMASK:
                if (vectorPointer_) {
                    vectorPointer_->setMask(value.code);
                    if (vector_)
                        vector_->addS57VectorPointer(*vectorPointer_);
                    vectorPointer_.reset();
                }
                break;
            default: break;
            }
            break;
        case fSGCC:
            if (sub.tag == sCCUI)
                ccui_ = value.code;
            else if (sub.tag == sCCIX)
                ccix_ = value.code;
            else if (sub.tag == sCCNC && vector_)
                vector_->setS57SGCC({ccui_, ccix_, value.code});
            break;
        case fSG2D:
            if (sub.tag == sYCOO) {
                coordinate_.emplace();
                coordinate_->setLatitude(coordinate(value.signedValue));
            } else if (sub.tag == sXCOO && coordinate_) {
                coordinate_->setLongitude(coordinate(value.signedValue));
                if (vector_)
                    vector_->addS57Coordinate(*coordinate_);
                coordinate_.reset();
            }
            break;
        case fSG3D:
            if (sub.tag == sYCOO) {
                sounding_.emplace();
                sounding_->setLatitude(coordinate(value.signedValue));
            } else if (sub.tag == sXCOO && sounding_) {
                sounding_->setLongitude(coordinate(value.signedValue));
            } else if (sub.tag == sVE3D && sounding_) {
                sounding_->setDepth(static_cast<float>(value.signedValue)
                                    / static_cast<float>(cell_.soundingMultiplier()));
                if (vector_)
                    vector_->addS57Depth(*sounding_);
                sounding_.reset();
            }
            break;
        default:
            break;
        }
    }

    void handleFRID(int tag, const Value& value)
    {
        if (tag == sRCNM) {
            if (feature_ || vector_)
                handOver();
            feature_ = std::make_shared<S57Feature>();
            feature_->setRecordName(static_cast<std::int32_t>(value.code));
            return;
        }
        if (!feature_)
            return;
        switch (tag) {
        case sRCID: feature_->setRecordID(static_cast<std::int32_t>(value.code)); break;
        case sPRIM: feature_->setGeometry(value.code); break;
        case sGRUP: feature_->setGroup(value.code); break;
        case sOBJL: feature_->setObjectCode(value.code); break;
        case sRUIN:
            if (value.code == S57UpdateControl::modify) {
                feature_ = cell_.s57FeatureForKey(feature_->key());
                if (!feature_)
                    return;
            }
            feature_->setRecordUpdate(value.code);
            break;
        default: break;
        }
    }

    void handleVRID(int tag, const Value& value)
    {
        if (tag == sRCNM) {
            if (feature_ || vector_)
                handOver();
            vector_ = std::make_shared<S57Vector>();
            vector_->setRecordName(value.code);
            return;
        }
        if (!vector_)
            return;
        switch (tag) {
        case sRCID: vector_->setRecordID(value.code); break;
        case sRUIN:
            if (value.code == S57UpdateControl::modify) {
                vector_ = cell_.s57VectorForKey(vector_->key());
                if (!vector_)
                    return;
            }
            vector_->setRecordUpdate(value.code);
            break;
        default: break;
        }
    }

    static std::uint32_t littleEndian32(const unsigned char* bytes)
    {
        return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8)
               | (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    }

    S57CatalogRecord& base_;
    S57ChartItems& cell_;
    bool update_;
    int currentField_ = fNone;
    std::shared_ptr<S57Feature> feature_;
    std::shared_ptr<S57Vector> vector_;
    std::optional<S57FeatureAttribute> attribute_;
    std::optional<S57FeatureSpatial> spatial_;
    std::optional<S57VectorPointer> vectorPointer_;
    std::optional<S57Coordinate> coordinate_;
    std::optional<S57Depth> sounding_;
    std::uint32_t fsui_ = 0, fsix_ = 0, ffui_ = 0, ffix_ = 0, vpui_ = 0, vpix_ = 0, ccui_ = 0, ccix_ = 0;
};

bool readCell(ISO8211File& file, bool opened, bool update, S57CatalogRecord& base, S57ChartItems& cell,
              std::string* message)
{
    if (!opened) {
        if (message)
            *message = file.errorText();
        return false;
    }
    CellReader(base, cell, update).read(file);
    if (message)
        *message = file.status() == ISO8211Status::damaged ? file.errorText() : std::string();
    file.close();
    return true;
}

// ---- the object tree ----

void walkRecords(ISO8211File& file, ISO8211Wrap::TreeSink& sink)
{
    using Kind = ISO8211Wrap::TreeValue::Kind;
    Plans plans(file);
    while (ISO8211Record* record = file.nextRecord()) {
        sink.beginRecord();
        for (int i = 0; i < record->fieldCount(); ++i) {
            const ISO8211Field* field = record->fieldAt(i);
            const FieldPlan* plan = plans.planFor(field->descriptor());
            sink.beginField(field->descriptor()->tag());
            if (plan && !plan->subfields.empty()) {
                walkField(*field, *plan, INT32_MAX,
                          [&](int, std::size_t index, const SubfieldPlan& sub, const Value& value) {
                              ISO8211Wrap::TreeValue out;
                              out.subfield = sub.descriptor->name();
                              switch (sub.type) {
                              case ISO8211ValueType::integer:
                                  if (sub.binary && sub.binaryKind == 1) {
                                      out.kind = Kind::unsignedInteger;
                                      out.unsignedValue = value.code;
                                  } else {
                                      out.kind = Kind::signedInteger;
                                      out.signedValue = value.signedValue;
                                  }
                                  break;
                              case ISO8211ValueType::real:
                                  out.kind = Kind::real;
                                  out.realValue = static_cast<float>(
                                      sub.descriptor->readReal(ISO8211Bytes(value.bytes, value.length)));
                                  break;
                              case ISO8211ValueType::text:
                                  out.kind = Kind::text;
                                  out.text = S57Strings::utf8OrLatin1(value.text);
                                  break;
                              case ISO8211ValueType::binaryString:
                                  if (sub.descriptor->name() == "NAME" && value.complete && value.length >= 5) {
                                      out.kind = Kind::recordName;
                                      out.bytes = value.bytes;
                                  } else if (sub.descriptor->name() == "LNAM" && value.complete && value.length >= 8) {
                                      out.kind = Kind::longName;
                                      out.bytes = value.bytes;
                                  }
                                  break;
                              }
                              sink.value(out, index + 1 == plan->subfields.size());
                          });
            }
            sink.endField();
        }
        sink.endRecord();
    }
}

bool walkOpened(ISO8211File& file, bool opened, ISO8211Wrap::TreeSink& sink, std::string* message)
{
    if (!opened) {
        if (message)
            *message = file.errorText();
        return false;
    }
    walkRecords(file, sink);
    if (message)
        *message = file.status() == ISO8211Status::damaged ? file.errorText() : std::string();
    file.close();
    return true;
}

} // namespace

int ISO8211Wrap::fieldTagNumber(std::string_view tag)
{
    return tag.size() == 4 && lookup(kSortedFieldTags, tag) <= fVRPT ? lookup(kSortedFieldTags, tag) : 0;
}

int ISO8211Wrap::subfieldTagNumber(std::string_view tag)
{
    const int number = lookup(kSortedSubfieldTags, tag);
    return number <= sYCOO ? number : 0;
}

bool ISO8211Wrap::load(const std::string& catalogPath, S57CatalogRecords& into, std::string* problem)
{
    if (problem)
        problem->clear();
    ISO8211File file;
    if (!file.open(catalogPath)) {
        if (problem)
            *problem = file.errorText();
        return false;
    }
    const std::string folder = S57Paths::folderOf(catalogPath);
    Plans plans(file);
    bool added = false;
    std::size_t entries = 0;
    // Files the catalogue lists that are not there: kept and marked, never dropped in silence
    // (where a chart shows nothing, it is not known to be clear water).
    std::vector<std::shared_ptr<S57CatalogRecord>> absent;
    while (ISO8211Record* record = file.nextRecord()) {
        auto entry = std::make_shared<S57CatalogRecord>();
        bool refused = false;
        for (int i = 0; i < record->fieldCount(); ++i) {
            const ISO8211Field* field = record->fieldAt(i);
            const FieldPlan* plan = plans.planFor(field->descriptor());
            if (!plan || plan->tag != fCATD)
                continue;
            walkField(*field, *plan, 1, [&](int, std::size_t, const SubfieldPlan& sub, const Value& value) {
                const auto real = [&] {
                    return static_cast<float>(sub.descriptor->readReal(ISO8211Bytes(value.bytes, value.length)));
                };
                switch (sub.tag) {
                case sFILE: {
                    const std::optional<std::vector<std::string>> components =
                        S57Paths::catalogComponents(S57Strings::utf8OrLatin1(value.text));
                    if (!components) {
                        refused = true;
                    } else if (!components->empty()) {
                        entry->setPath(S57Paths::resolve(folder, *components));
                    }
                    break;
                }
                case sLFIL: entry->setDescription(S57Strings::utf8OrLatin1(value.text)); break;
                case sIMPL: entry->setFormat(S57Strings::utf8OrLatin1(value.text)); break;
                case sSLAT: entry->setSouthLatitude(real()); break;
                case sWLON: entry->setWestLongitude(real()); break;
                case sNLAT: entry->setNorthLatitude(real()); break;
                case sELON: entry->setEastLongitude(real()); break;
                case sCOMT: entry->setComment(value.text); break;
                case sCRCS: entry->setCrc(value.text); break;
                default: break;
                }
            });
        }
        if (refused || entry->path().empty() || entry->format() != "BIN")
            continue;
        ++entries;
        if (entry->extension() == "000")
            entry->setBinaryPrimary(true);
        std::error_code error;
        if (!std::filesystem::is_regular_file(entry->path(), error)) {
            entry->setFileMissing(true);
            entry->setAbleToLoad(false);
            absent.push_back(std::move(entry));
            continue;
        }
        into.addS57CatalogRecord(std::move(entry));
        added = true;
    }
    // A set of which no file is there is refused whole, as before; otherwise its missing files
    // join it marked, and each base cell says where it stops: at its own file, or at its first
    // update that is missing (it can be drawn only as far as the updates before it).
    if (added) {
        std::sort(absent.begin(), absent.end(), [](const auto& a, const auto& b) { return a->key() < b->key(); });
        for (const std::shared_ptr<S57CatalogRecord>& entry : absent) {
            const bool update = entry->extension() != "000";
            const std::shared_ptr<S57CatalogRecord> base =
                update ? into.recordForKey(entry->baseName() + ".000") : entry;
            if (base && base->missing().empty())
                base->setMissing(S57CatalogRecord::missingFileReason(entry->key(), update));
        }
        for (std::shared_ptr<S57CatalogRecord>& entry : absent)
            if (!into.recordForKey(entry->key()))  // a file of that name that is there stands
                into.addS57CatalogRecord(std::move(entry));
    }
    // A catalogue cut short or damaged part way keeps the entries read before the damage, and
    // says so: the cells listed after it are missing from the set.
    if (problem) {
        if (file.status() == ISO8211Status::damaged)
            *problem = file.errorText();
        else if (!added && entries == 0)
            *problem = catalogPath + ": it lists no chart file";
        else if (!added)
            *problem = catalogPath + ": none of the " + std::to_string(absent.size())
                       + " chart files it lists is beside it";
    }
    file.close();
    return added;
}

bool ISO8211Wrap::load(S57CatalogRecord& base, const S57CatalogRecord& file, S57ChartItems& cell, std::string* message)
{
    return loadPath(base, file.path(), cell, message);
}

bool ISO8211Wrap::loadPath(S57CatalogRecord& base, const std::string& path, S57ChartItems& cell, std::string* message)
{
    ISO8211File file;
    const bool opened = file.open(path);
    return readCell(file, opened, path != base.path(), base, cell, message);
}

bool ISO8211Wrap::loadData(S57CatalogRecord& base, std::vector<unsigned char> bytes, const std::string& name,
                           S57ChartItems& cell, std::string* message)
{
    ISO8211File file;
    const bool opened = file.openData(std::move(bytes), name);
    return readCell(file, opened, name != base.path(), base, cell, message);
}

bool ISO8211Wrap::walkTree(const std::string& path, TreeSink& sink, std::string* message)
{
    ISO8211File file;
    const bool opened = file.open(path);
    return walkOpened(file, opened, sink, message);
}

bool ISO8211Wrap::walkTreeData(std::vector<unsigned char> bytes, const std::string& name, TreeSink& sink,
                               std::string* message)
{
    ISO8211File file;
    const bool opened = file.openData(std::move(bytes), name);
    return walkOpened(file, opened, sink, message);
}

} // namespace marlix
