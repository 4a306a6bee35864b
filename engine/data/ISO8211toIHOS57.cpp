/*
 * Turns the tree of one ISO 8211 cell into an IHOChart, or into one log line when something in it
 * does not conform. A Conversion walks the records twice: first for the DSPM factors, then for the
 * identification, features and vectors, which need those factors. Small readers check each value's
 * presence and kind and hand the first fault to fail; an empty, null or false result then travels
 * up through the callers and ends the walk. The results gather in the members and move into the
 * chart only at the end, so no partly filled chart comes out.
 */
#include "engine/data/ISO8211toIHOS57.h"

#include <array>
#include <limits>
#include <ostream>
#include <string>

namespace marlix {

namespace {

// The walk over one file. Every read checks presence and kind; the first fault ends the walk
// and is kept as "[field: TAG] reason" with the record's place.
class Conversion {
public:
    explicit Conversion(const ISOFile& file) : file_(file) {}

    // Moves the gathered members into the chart at the end, so one Conversion serves one run.
    std::shared_ptr<const IHOChart> run()
    {
        const auto& records = file_.records();
        // The factors first: a DSPM after the vectors must not leave them in other units.
        for (place_ = 1; place_ <= records.size(); ++place_) {
            const ISORecord& record = *records[place_ - 1];
            // This pass looks at DSPM records alone, so a fault in a late DSPM is reported before
            // a fault in any earlier record of another kind. When several DSPM records are
            // present, each overwrites the factors and the last one counts.
            if (record.recordType() == FieldType::recordDataParameter && !parameters(record))
                return nullptr;
        }
        // Each list gets room for the worst case, all records being of its kind, so neither grows
        // during the walk; the spare room is given back before the chart takes the lists.
        features_.reserve(records.size());
        vectors_.reserve(records.size());
        for (place_ = 1; place_ <= records.size(); ++place_) {
            const std::shared_ptr<const ISORecord>& record = records[place_ - 1];
            bool ok = true;
            switch (record->recordType().value()) {
            case FieldType::recordDataIdentifier: ok = identification(*record); break;
            case FieldType::recordDataParameter: break; // read above
            case FieldType::recordFeatureIdentifier: ok = feature(record); break;
            case FieldType::recordVectorIdentifier: ok = vector(record); break;
            default:
                return fail(record->fields()[1].name(), "a record of another kind than DSID, DSPM, FRID or VRID");
            }
            if (!ok)
                return nullptr;
        }
        features_.shrink_to_fit();
        vectors_.shrink_to_fit();
        return std::make_shared<const IHOChart>(std::move(key_), scale_, updateNo_, std::move(dataSetName_),
                                                std::move(features_), std::move(vectors_));
    }

    const std::string& failure() const { return failure_; }

private:
    // Returns a null pointer so that run can fail and return its null chart in one statement; the
    // readers ignore the result and return their own empty value. The record's place comes from
    // place_, which has to stand on the record being read.
    std::nullptr_t fail(std::string_view tag, const std::string& reason)
    {
        failure_ = "[record: " + std::to_string(place_) + "][field: " + std::string(tag) + "] " + reason;
        return nullptr;
    }

    // Gives "value 2 (OBJL)" for a labelled subfield and "value 2" when the label is empty, so the
    // message still points to one place.
    static std::string describe(std::string_view label, std::size_t position)
    {
        return "value " + std::to_string(position) + (label.empty() ? std::string() : " (" + std::string(label) + ")");
    }

    // By label on row 0 of the first field `tag`.
    const ISOData* labelled(const ISORecord& record, std::string_view tag, std::string_view label)
    {
        const ISOData* data = record.data(tag, 0, label);
        if (!data)
            fail(tag, "subfield " + std::string(label) + " missing");
        return data;
    }
    // Empty means that the failure is already noted, so callers only have to stop. The kind has to
    // match exactly: a value held as signed is refused even when it is not negative.
    std::optional<std::uint64_t> unsignedLabelled(const ISORecord& record, std::string_view tag,
                                                  std::string_view label)
    {
        const ISOData* data = labelled(record, tag, label);
        if (!data)
            return std::nullopt;
        if (!data->uintValue())
            fail(tag, "subfield " + std::string(label) + " is not an unsigned integer");
        return data->uintValue();
    }
    // The pointer leads into the record itself, not to a copy, and holds as long as the tree does.
    // The kind is tested first because stringValue is an empty optional for any other kind, with
    // no text to point at.
    const std::string* textLabelled(const ISORecord& record, std::string_view tag, std::string_view label)
    {
        const ISOData* data = labelled(record, tag, label);
        if (!data)
            return nullptr;
        if (!data->stringValue()) {
            fail(tag, "subfield " + std::string(label) + " is not a text");
            return nullptr;
        }
        return &*data->stringValue();
    }

