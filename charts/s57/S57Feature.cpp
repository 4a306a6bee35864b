#include "charts/s57/S57Feature.h"

#include <algorithm>
#include <array>

namespace marlix {

std::atomic<std::uint64_t> S57Feature::reachGeneration_{0};

namespace {

struct ClassEntry {
    std::uint32_t code;
    const char* description;
};

// Object classes features may have; features of other classes are not kept. Ascending.
constexpr std::array<ClassEntry, 161> kClasses{{
    {1, "Administration Area"},
    {2, "Airport Area"},
    {3, "Anchorage Berth"},
    {4, "Anchorage Area"},
    {5, "Cardinal Beacon"},
    {6, "Isolated Danger Beacon"},
    {7, "Lateral Beacon"},
    {8, "Safe Water Beacon"},
    {9, "Special Purpose Beacon"},
    {10, "Berth"},
    {11, "Bridge"},
    {12, "Building"},
    {13, "Built Up Area"},
    {14, "Cardinal Buoy"},
    {15, "Installation Buoy"},
    {16, "Isolated Danger Buoy"},
    {17, "Lateral Buoy"},
    {18, "Safe Water Buoy"},
    {19, "Special Purpose Buoy"},
    {20, "Cable Area"},
    {21, "Cable Overhead"},
    {22, "Cable Submarine"},
    {23, "Canal"},
    {25, "Cargo Transhipment Area"},
    {26, "Causeway"},
    {27, "Caution Area"},
    {28, "Checkpoint"},
    {29, "Coastguard Station"},
    {30, "Coastline"},
    {31, "Contiguous Zone"},
    {32, "Continental Shelf Area"},
    {33, "Control Point"},
    {34, "Conveyor"},
    {35, "Crane"},
    {36, "Current Non Gravitational"},
    {38, "Dam"},
    {39, "Day Mark"},
    {40, "Deep Water Route Centerline"},
    {41, "Deep Water Route Part"},
    {42, "Depth Area"},
    {43, "Depth Contour"},
    {44, "Distance Mark"},
    {45, "Dock Area"},
    {46, "Dredged Area"},
    {47, "Dry Dock"},
    {48, "Dumping Ground"},
    {49, "Dyke"},
    {51, "Fairway"},
    {52, "Fence/Wall"},
    {53, "Ferry Route"},
    {54, "Fishery Zone"},
    {55, "Fishing Facility"},
    {56, "Fishing Ground"},
    {57, "Floating Dock"},
    {58, "Fog Signal"},
    {59, "Fortified Structure"},
    {61, "Gate"},
    {62, "Gridiron"},
    {63, "Harbor Area"},
    {64, "Harbor Facility"},
    {65, "Hulk"},
    {66, "Ice Area"},
    {67, "Icineration Area"},
    {68, "Inshore Traffic Zone"},
    {69, "Lake"},
    {71, "Land Area"},
    {72, "Land Elevation"},
    {73, "Land Region"},
    {74, "Landmark"},
    {75, "Light"},
    {76, "Light Float"},
    {77, "Light Vessel"},
    {79, "Lock Basin"},
    {80, "Log Pond"},
    {82, "Marine Farm"},
    {83, "Military Practice Area"},
    {84, "Mooring Facility"},
    {85, "Navigation Line"},
    {86, "Obstruction"},
    {87, "Offshore Platform"},
    {88, "Offshore Production Area"},
    {89, "Oil Barrier"},
    {90, "Pile"},
    {91, "Pilot Boarding Place"},
    {92, "Pipeline Area"},
    {93, "Pipeline overhead"},
    {94, "Pipeline submarine"},
    {95, "Pontoon"},
    {96, "Precautionary Area"},
    {97, "Production Area"},
    {98, "Pylon Support"},
    {99, "Radar Line"},
    {100, "Radar Range"},
    {101, "Radar Reflector"},
    {102, "Radar Station"},
    {103, "Radar Beacon"},
    {104, "Radio Calling In Point"},
    {105, "Radio Station"},
    {106, "Railway"},
    {107, "Rapids"},
    {108, "Recommended Route Centerline"},
    {109, "Recommended Track"},
    {110, "Recommended Traffic Lane"},
    {111, "Rescue Station"},
    {112, "Restricted Area"},
    {113, "Retro Reflector"},
    {114, "River"},
    {116, "Road"},
    {117, "Runway"},
    {118, "Sand waves"},
    {119, "Sea Area/Named Water Area"},
    {120, "Sea Plane Landing Area"},
    {121, "Seabed Area"},
    {122, "Shoreline Construction"},
    {123, "Signal Station"},
    {124, "Signal Station"},
    {125, "Silo/Tank"},
    {126, "Slope Topline"},
    {127, "Sloping Ground"},
    {128, "Small Craft Facility"},
    {129, "Sounding"},
    {130, "Spring"},
    {132, "Straight Territorial Sea Baseline"},
    {133, "Submarine Transit Lane"},
    {134, "Swept Area"},
    {135, "Territorial Sea Area"},
    {136, "Tidal Stream Harmonic Prediction"},
    {137, "Tidal Stream Non Harmonic Prediction"},
    {138, "Tidal Stream Panel Data"},
    {139, "Tidal Stream Time Series"},
    {140, "Tidal Harmonic Prediction"},
    {141, "Tidal Non Harmonic Prediction"},
    {142, "Tide Series"},
    {143, "Tideway"},
    {144, "Topmark"},
    {145, "Traffic Separation Line"},
    {146, "Traffic Separation Bound"},
    {147, "Traffic Separation Crossing"},
    {148, "Traffic Separation Lane"},
    {149, "Traffic Separation Roundabout"},
    {150, "Traffic Separation Zone"},
    {151, "Tunnel"},
    {152, "Two Way Route Part"},
    {153, "Underwater/Awash Rock"},
    {154, "Unsurveyed Area"},
    {155, "Vegetation"},
    {156, "Water Turbulence"},
    {157, "Water Fall"},
    {158, "Weed/Kelp"},
    {159, "Wreck"},
    {160, "Tidal Stream Flood/Ebb"},
    {300, "Accuracy Of Data"},
    {302, "Coverage"},
    {304, "Horizontal Datum Shift"},
    {305, "Nautical Publication Info"},
    {306, "Navigational System Of Marks"},
    {308, "Quality Of Data"},
    {309, "Sounding Datum"},
    {310, "Survey Reliability"},
    {312, "Vertical Datum"},
    {22001, "Annotation"},
}};

} // namespace

const std::string* S57Feature::classDescription(std::uint32_t objectCode)
{
    // Built once on first use (thread-safe static) and never freed.
    static const std::vector<std::string>* texts = [] {
        auto* list = new std::vector<std::string>();
        list->reserve(kClasses.size());
        for (const ClassEntry& entry : kClasses)
            list->emplace_back(entry.description);
        return list;
    }();
    const auto it = std::lower_bound(kClasses.begin(), kClasses.end(), objectCode,
                                     [](const ClassEntry& entry, std::uint32_t code) { return entry.code < code; });
    if (it == kClasses.end() || it->code != objectCode)
        return nullptr;
    return &(*texts)[static_cast<std::size_t>(it - kClasses.begin())];
}

std::vector<std::uint32_t> S57Feature::classCodes()
{
    std::vector<std::uint32_t> codes;
    for (const ClassEntry& entry : kClasses)
        codes.push_back(entry.code);
    return codes;
}

void S57Feature::setS57FSPC(const S57UpdateControl& control)
{
    fspc_ = control;
    fspc_.removeFrom(spatials_);
}

void S57Feature::setS57FFPC(const S57UpdateControl& control)
{
    ffpc_ = control;
    ffpc_.removeFrom(records_);
}

void S57Feature::addS57FeatureAttribute(S57FeatureAttribute attribute, bool modify)
{
    if (modify) {
        const auto it = std::find_if(attributes_.begin(), attributes_.end(), [&](const S57FeatureAttribute& a) {
            return a.getCode() == attribute.getCode();
        });
        if (attribute.stringValue() == kDeleteValue) {
            if (it != attributes_.end())
                attributes_.erase(it);
            return;
        }
        if (it != attributes_.end()) {
            *it = std::move(attribute);
            return;
        }
    }
    attributes_.push_back(std::move(attribute));
}

const std::string* S57Feature::featureAttributeStringValue(int index) const
{
    if (index < 0 || index >= static_cast<int>(attributes_.size()))
        return nullptr;
    return &attributes_[static_cast<std::size_t>(index)].stringValue();
}

int S57Feature::featureAttributeIntValue(int index) const
{
    const std::string* value = featureAttributeStringValue(index);
    return value ? S57FeatureAttribute::intOf(*value) : 0;
}

double S57Feature::featureAttributeFloatValue(int index) const
{
    if (index < 0 || index >= static_cast<int>(attributes_.size()))
        return 0.0;
    return attributes_[static_cast<std::size_t>(index)].floatValue();
}

std::vector<int> S57Feature::featureAttributeIntValues(int index) const
{
    if (index < 0 || index >= static_cast<int>(attributes_.size()))
        return {};
    return attributes_[static_cast<std::size_t>(index)].intValues();
}

std::uint32_t S57Feature::featureAttributeCode(int index) const
{
    if (index < 0 || index >= static_cast<int>(attributes_.size()))
        return 0;
    return attributes_[static_cast<std::size_t>(index)].getCode();
}

const S57FeatureAttribute* S57Feature::attributeForCode(std::uint32_t code) const
{
    for (const S57FeatureAttribute& attribute : attributes_) {
        if (attribute.getCode() == code)
            return &attribute;
    }
    return nullptr;
}

// ---- what drawing keeps ----

std::shared_ptr<const S57Feature::Drawing> S57Feature::drawing(std::uint64_t generation) const
{
    std::shared_ptr<const Drawing> kept = drawing_.load(std::memory_order_acquire);
    return kept && kept->generation == generation ? kept : nullptr;
}

bool S57Feature::hasEdgePath(std::uint64_t generation) const
{
    const std::shared_ptr<const Drawing> kept = drawing(generation);
    return kept && kept->outline;
}

std::optional<S57Feature::DrawnReach> S57Feature::drawnReach(std::uint64_t generation) const
{
    const std::shared_ptr<const Drawing> kept = drawing(generation);
    if (!kept || !kept->reach || kept->reachLupt != lupt_.load(std::memory_order_acquire).get())
        return std::nullopt;
    return kept->reach;
}

void S57Feature::setDrawnReach(std::uint64_t generation, const DrawnReach& reach)
{
    const S52Lupt* lupt = lupt_.load(std::memory_order_acquire).get();
    publish(generation, [&](Drawing& d) {
        d.reach = reach;
        d.reachLupt = lupt;
    });
    reachGeneration_.fetch_add(1, std::memory_order_relaxed);
}

void S57Feature::setS52Lupt(std::shared_ptr<const S52Lupt> lupt)
{
    lupt_.store(std::move(lupt), std::memory_order_release);
    dropDrawnReach();
}

void S57Feature::dropDrawnReach()
{
    // A reach measured with another entry is not read (drawnReach compares them); an index of
    // reaches must still be made again.
    if (drawing_.load(std::memory_order_acquire))
        reachGeneration_.fetch_add(1, std::memory_order_relaxed);
}

void S57Feature::dropOutline(std::uint64_t generation)
{
    std::shared_ptr<const Drawing> kept = drawing_.load(std::memory_order_acquire);
    for (;;) {
        if (!kept || (kept->generation == generation && !kept->outline && !kept->spans))
            return;
        std::shared_ptr<const Drawing> next;
        if (kept->generation == generation) {
            auto copy = std::make_shared<Drawing>(*kept);
            copy->outline.reset();
            copy->spans.reset();
            next = std::move(copy);
        }
        if (drawing_.compare_exchange_weak(kept, next, std::memory_order_acq_rel, std::memory_order_acquire))
            break;
    }
    if (kept && kept->reach)
        reachGeneration_.fetch_add(1, std::memory_order_relaxed);
}

void S57Feature::resetEdgePath()
{
    if (drawing_.exchange(nullptr, std::memory_order_acq_rel))
        reachGeneration_.fetch_add(1, std::memory_order_relaxed);
}

bool S57Feature::hasScaledEdgePath(std::uint64_t generation, double factor) const
{
    const std::shared_ptr<const Drawing> kept = drawing(generation);
    return kept && kept->scaled && kept->scaledFactor == factor;
}

} // namespace marlix
