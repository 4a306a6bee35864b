#pragma once
// Draws the features of loaded S-57 cells into one chart view. Ten object classes have routines
// of their own, which paint the chart's base (coverage, land, lakes, depth areas, depth contours)
// in flat colours and put soundings and a few texts on it; every other feature is drawn by
// handing the instructions of its look-up entry, one by one, to this renderer's own S52Render.
// It also keeps the chart's display switches and forwards those that belong to the
// instruction interpreter.
//
// Which features reach drawObject is the chart view's decision (NSChartImageView, the
// overview); the routines here only test each path against the part of the cell being redrawn
// (needsToDrawS57ChartRect, through the view).
//
// Drawing is in y-up chart points on the painter handed in (it carries the view's flip). Fills
// use the non-zero winding rule. A colour token missing from the current table leaves the
// routine without its colour: it paints with the painter's current brush or pen.
//
// Seams: the outline of a feature (default: its cached edge path), the display scale (default:
// the charts model), the text sink (default: the shared
// chart text layer), the water depth unit (default: the units model), the object vocabulary's
// texts (default: S57ObjectsModel) and the overview's redraw test (default: everything).
//
// One renderer is used by one thread at a time: the chart picture gives each thread of a pass
// drawn in bands its own (takeSettingsFrom) after prepareFeature (on several threads, one
// feature each) and prepareShared (on the picture's thread) have made what drawing keeps.

#include "core/NavMath.h"
#include "charts/s52/S52Render.h"
#include "charts/s57/S57Depth.h"
#include "charts/s57/S57Feature.h"

#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QPainter;

namespace marlix {

class S52Model;
class S57ChartItems;
class S57Controller;
class S57Object;
class S57ObjectRenderParameter;

class S57ObjectRender {
public:
    // Object classes with a routine of their own.
    enum ObjectClass : unsigned {
        anchorBerth = 3,
        depthArea = 42,
        depthContour = 43,
        lake = 69,
        landArea = 71,
        seabedArea = 121,
        sounding = 129,
        waterTurbulence = 156,
        coverage = 302,
        annotation = 22001,
    };
    // Larger minimum scales of land points count as this one.
    static constexpr int kLandPointScaleLimit = 2500000;

    // Texts of the object vocabulary (attribute codes to words).
    struct Vocabulary {
        std::function<QString(const std::vector<int>&)> natureOfSurface;
        std::function<QString(const std::vector<int>&)> natureOfSurfaceQualifying;
        std::function<QString(const std::vector<int>&)> turbulence;
    };

    // Over the shared presentation library: day colours, soundings, depth contours, seabed
    // texts and the three area options on; all scales and large text off.
    S57ObjectRender();
    // Over `library`, which must outlive the renderer.
    explicit S57ObjectRender(S52Model& library);
    ~S57ObjectRender();
    S57ObjectRender(const S57ObjectRender&) = delete;
    S57ObjectRender& operator=(const S57ObjectRender&) = delete;

    // ---- set-up ----
    void setS57Controller(const S57Controller* projection);
    const S57Controller* s57Controller() const { return s57Controller_; }
    void setView(const S52Render::View* view);
    const S52Render::View* view() const { return chartView_; }
    S52Render& s52Render() { return *s52Render_; }
    const S52Render& s52Render() const { return *s52Render_; }

    void setHitS57Object(const S57Object* object) { s52Render_->setHitS57Object(object); }
    void setShowElevations(bool on) { s52Render_->setShowElevations(on); }
    void setShowMarkNames(bool on) { s52Render_->setShowMarkNames(on); }
    void setShowPlaceNames(bool on) { s52Render_->setShowPlaceNames(on); }
    void setShowSectors(bool on) { s52Render_->setShowSectors(on); }
    bool showMarkNames() const { return s52Render_->showMarkNames(); }