    // By position in one row.
    const ISOData* at(const ISOField& field, std::size_t row, std::size_t position)
    {
        // Only the position is checked here. The row has to exist already: callers either loop
        // over the field's rows or test for an empty field before they ask for row 0.
        const std::vector<ISOData>& datas = field.rows()[row].datas();
        if (position >= datas.size()) {
            fail(field.name(), "row " + std::to_string(row) + " has no value " + std::to_string(position));
            return nullptr;
        }
        return &datas[position];
    }
    std::optional<std::uint64_t> unsignedAt(const ISOField& field, std::size_t row, std::size_t position)
    {
        const ISOData* data = at(field, row, position);
        if (!data)
            return std::nullopt;
        if (!data->uintValue())
            fail(field.name(), "row " + std::to_string(row) + " " + describe(data->name(), position)
                                   + " is not an unsigned integer");
        return data->uintValue();
    }
    std::optional<std::int64_t> signedAt(const ISOField& field, std::size_t row, std::size_t position)
    {
        const ISOData* data = at(field, row, position);
        if (!data)
            return std::nullopt;
        if (!data->intValue())
            fail(field.name(), "row " + std::to_string(row) + " " + describe(data->name(), position)
                                   + " is not a signed integer");
        return data->intValue();
    }
    // The key is built by IHORecord::key from the record name and number, the one form in which
    // FSPT and VRPT rows refer to other records. Whether the target exists in this cell is not
    // checked here.
    std::optional<std::string> pointerAt(const ISOField& field, std::size_t row)
    {
        const ISOData* data = at(field, row, 0);
        if (!data)
            return std::nullopt;
        if (!data->recordValue()) {
            fail(field.name(), "row " + std::to_string(row) + " " + describe(data->name(), 0)
                                   + " is not a record pointer");
            return std::nullopt;
        }
        return IHORecord::key(static_cast<std::uint64_t>(data->recordValue()->rcnm()),
                              static_cast<std::uint64_t>(data->recordValue()->rcid()));
    }

    // A pointer row: the record pointer, then N unsigned values (three in a feature's FSPT,
    // four in a vector's VRPT). False, with the failure logged, when one is missing or of
    // another kind.
    template <std::size_t N>
    bool pointerRow(const ISOField& field, std::size_t row, std::string& key, std::array<std::uint64_t, N>& values)
    {
        std::optional<std::string> pointer = pointerAt(field, row);
        if (!pointer)
            return false;
        // Position 0 holds the record pointer, so flag i stands at position i + 1: with N = 3 the
        // positions read are 1, 2 and 3.
        for (std::size_t i = 0; i < N; ++i) {
            const std::optional<std::uint64_t> value = unsignedAt(field, row, i + 1);
            if (!value)
                return false;
            values[i] = *value;
        }
        // Set only after all values were read, so a failed row leaves the caller's key untouched.
        key = std::move(*pointer);
        return true;
    }

    // Null means that the record has no such field, which is no fault for the optional fields
    // looked up here. Further fields with the same tag are not looked at.
    static const ISOField* firstField(const ISORecord& record, std::string_view tag)
    {
        for (const ISOField& field : record.fields()) {
            if (field.name() == tag)
                return &field;
        }
        return nullptr;
    }

    // For AGEN 550 and DSNM "AB123456.000" the key is "[550][AB123456.000]". The members are set
    // only after all three subfields were read; a second DSID record would replace the values of
    // the first.
    bool identification(const ISORecord& record)
    {
        const std::optional<std::uint64_t> agen = unsignedLabelled(record, "DSID", "AGEN");
        if (!agen)
            return false;
        const std::string* dsnm = textLabelled(record, "DSID", "DSNM");
        if (!dsnm)
            return false;
        const std::string* updn = textLabelled(record, "DSID", "UPDN");
        if (!updn)
            return false;
        const std::optional<std::int64_t> number = ISO8211toIHOS57::updateNumber(*updn);
        if (!number) {
            fail("DSID", "subfield UPDN \"" + *updn + "\" is not a decimal integer");
            return false;
        }
        // Made in a new string: GCC 12 warns falsely (-Wrestrict) when "[" starts a concatenation.
        std::string key(1, '[');
        key.append(std::to_string(*agen)).append("][").append(*dsnm).push_back(']');
        key_ = std::move(key);
        updateNo_ = *number;
        dataSetName_ = *dsnm;
        return true;
    }

