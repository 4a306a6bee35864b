#pragma once
// The fifteen feature classes. The converter (IHOS57toDrellow) picks one by object class and sets
// its own fields right after creation; afterwards the answers are pure functions of fixed fields.
//
//   class             drawn  maxScale            order  stroke        fill          area   path        hit
//   TextFeature                150000             11                   black         no     renderPath
//   LandFeature                                   8      LANDA         LANDA
//   LineFeature                none for CTNARE,   10                   black         no
//                              COALNE, else 500000
//   LakeFeature                250000             9      DEPVS         DEPVS
//   AreaFeature                150000 for UNSARE, 10                   black
//                              else 500000
//   SoundingFeature            250000             8                    black
//   DepthFeature                                  2      by minimum    by minimum                       yes
//   CoverageFeature   !negative                   0/1    black/DEPDW   black/DEPDW
//   ElevationFeature
//   ContourFeature                                5      DEPCN         DEPCN         no
//   SeaBedFeature              150000             8                                  no
//   SymbolFeature              150000             30     purple                      no                 yes
//   InfoFeature       no                                                                                yes
//   UnknownFeature                                6      red
//   CoastlineFeature                              10                   black         no                 with attributes
// (empty: the plain feature's answer). Intersection: "centre ×2" (text, elevation, seabed) meets
// the extent or holds its centre within the rectangle grown by half its size on each side;
// "centre ×3" (symbol) the same grown by its whole size; "widened ×2" (land, lake) the grown
// rectangle meets the extent. Fixed colours come from the first engine's shared renderer (day
// table), each asked once for the process.
//
// Labels (names, soundings, elevations, seabed texts) are drawn with the text pens (TextPens.h);
// units are read from UnitsModel and the large-text switch from TextPens at every drawing.
// "Centred at q" draws the text with its line box's lower-left corner at q − (width, height) / 2.

#include "engine/render/Feature.h"
#include "store/ui/Pen.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace marlix {

// Feet per metre, 100 / (12 × 2.54) in double precision, used in single precision.
inline const float kFeetPerMetre = static_cast<float>(100.0 / (12.0 * 2.54));

class TextFeature : public Feature {
public:
    using Feature::Feature;
    bool largeFont = false;
    bool renderPath = false;

    std::optional<std::int64_t> maxScale() const override { return 150000; }
    int drawOrder() const override { return 11; }
    std::optional<QColor> fillColor() const override { return QColor(Qt::black); }
    bool isArea() const override { return false; }
    bool drawsPath() const override { return renderPath; }
    bool intersects(const GeoRect& rect) const override;
    void draw(QPainter& painter, const Map& map, const QRectF& rect, std::ostream& out = std::cout) const override;
    // The pen of the name by the large-text switch, largeFont and the scale.
    static const Pen& namePen(bool largeText, bool largeFont, unsigned scale);
};

class LandFeature : public Feature {
public:
    using Feature::Feature;
    int drawOrder() const override { return 8; }
    std::optional<QColor> strokeColor() const override;
    std::optional<QColor> fillColor() const override;
    bool intersects(const GeoRect& rect) const override;
    void draw(QPainter& painter, const Map& map, const QRectF& rect, std::ostream& out = std::cout) const override;
};

class LineFeature : public Feature {
public:
    using Feature::Feature;
    std::optional<std::int64_t> maxScale() const override;
    int drawOrder() const override { return 10; }
    std::optional<QColor> fillColor() const override { return QColor(Qt::black); }
    bool isArea() const override { return false; }
};

class LakeFeature : public Feature {
public:
    using Feature::Feature;
    std::optional<std::int64_t> maxScale() const override { return 250000; }
    int drawOrder() const override { return 9; }
    std::optional<QColor> strokeColor() const override;
    std::optional<QColor> fillColor() const override;
    bool intersects(const GeoRect& rect) const override;
    void draw(QPainter& painter, const Map& map, const QRectF& rect, std::ostream& out = std::cout) const override;
};

class AreaFeature : public Feature {
public:
    using Feature::Feature;
    std::optional<std::int64_t> maxScale() const override;
    int drawOrder() const override { return 10; }
    std::optional<QColor> fillColor() const override { return QColor(Qt::black); }
};

class SoundingFeature : public Feature {
public:
    using Feature::Feature;
    std::optional<std::int64_t> maxScale() const override { return 250000; }
    int drawOrder() const override { return 8; }
    std::optional<QColor> fillColor() const override { return QColor(Qt::black); }
    // Soundings only: no path, look-up or symbol.
    void draw(QPainter& painter, const Map& map, const QRectF& rect, std::ostream& out = std::cout) const override;
    // The text of a stored depth (tenths of a metre) in a depth unit (0 feet, 1 metres, 2
    // fathoms); none for another unit.
    static std::optional<QString> depthText(float depth, std::uint32_t unit);
    // The size of a depth label in the sounding pen, kept for the process (at most
    // kSizesKept labels: depths in whole units, a few kilobytes).
    static QSizeF soundingSize(const QString& label);
    static constexpr std::size_t kSizesKept = 4096;
};