    void setLargeText(bool on) { largeText_ = on; }
    void setShowDepthContours(bool on) { showDepthContours_ = on; }
    void setShowSoundings(bool on) { showSoundings_ = on; }
    void setShowSurface(bool on) { showSurface_ = on; }
    void setShowRecommendedRoutes(bool on) { showRecommendedRoutes_ = on; }
    void setShowCautionAreas(bool on) { showCautionAreas_ = on; }
    void setShowRestrictedAreas(bool on) { showRestrictedAreas_ = on; }
    void setShowAtAllScales(bool on) { showAtAllScales_ = on; }
    bool largeText() const { return largeText_; }
    bool showDepthContours() const { return showDepthContours_; }
    bool showSoundings() const { return showSoundings_; }
    bool showSurface() const { return showSurface_; }
    bool showRecommendedRoutes() const { return showRecommendedRoutes_; }
    bool showCautionAreas() const { return showCautionAreas_; }
    bool showRestrictedAreas() const { return showRestrictedAreas_; }
    bool showAtAllScales() const { return showAtAllScales_; }

    // Takes ten switches from the settings store's display options (not all scales, not large
    // text).
    void loadSettings();
    // 0 day, 1 low light: colour table "DAY" or "NIGHT", the colours taken again and the chart
    // text layer's low-light flag set.
    void setLowLight(int flag);
    // Takes the eight display colours from the current colour table (invalid when missing).
    void setColors();
    QColor coverageColor() const { return coverageColor_; }
    QColor landColor() const { return landColor_; }
    QColor coastLineColor() const { return coastLineColor_; }
    QColor lakeColor() const { return lakeColor_; }
    QColor radiusColor() const { return radiusColor_; }
    QColor coastFillColor() const { return coastFillColor_; }
    QColor shallowFillColor() const { return shallowFillColor_; }
    QColor contourLineColor() const { return contourLineColor_; }

    // ---- seams ----
    void setDisplayScaleSource(S52Render::DisplayScaleSource source);
    int displayScale() const { return s52Render_->displayScale(); }
    // Also the interpreter's: every chart text of this renderer goes there.
    void setTextSink(S52Render::TextSink sink);
    void setDepthUnitSource(std::function<unsigned()> source);
    // The depth unit the source answers now.
    unsigned depthUnit() const { return depthUnitSource_(); }
    void setVocabulary(Vocabulary vocabulary);
    // The overview's test of whether a chart rectangle needs drawing.
    void setOverviewNeedsToDraw(std::function<bool(const QRectF&)> test);
    // The feature's kept outline in chart points (default: its cached edge path built with the
    // cell and the projection). Also handed to the interpreter, so both draw the same outline.
    void setOutlineSource(S52Render::OutlineSource source);
    // Features of this object class (its S-57 code) draw nothing; 0, the default, leaves none
    // out. The control of picture comparisons: a comparison must see one class gone.
    void setLeftOutObjectClass(std::uint32_t code) { leftOutObjectClass_ = code; }
    std::uint32_t leftOutObjectClass() const { return leftOutObjectClass_; }

    // Where drawn features' hit paths go (S52Render::setHitPathSink), for this renderer's own
    // routines and its interpreter's.
    void setHitPathSink(S52Render::HitPathSink sink);
    // Takes `other`'s switches, colours, projection, colour table and seams (display scale,
    // depth unit, vocabulary, overview test, outline); not its view, text or hit-path sink or its
    // caches. For a renderer that draws one part of `other`'s pass on another thread.
    void takeSettingsFrom(const S57ObjectRender& other);
    // Makes now what drawObject would keep on the feature and its object at the first draw
    // (anchor point, outline, its bounds and spans, sounding points, the colour taken from a child),
    // so renderers on several threads drawing the same feature only read them.
    void prepareObject(const S57ObjectRenderParameter& parameter);
    // prepareObject in two parts. prepareFeature writes only the feature (anchor point, outline,
    // its bounds and spans, sounding points), reading its cell and the published projection: threads
    // may prepare different features of one cell at once. It says whether prepareShared has
    // anything to make (a light with sectors, whose colour reads its child and the renderer's
    // caches): that part stays on the renderer's own thread.
    bool prepareFeature(const S57ObjectRenderParameter& parameter) const;
    void prepareShared(const S57ObjectRenderParameter& parameter);