    bool parameters(const ISORecord& record)
    {
        const std::optional<std::uint64_t> scale = unsignedLabelled(record, "DSPM", "CSCL");
        if (!scale)
            return false;
        const std::optional<std::uint64_t> comf = unsignedLabelled(record, "DSPM", "COMF");
        if (!comf)
            return false;
        const std::optional<std::uint64_t> somf = unsignedLabelled(record, "DSPM", "SOMF");
        if (!somf)
            return false;
        // The factors are divisors in vector, and a 0 would give infinite or undefined coordinates
        // and depths without any error.
        if (*comf == 0 || *somf == 0) {
            fail("DSPM", std::string("subfield ") + (*comf == 0 ? "COMF" : "SOMF") + " is 0");
            return false;
        }
        scale_ = *scale;
        comf_ = static_cast<double>(*comf);
        somf_ = static_cast<double>(*somf);
        return true;
    }

    bool feature(const std::shared_ptr<const ISORecord>& record)
    {
        // The identifier is taken by place, as the second field, while FSPT and ATTF are searched
        // by tag and may be absent.
        const ISOField& frid = record->fields()[1];
        if (frid.rows().empty()) {
            fail(frid.name(), "no values");
            return false;
        }
        std::uint64_t values[5];
        for (std::size_t i = 0; i < 5; ++i) {
            const std::optional<std::uint64_t> value = unsignedAt(frid, 0, i);
            if (!value)
                return false;
            values[i] = *value;
        }

        std::vector<IHOFSPT> fspts;
        if (const ISOField* field = firstField(*record, "FSPT")) {
            fspts.reserve(field->rows().size());
            for (std::size_t row = 0; row < field->rows().size(); ++row) {
                std::string key;
                std::array<std::uint64_t, 3> flags;
                if (!pointerRow(*field, row, key, flags))
                    return false;
                fspts.push_back(IHOFSPT{std::move(key), flags[0], flags[1], flags[2]});
            }
        }

        // Made non-const because the attributes are appended below; it becomes a pointer to const
        // when it enters features_.
        auto made = std::make_shared<IHOFeature>(record, values[0], values[1], values[2], values[3], values[4],
                                                 std::move(fspts));
        if (const ISOField* field = firstField(*record, "ATTF")) {
            for (std::size_t row = 0; row < field->rows().size(); ++row) {
                const std::optional<std::uint64_t> attl = unsignedAt(*field, row, 0);
                if (!attl)
                    return false;
                // A code above the signed 64-bit range would change its value in the cast and
                // might match a wrong type, so the row is dropped like one with an unknown code.
                if (*attl > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    continue;
                const std::optional<AttributeType> type = AttributeType::init(static_cast<std::int64_t>(*attl));
                if (!type)
                    continue;
                // Read only once the type is known: a row with an unknown code is skipped even if
                // its value is missing, while the same gap under a known code fails the whole
                // cell.
                const ISOData* value = at(*field, row, 1);
                if (!value)
                    return false;
                if (!value->stringValue()) {
                    fail(field->name(), "row " + std::to_string(row) + " " + describe(value->name(), 1)
                                            + " is not a text");
                    return false;
                }
                made->appendAttribute(*type, *value->stringValue());
            }
        }
        features_.push_back(std::move(made));
        return true;
    }

    bool vector(const std::shared_ptr<const ISORecord>& record)
    {
        const ISOField& vrid = record->fields()[1];
        if (vrid.rows().empty()) {
            fail(vrid.name(), "no values");
            return false;
        }
        const std::optional<std::uint64_t> rcnm = unsignedAt(vrid, 0, 0);
        if (!rcnm)
            return false;
        const std::optional<std::uint64_t> rcid = unsignedAt(vrid, 0, 1);
        if (!rcid)
            return false;

        std::vector<IHOVRPT> vrpts;
        if (const ISOField* field = firstField(*record, "VRPT")) {
            vrpts.reserve(field->rows().size());
            for (std::size_t row = 0; row < field->rows().size(); ++row) {
                std::string key;
                std::array<std::uint64_t, 4> flags;
                if (!pointerRow(*field, row, key, flags))
                    return false;
                vrpts.push_back(IHOVRPT{std::move(key), flags[0], flags[1], flags[2], flags[3]});
            }
        }

        std::vector<IHOLatLon> latlons;
        std::vector<IHODepth> soundings;
        // SG3D is looked for only when there is no SG2D field, so at most one of the two lists is
        // filled. With neither field both stay empty and the vector is still made.
        if (const ISOField* field = firstField(*record, "SG2D")) {
            latlons.reserve(field->rows().size());
            for (std::size_t row = 0; row < field->rows().size(); ++row) {
                const std::optional<std::int64_t> y = signedAt(*field, row, 0);
                if (!y)
                    return false;
                const std::optional<std::int64_t> x = signedAt(*field, row, 1);
                if (!x)
                    return false;
                // Y comes before x in the row, and so latitude before longitude. With a factor of
                // 10,000,000 the integer 515000000 becomes 51.5.
                latlons.emplace_back(static_cast<double>(*y) / comf_, static_cast<double>(*x) / comf_);
            }
        } else if (const ISOField* field = firstField(*record, "SG3D")) {
            soundings.reserve(field->rows().size());
            for (std::size_t row = 0; row < field->rows().size(); ++row) {
                const std::optional<std::int64_t> y = signedAt(*field, row, 0);
                if (!y)
                    return false;
                const std::optional<std::int64_t> x = signedAt(*field, row, 1);
                if (!x)
                    return false;
                const std::optional<std::int64_t> z = signedAt(*field, row, 2);
                if (!z)
                    return false;
                // Worked out in double, where the product cannot overflow as an integer could, and
                // narrowed to float last. A z of 1234 with SOMF 100 gives 123.4 tenths of a metre;
                // with SOMF 10 a z of 123 stays 123.
                soundings.emplace_back(static_cast<double>(*y) / comf_, static_cast<double>(*x) / comf_,
                                       static_cast<float>(static_cast<double>(*z) * 10.0 / somf_));
            }
        }
        vectors_.push_back(std::make_shared<const IHOVector>(record, *rcnm, *rcid, std::move(vrpts),
                                                             std::move(latlons), std::move(soundings)));
        return true;
    }

    const ISOFile& file_;
    // Counts from 1 and is the loop counter of both passes in run, so fail can name the record
    // without being passed it.
    std::size_t place_ = 0;
    std::string failure_;

    std::string key_;
    std::uint64_t scale_ = 1;
    std::int64_t updateNo_ = 0;
    std::string dataSetName_;
    // Both divisors are nonzero from the start, and parameters replaces them only with nonzero
    // values.
    double comf_ = static_cast<double>(ISO8211toIHOS57::kCoordinateFactor);
    double somf_ = static_cast<double>(ISO8211toIHOS57::kSoundingFactor);
    std::vector<std::shared_ptr<const IHOFeature>> features_;
    std::vector<std::shared_ptr<const IHOVector>> vectors_;
};

} // namespace

// Each digit is subtracted from ten times the value so far: "-12" runs through 0, -1 and -12, and
// "12" takes the same steps and is negated at the end. A sign alone leaves an empty text and gives
// none.
std::optional<std::int64_t> ISO8211toIHOS57::updateNumber(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Accumulated negative, so the most negative 64-bit number reads too.
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Tests before the step, as signed overflow is undefined. The division rounds toward zero,
        // which gives the exact limit: at -922337203685477580 a digit 8 still fits and reaches the
        // minimum, while a digit 9 moves the limit to -922337203685477579 and is refused.
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart in 64 bits, so "9223372036854775808" is refused
        // without a minus sign and accepted with one.
        if (value == std::numeric_limits<std::int64_t>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

// The failure text already begins with its record and field brackets, so it follows the file
// bracket directly. The log is written only on failure.
std::shared_ptr<const IHOChart> ISO8211toIHOS57::convertChartFrom(const ISOFile& file, std::string_view name,
                                                                  std::ostream& log)
{
    Conversion conversion(file);
    std::shared_ptr<const IHOChart> chart = conversion.run();
    if (!chart) {
        log << "[ ISO8211toIHOS57 ][file: " << name << ']' << conversion.failure()
            << "; the cell is not converted\n";
        log.flush();
    }
    return chart;
}

} // namespace marlix