class DepthFeature : public Feature {
public:
    using Feature::Feature;
    // Metres; not a number when the cell gives none.
    float minimum = 0;
    float maximum = 0;

    int drawOrder() const override { return 2; }
    std::optional<QColor> strokeColor() const override { return depthColor(minimum); }
    std::optional<QColor> fillColor() const override { return depthColor(minimum); }
    bool isHitTestable() const override { return true; }
    // Deeper areas first, so shallower ones paint over them.
    bool drawsBefore(const Feature& other) const override;
    // Only under a projection the area has already been pathed (drawn) under.
    bool contains(const Map& map, const QPointF& point) const override;
    // DEPIT below 0, DEPVS below 1.8, DEPMS below 5.4, DEPMD below 9.1, else (and for not a
    // number) DEPDW.
    static const char* depthToken(float minimum);
    static std::optional<QColor> depthColor(float minimum);
};

class CoverageFeature : public Feature {
public:
    using Feature::Feature;
    bool negative = false;

    bool isDrawn() const override { return !negative; }
    int drawOrder() const override { return negative ? 0 : 1; }
    std::optional<QColor> strokeColor() const override;
    std::optional<QColor> fillColor() const override { return strokeColor(); }
};

class ElevationFeature : public Feature {
public:
    using Feature::Feature;
    float elevation = 0; // metres

    bool intersects(const GeoRect& rect) const override;
    void draw(QPainter& painter, const Map& map, const QRectF& rect, std::ostream& out = std::cout) const override;
    // The text of an elevation by the surface distance unit; none for a unit outside 0 to 4, an
    // elevation that is not finite (no ELEVAT) or a foot value that does not fit an integer.
    static std::optional<QString> elevationText(float elevation, std::uint32_t unit);
};

class ContourFeature : public Feature {
public:
    using Feature::Feature;
    int drawOrder() const override { return 5; }
    std::optional<QColor> strokeColor() const override;
    std::optional<QColor> fillColor() const override { return strokeColor(); }
    bool isArea() const override { return false; }
};

class SeaBedFeature : public Feature {
public:
    // The S-57 NATSUR codes.
    enum class Nature { mud = 1, clay = 2, silt = 3, sand = 4, stone = 5, gravel = 6, pebbles = 7, cobbles = 8,
                        rock = 9, lava = 11, coral = 14, shells = 17, boulder = 18 };
    // The S-57 NATQUA codes.
    enum class Qualify { fine = 1, medium = 2, coarse = 3, broken = 4, sticky = 5, soft = 6, stiff = 7,
                         volcanic = 8, calcareous = 9, hard = 10 };
    using Entry = std::pair<Nature, std::optional<Qualify>>;
    static std::optional<Nature> nature(long long code);
    static std::optional<Qualify> qualify(long long code);
    static QString caseName(Nature nature);
    static QString caseName(Qualify qualify);

    using Feature::Feature;
    std::vector<Entry> natures;

    std::optional<std::int64_t> maxScale() const override { return 150000; }
    int drawOrder() const override { return 8; }
    bool isArea() const override { return false; }
    bool intersects(const GeoRect& rect) const override;
    void draw(QPainter& painter, const Map& map, const QRectF& rect, std::ostream& out = std::cout) const override;
    // "fine sand, mud and hard rock".
    QString seabedText() const;
};

class SymbolFeature : public Feature {
public:
    using Feature::Feature;
    std::optional<std::int64_t> maxScale() const override { return 150000; }
    int drawOrder() const override { return 30; }
    std::optional<QColor> strokeColor() const override { return QColor::fromRgbF(0.5, 0, 0.5); }
    bool isArea() const override { return false; }
    bool isHitTestable() const override { return true; }
    bool intersects(const GeoRect& rect) const override;
    // Whether the symbol was drawn under the map's projection in a rectangle holding the point.
    bool contains(const Map& map, const QPointF& point) const override;
};

class InfoFeature : public Feature {
public:
    using Feature::Feature;
    bool isDrawn() const override { return false; }
    bool isHitTestable() const override { return true; }
    bool contains(const Map& map, const QPointF& point) const override;
};

class UnknownFeature : public Feature {
public:
    using Feature::Feature;
    int drawOrder() const override { return 6; }
    std::optional<QColor> strokeColor() const override { return QColor::fromRgbF(1, 0, 0); }
};

class CoastlineFeature : public Feature {
public:
    using Feature::Feature;
    int drawOrder() const override { return 10; }
    std::optional<QColor> fillColor() const override { return QColor(Qt::black); }
    bool isArea() const override { return false; }
    // When the record has attributes besides SORDAT and SORIND.
    bool isHitTestable() const override;
    bool contains(const Map& map, const QPointF& point) const override;
    // Its path in CSTLN of the engine's library, width 1, no fill or symbol.
    void draw(QPainter& painter, const Map& map, const QRectF& rect, std::ostream& out = std::cout) const override;
    bool placesMarks() const override { return showObjectType(); }
};

} // namespace marlix