    // The box (chart points) outside which drawObject paints nothing of the parameter's feature
    // at its kept anchor (keptPositionOnChartForFeature) and sends no text whose box could
    // reach, in any of the text layer's sets: the box of its outline, sounding points and anchor,
    // grown by the reach of the library's largest symbol, a sounding, the widest pen and a
    // light's sectors at this scale, with the box of the longest text it can make from its
    // anchor moved by its text offsets. Kept on the feature with its outline. Nothing where it
    // cannot be bounded (a berth's circle; an annotation; outlines from a seam). Reads only
    // what prepareFeature made and the feature.
    std::optional<QRectF> drawnReach(const S57ObjectRenderParameter& parameter) const;

    // ---- drawing ----
    // Draws one feature. The origin flag moves outlines to the cell's own origin (the
    // lower-left corner of its coverage); the chart views pass it clear.
    void drawObject(QPainter& painter, S57ObjectRenderParameter& parameter, bool atOrigin = false);
    // The chart point of the feature's anchor; (-10000, -10000) without one.
    NavPoint positionOnChartForFeature(const S57ObjectRenderParameter& parameter) const;
    // The same, kept on the feature with its outline (S57Feature::anchorPoint) for a drawing
    // pass, which asks it of every feature of a cell however small the part redrawn.
    NavPoint keptPositionOnChartForFeature(const S57ObjectRenderParameter& parameter) const;
    // Asks the view; false without one.
    bool needsToDrawS57ChartRect(const QRectF& rect, const S57ObjectRenderParameter& parameter) const;

    void drawCoverage(QPainter& painter, const S57ObjectRenderParameter& parameter, bool atOrigin);
    void drawLandArea(QPainter& painter, const S57ObjectRenderParameter& parameter, bool atOrigin);
    void drawLake(QPainter& painter, const S57ObjectRenderParameter& parameter, bool atOrigin);
    void drawDepth(QPainter& painter, const S57ObjectRenderParameter& parameter, bool atOrigin);
    void drawDepthContour(QPainter& painter, const S57ObjectRenderParameter& parameter, bool atOrigin);
    void drawSounding(QPainter& painter, const S57ObjectRenderParameter& parameter, bool atOrigin);
    void drawSeaBed(QPainter& painter, const S57ObjectRenderParameter& parameter, bool atOrigin);
    void drawTurbulence(QPainter& painter, const S57ObjectRenderParameter& parameter, bool atOrigin);
    void drawRadius(QPainter& painter, const S57ObjectRenderParameter& parameter, bool atOrigin);
    void drawAnnotation(QPainter& painter, const S57ObjectRenderParameter& parameter, bool atOrigin);

    // The overview's reduced chart (outlines scaled by `scale`).
    void drawCoverage(QPainter& painter, const S57ObjectRenderParameter& parameter, float scale, bool atOrigin);
    void drawLandArea(QPainter& painter, const S57ObjectRenderParameter& parameter, float scale, bool atOrigin);
    void drawDepth(QPainter& painter, const S57ObjectRenderParameter& parameter, float scale, bool atOrigin);
    void drawDepthContour(QPainter& painter, const S57ObjectRenderParameter& parameter, float scale, bool atOrigin);
    // Whether those draw `feature` through its scaled outline: the copies an overview picture
    // will ask for, which it may have made ahead, all at once.
    bool overviewDrawsOutline(const S57Feature& feature) const;

