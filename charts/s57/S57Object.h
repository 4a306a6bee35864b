#pragma once
// The readable object of a feature: its attributes under readable English keys ("depth minimum",
// "color", "name") with typed values, its feature and cell, the objects of the features it points
// to (children) and the one that points to it (parent), the outline it was last drawn with (its
// hit path, for picking) and a few cached values. The object vocabulary (S57ObjectsModel) makes
// and fills it; renderers, the pick report and the chart library read it.
//
// Values are one of three kinds, fixed by the attribute: a non-empty list of S-57 value codes, a
// number that is never 0 (exception: "sector1" and "sector2" are kept at 0, a sector limit of
// 000 degrees is common and must not make a light lose its sector) or a non-empty UTF-8 text.
//
// Ownership: the feature holds its object; the object refers to its feature weakly and to its cell
// by a pointer the vocabulary clears when the feature leaves the cell or the cell is removed
// (s57ChartItems() is also null once the feature is gone). A parent holds its children; a child
// refers to its parent weakly.
//
// The dictionary, links and cached values are standard library only, so the cell reader and the
// catalogue can use objects without Qt; the hit path and the colours are Qt and are defined with
// the drawing code (S57ObjectChart.cpp).
//
// Threads: made and filled on the chart-loading thread; read on the main thread once the cell is
// handed over. Hit paths and the colour cache are written on the main thread while drawing.

#include <cstdint>
#include <map>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class QColor;
class QPainterPath;
class QPointF;

namespace marlix {

class S57ChartItems;
class S57Color;
class S57Feature;

class S57Object {
public:
    using Codes = std::vector<int>;
    // A list of value codes, a number or a text.
    using Value = std::variant<Codes, double, std::string>;
    // What the cached minimum scale and depths hold before they are worked out.
    static constexpr int kNotWorkedOut = -1000;

    S57Object() = default;
    virtual ~S57Object();
    S57Object(const S57Object&) = delete;
    S57Object& operator=(const S57Object&) = delete;

    static std::shared_ptr<S57Object> s57Object() { return std::make_shared<S57Object>(); }

    // ---- dictionary ----
    // Stores the value under the key, replacing an earlier one.
    void add(Value value, const std::string& key);
    void remove(std::string_view key);
    void removeAll();
    int count() const { return static_cast<int>(dictionary_.size()); }
    // The keys in case-insensitive order.
    std::vector<std::string> allKeys() const;
    // Null when the key is not stored.
    const Value* objectForKey(std::string_view key) const;

    // ---- links ----
    // Drops the feature and cell referred to so far and refers to these (either may be null).
    void setS57Feature(S57ChartItems* cell, const std::shared_ptr<S57Feature>& feature);
    std::shared_ptr<S57Feature> s57Feature() const { return feature_.load(std::memory_order_acquire).lock(); }
    // Null once the link is cleared or the feature is gone.
    S57ChartItems* s57ChartItems() const
    {
        return feature_.load(std::memory_order_acquire).expired() ? nullptr : cell_.load(std::memory_order_acquire);
    }

    void setParentS57Object(const std::shared_ptr<S57Object>& parent) { parent_ = parent; }
    std::shared_ptr<S57Object> parent() const { return parent_.lock(); }
    void addChildS57Object(std::shared_ptr<S57Object> child);
    void removeChildS57Object(const S57Object* child);
    void removeAllChildS57Objects() { children_.clear(); }
    const std::vector<std::shared_ptr<S57Object>>& childS57Objects() const { return children_; }
    int childObjectCount() const { return static_cast<int>(children_.size()); }
    bool hasChildS57Object(const S57Object* object) const;
    void setAsChild() { child_ = true; }
    void clearChild() { child_ = false; }
    bool child() const { return child_; }

    // ---- hit path (Qt; S57ObjectChart.cpp), in chart points ----
    // Stores the path only when none is stored: the first outline drawn since the last reset wins.
    void setHitPath(const QPainterPath& path);
    void resetHitPath() { hitPath_.reset(); }
    // Null when not drawn since the last reset.
    const QPainterPath* hitPath() const { return hitPath_.get(); }
    // False for the no-position point (-10000, -10000) and without a (non-empty) path.
    bool containsPoint(const QPointF& point) const;
    // Width times height of the path's bounding box; 0 without a (non-empty) path.
    double area() const;

    // ---- colour ----
    // The whole "color" list, or null.
    const Codes* colors() const;
    // The colour-table entry of the first "color" code (Qt; S57ObjectChart.cpp); null when the key
    // is missing or the code lies beyond the table.
    const S57Color* s57Color() const;
    // The display colour, that of s57Color(); invalid when there is none (Qt; S57ObjectChart.cpp).
    // Worked out at each call (a look-up in the colour table), so drawing threads only read.
    QColor color() const;

    // ---- typed attribute accessors ----
    // The first code of a list value; 0 when the key is missing or not a list.
    int intValue(std::string_view key) const;
    // The number stored under the key; 0 when missing.
    double floatValue(std::string_view key) const;
    // The number stored under the key, or nothing.
    std::optional<double> numberValue(std::string_view key) const;
    // The text stored under the key, or null.
    const std::string* stringValue(std::string_view key) const;
    // The list stored under the key, or null.
    const Codes* codesValue(std::string_view key) const;

    int condition() const { return intValue("condition"); }
    int coverage() const { return intValue("coverage"); }
    int light() const { return intValue("light"); }
    int obstruction() const { return intValue("obstruction"); }
    int restriction() const { return intValue("restriction"); }
    int shorelineConstruction() const { return intValue("shoreline construction"); }
    int dayMarkShape() const { return intValue("daymark shape"); }
    int visibility() const { return intValue("visibility"); }
    int waterLevel() const { return intValue("water level"); }
    int wreck() const { return intValue("wreck"); }
    double elevation() const { return floatValue("elevation"); }
    double nominalRange() const { return floatValue("nominal range"); }
    double orientation() const { return floatValue("orientation"); }
    double signalPeriod() const { return floatValue("signal period"); }
    double radius() const { return floatValue("radius"); }
    double valueOfSounding() const { return floatValue("value of sounding"); }
    // Present also for a limit of 0 (000 degrees).
    std::optional<double> sector1() const { return numberValue("sector1"); }
    std::optional<double> sector2() const { return numberValue("sector2"); }
    // Null when not stored.
    const std::string* nameText() const { return stringValue("name"); }
    const std::string* informationText() const { return stringValue("information"); }
    const std::string* text() const { return stringValue("text"); }
    const Codes* characteristic() const { return codesValue("characteristic"); }
    const Codes* natureOfSurface() const { return codesValue("nature of surface"); }
    const Codes* natureOfSurfaceQualifier() const { return codesValue("nature of surface qualifier"); }
    const Codes* turbulence() const { return codesValue("turbulence"); }
    // The text of "zoom level <n>", or null.
    const std::string* zoomLevel(unsigned n) const;

    // The name and information texts, empty when not stored (the catalogue lists and sorts by
    // name). Setting an empty text removes the key.
    const std::string& name() const;
    const std::string& information() const;
    void setName(std::string name);
    void setInformation(std::string information);

    // ---- cached values ----
    // The minimum display scale (denominator), worked out once: "minimum scale" (at least 5000),
    // else a default by the navigational purpose of the cell's catalogue record (1: 10,000,000,
    // 2: 1,500,000, 3: 500,000, 4: 150,000, 5: 50,000, 6: 5,000); kNotWorkedOut without a cell
    // or record, and then the next call tries again.
    int scale();
    // Metres; 0 when not stored (a depth of 0 is never stored).
    float depthMinimum();
    float depthMaximum();
    // Drops the cached scale and depths (after the values were rebuilt). The caches are atomic:
    // the chart picture's drawing threads and the main thread may work them out at once (the
    // same value).
    void resetCaches();

private:
    struct CaseInsensitiveLess {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };

    std::map<std::string, Value, std::less<>> dictionary_;
    // Cleared on the main thread when the cell is unloaded, while a picture drawn on a worker
    // may still read them.
    std::atomic<std::weak_ptr<S57Feature>> feature_;
    std::atomic<S57ChartItems*> cell_{nullptr};
    // Qt path, created and deleted by the drawing code (the shared_ptr carries its deleter).
    std::shared_ptr<QPainterPath> hitPath_;
    std::weak_ptr<S57Object> parent_;
    std::vector<std::shared_ptr<S57Object>> children_;
    bool child_ = false;
    std::atomic<int> scale_{kNotWorkedOut};
    std::atomic<float> depthMaximum_{kNotWorkedOut};
    std::atomic<float> depthMinimum_{kNotWorkedOut};
};

} // namespace marlix