    // Copies of the feature's outline (or scaled outline), moved to the cell's origin when asked;
    // empty without a cell, feature or projection.
    QPainterPath renderEdgePathForParameter(const S57ObjectRenderParameter& parameter, bool atOrigin) const;
    QPainterPath renderEdgePathForParameter(const S57ObjectRenderParameter& parameter, float scale, bool atOrigin) const;
    NavPoint renderPointForParameter(const S57ObjectRenderParameter& parameter, const NavPoint& point, bool atOrigin) const;

    // The label of an annotation's zoom-level text: "S:" with a non-zero integer makes it large;
    // "X:" and "Y:" with numbers give an offset, used only when both are present.
    struct AnnotationStyle {
        bool large = false;
        QPointF offset;
    };
    static AnnotationStyle parseAnnotation(std::string_view text);
    // A seabed label: the qualifier and the nature, each when not empty, one space between.
    static QString seabedLabel(const QString& qualifier, const QString& nature);

private:
    void configureInterpreter();
    QPainterPath keptOutline(const S57ObjectRenderParameter& parameter) const;
    void addText(const QString& text, const QPointF& point, bool framed, bool large, bool italic);
    bool pathNeedsDrawing(const QPainterPath& path, const S57ObjectRenderParameter& parameter) const;
    bool overviewNeedsDrawing(const QPainterPath& path) const;
    QPointF cellOrigin(const S57ObjectRenderParameter& parameter) const;
    // The spans of the outline renderEdgePathForParameter gives (none moved to the origin, or
    // from a seam), for the cuts of fill and stroke.
    std::shared_ptr<const PathCut::Spans> keptSpans(const S57ObjectRenderParameter& parameter, bool atOrigin) const;
    void fill(QPainter& painter, const QPainterPath& path, const QColor& color,
              const PathCut::Spans* spans = nullptr) const;
    void stroke(QPainter& painter, const QPainterPath& path, const QColor& color, qreal width = 1.0,
                const PathCut::Spans* spans = nullptr) const;
    void drawDepthFill(QPainter& painter, const QPainterPath& path, S57Object& object,
                       const PathCut::Spans* spans = nullptr) const;
    void drawSoundingText(QPainter& painter, const QRectF& rect, const S57DepthText& text) const;
    S57TextSize soundingSize(const S57DepthText& text) const;
    // The chart points of a sounding feature's depths (kept on the feature), null without them.
    std::shared_ptr<const S57Feature::DepthPoints> soundingPoints(const S57ChartItems& cell, S57Feature& feature) const;
    // What drawnReach keeps on a feature.
    S57Feature::DrawnReach measureReach(const S57ChartItems& cell, S57Feature& feature) const;
    QString seabedText(const S57Object& object) const;
    QString turbulenceText(const S57Object& object) const;

    const S57Controller* s57Controller_ = nullptr;
    std::unique_ptr<S52Render> s52Render_;
    const S52Render::View* chartView_ = nullptr;
    QColor coverageColor_;
    QColor landColor_;
    QColor coastLineColor_;
    QColor lakeColor_;
    QColor radiusColor_;
    QColor coastFillColor_;
    QColor shallowFillColor_;
    QColor contourLineColor_;
    QColor soundingColor_;
    bool showDepthContours_ = true;
    bool showSoundings_ = true;
    bool showSurface_ = true;
    bool showRecommendedRoutes_ = true;
    bool showCautionAreas_ = true;
    bool showRestrictedAreas_ = true;
    bool showAtAllScales_ = false;
    bool largeText_ = false;

    // Sounding text sizes by text, lowered part and font size: the chart face never changes,
    // and a pass would measure every sounding near the part redrawn again.
    mutable std::unordered_map<std::string, S57TextSize> soundingSizes_;
    S52Render::TextSink textSink_;
    std::function<unsigned()> depthUnitSource_;
    Vocabulary vocabulary_;
    std::function<bool(const QRectF&)> overviewNeedsToDraw_;
    S52Render::OutlineSource outlineSource_;
    std::uint32_t leftOutObjectClass_ = 0;
};

} // namespace marlix
