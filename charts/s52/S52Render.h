#pragma once
// Carries out S-52 presentation instructions for one feature at a time: area colours and
// pattern tints (AC, AP), simple and complex lines (LS, LC), point symbols with their rotation
// (SY), names and elevations handed to the chart text layer (TX, TE), and the conditional
// symbology procedures (CS) with light sectors. It also keeps the current colour table (day,
// dusk or night) and answers colour tokens and line styles by name.
//
// Drawing is in y-up chart points: the painter handed in already carries the view's flip
// (YUpPainter). Fills use the non-zero winding rule; pens have flat caps, miter joins and a
// miter limit of 10; dash lengths are in points and converted to Qt's pen-width units.
//
// What the renderer reads and where it writes goes through small seams, so it can draw
// hand-made features in tests and so the chart picture can wire it to its own classes:
//   - a View answers which chart rectangles need drawing; without one only the instructions
//     that skip that test (a flat LS line) draw anything;
//   - the outline source gives a feature's outline in chart points (by default the feature's
//     cached edge path built with the cell and the projection);
//   - the display scale source gives the charts' display scale denominator, 0 while unknown
//     (by default the charts model's scale);
//   - the text sink receives the texts for the chart text layer (by default the shared
//     S57TextModel).
// Attribute values, parents, children, colours and hit paths are those of the feature's
// readable object (S57Object); a feature without one draws no symbol and no conditional
// symbology.
//
// Colour tables: symbol and line-style drawing paths and item colours are kept per colour
// table, in one cache shared by all renderers and guarded by a lock, so renderers with
// different tables (a chart view at night, the second engine by day on its own thread) never
// see each other's colours.
//
// Threads: one renderer is used by one thread at a time. The look-ups (s52CcieForToken,
// s52LnstForToken, s52SymbForToken, s52CcieForS52Item) may run on any thread.

#include "core/NavMath.h"
#include "charts/s52/S52Ccie.h"
#include "charts/s52/S52Cols.h"
#include "charts/s52/S52Lnst.h"
#include "charts/s52/S52Path.h"
#include "charts/s52/S52Patt.h"
#include "charts/s52/S52Symb.h"

#include <QColor>
#include <QHash>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QPainter;

namespace marlix {

namespace PathCut {
class Spans;
}


class S52Model;
class S52Item;
class S57ChartItems;
class S57Controller;
class S57Feature;
class S57Object;
class S57ObjectRenderParameter;

class S52Render {
public:
    // The chart view drawn into: whether a chart rectangle meets the part of the parameter's
    // cell that is being redrawn.
    class View {
    public:
        virtual ~View() = default;
        virtual bool needsToDrawS57ChartRect(const QRectF& rect, const S57ObjectRenderParameter& parameter) const = 0;
    };

    // One text for the chart text layer.
    struct Text {
        QString string;
        QPointF point;
        bool filledFrame = false;
        bool largeText = false;
        bool italic = false;
    };
    using TextSink = std::function<void(const Text&)>;
    using OutlineSource = std::function<QPainterPath(const S57ObjectRenderParameter&)>;
    using DisplayScaleSource = std::function<int()>;

    // Colour tables by number.
    enum ColorTable { noTable = 0, day = 1, dusk = 2, night = 3 };

    // Over the shared presentation library, with the day table selected.
    S52Render();
    // Over `library`, which must outlive the renderer.
    explicit S52Render(S52Model& library);
    ~S52Render();
    S52Render(const S52Render&) = delete;
    S52Render& operator=(const S52Render&) = delete;

    // ---- set-up ----
    void setView(const View* view) { view_ = view; }
    const View* view() const { return view_; }
    void setS57Controller(const S57Controller* projection) { s57Controller_ = projection; }
    const S57Controller* s57Controller() const { return s57Controller_; }
    // 1 "DAY", 2 "DUSK", 3 "NIGHT"; any other value (or a table the library lacks) selects
    // none, and then nothing that needs a colour is drawn.
    void setColorTable(int table);
    int colorTable() const { return colorTable_; }
    // The navigation aid under the mouse pointer, whose mark name is drawn at every scale. Only
    // compared, never read through.
    void setHitS57Object(const S57Object* object) { hitS57Object_ = object; }
    const S57Object* hitS57Object() const { return hitS57Object_; }
    void setShowElevations(bool on) { showElevations_ = on; }
    void setShowMarkNames(bool on) { showMarkNames_ = on; }
    void setShowPlaceNames(bool on) { showPlaceNames_ = on; }
    void setShowSectors(bool on) { showSectors_ = on; }
    bool showElevations() const { return showElevations_; }
    bool showMarkNames() const { return showMarkNames_; }
    bool showPlaceNames() const { return showPlaceNames_; }
    bool showSectors() const { return showSectors_; }

    // Outlines cut to the part of the painter's clip they can reach before they are filled or
    // stroked (the pixels drawn are the same; a pan's strip then costs what it shows). On by
    // default; off draws every outline whole (the benchmark's baseline).
    void setCutOutlines(bool on) { cutOutlines_ = on; }
    bool cutOutlines() const { return cutOutlines_; }

    // Seams (see the top of this file). An empty function restores the default.
    void setDisplayScaleSource(DisplayScaleSource source);
    int displayScale() const;
    void setTextSink(TextSink sink) { textSink_ = std::move(sink); }
    void setOutlineSource(OutlineSource source);
    // Where the hit paths of drawn features go (default: the feature's readable object, which
    // keeps the first it gets). A pass drawn on several threads collects them per thread and
    // hands them to the objects after.
    using HitPathSink = std::function<void(S57Object&, const QPainterPath&)>;
    void setHitPathSink(HitPathSink sink) { hitPathSink_ = std::move(sink); }
    void keepHitPath(S57Object& object, const QPainterPath& path) const;

    // The library drawn from.
    S52Model& library() const { return library_; }
    // Takes `other`'s colour table, projection, switches and the display-scale and outline
    // seams; not its view, text or hit-path sink, caches or misses. For a renderer that draws
    // one part of `other`'s pass on another thread.
    void takeSettingsFrom(const S52Render& other);

    // ---- drawing ----
    // Draws the parameter's current instruction; an unknown code draws nothing.
    void processInstruction(QPainter& painter, const S57ObjectRenderParameter& parameter, bool atOrigin = false);
    // Draws `instruction` for the parameter's cell, feature and chart point.
    void processSelectedInstruction(QPainter& painter, const std::string& instruction,
                                    const S57ObjectRenderParameter& parameter);

    void drawAreaColor(QPainter& painter, const S57ObjectRenderParameter& parameter);
    void drawAreaPattern(QPainter& painter, const S57ObjectRenderParameter& parameter);
    void drawLineStyle(QPainter& painter, const S57ObjectRenderParameter& parameter);
    void drawLineComplex(QPainter& painter, const S57ObjectRenderParameter& parameter);
    void drawSymbol(QPainter& painter, const S57ObjectRenderParameter& parameter);
    void drawSymbolConditional(QPainter& painter, const S57ObjectRenderParameter& parameter);
    void drawTextX(QPainter& painter, const S57ObjectRenderParameter& parameter);
    void drawTextE(QPainter& painter, const S57ObjectRenderParameter& parameter);

    // Text helpers: hand one text at the parameter's chart point to the text sink.
    void drawObjectName(const S57ObjectRenderParameter& parameter);
    void drawInformation(const S57ObjectRenderParameter& parameter);
    void drawMarkName(const S57ObjectRenderParameter& parameter);
    void drawElevationValue(const S57ObjectRenderParameter& parameter);
    // The mark text of a navigation aid ("B1 [R Fl 4.0s]"), shown or not.
    QString markName(const S57ObjectRenderParameter& parameter) const;

    // "SY(LNDARE01)" for a land point.
    void drawLandArea(QPainter& painter, const S57ObjectRenderParameter& parameter);

    // Whether `rect` meets the part of the parameter's cell being redrawn; false without a view.
    bool needsToDrawS57ChartRect(const QRectF& rect, const S57ObjectRenderParameter& parameter) const;
    // The chart rectangle a symbol occupies at the parameter's chart point (or at `point`).
    QRectF itemRect(const S52Item& item, const S57ObjectRenderParameter& parameter) const;
    static QRectF itemRect(const S52Item& item, const NavPoint& point);
    // The farthest (chart points, along either axis) from its point that the box drawSymbol
    // tests for any symbol of the library reaches: no symbol of a feature paints further from
    // its anchor than this.
    double symbolReach() const;

    // ---- conditional symbology ----
    // Dispatched on the procedure's six-letter name, so any edition of a procedure we carry
    // is drawn by it; other procedures draw nothing.
    void drawDepthArea(QPainter& painter, const S57ObjectRenderParameter& parameter);
    void drawLights(QPainter& painter, const S57ObjectRenderParameter& parameter);
    void drawObstruction(QPainter& painter, const S57ObjectRenderParameter& parameter);
    void drawShoreLineConstruction(QPainter& painter, const S57ObjectRenderParameter& parameter);
    void drawQualityOfPosition(QPainter& painter, const S57ObjectRenderParameter& parameter);
    void drawRestriction(QPainter& painter, const S57ObjectRenderParameter& parameter);
    void drawRestrictedArea(QPainter& painter, const S57ObjectRenderParameter& parameter);
    void drawTopMark(QPainter& painter, const S57ObjectRenderParameter& parameter);
    void drawWreck(QPainter& painter, const S57ObjectRenderParameter& parameter);
    // Lights show their sectors at this scale and larger.
    static constexpr int kSectorScaleLimit = 50000;
    // The sector limit lines and arc of a light; nothing while the display scale is unknown.
    void drawSector(QPainter& painter, const S57ObjectRenderParameter& parameter);
    // One sector limit line from the origin, 100 × k long, pointing from the light to seaward
    // along `bearing` (degrees true, towards the light) on a chart turned by `rotation`
    // (degrees counter-clockwise).
    static QPainterPath buildSector(double bearing, double k, double rotation = 0);
    // Whether the procedure named by the eight characters of a CS instruction is one we carry.
    static bool hasConditionalProcedure(std::string_view name);

    // ---- look-ups ----
    std::shared_ptr<const S52Ccie> s52CcieForToken(const QString& token) const;
    std::shared_ptr<S52Lnst> s52LnstForToken(const QString& name) const;
    std::shared_ptr<S52Symb> s52SymbForToken(const QString& name) const;
    std::shared_ptr<S52Patt> s52PattForToken(const QString& name) const;
    // The colour of the item's first pen selection whose token the current table has; null
    // when none. Kept per colour table.
    std::shared_ptr<const S52Ccie> s52CcieForS52Item(const S52Item& item) const;
    // The item's drawing paths in the current table's colours (built once per table).
    QVector<S52Path> s52PathsForS52Item(const S52Item& item) const;
    // The object's display colour; when it has none, the first of its children's colours;
    // invalid when none. Reads the objects only (drawing threads share them).
    QColor colorForS57Object(const S57Object& object) const;

    // Look-ups that failed while drawing (the instruction drew nothing); counted, not reported,
    // so a tool or test can tell a chart drawn whole from one with holes.
    struct Misses {
        int symbols = 0;
        int lineStyles = 0;
        int patterns = 0;
        int colours = 0;
        int total() const { return symbols + lineStyles + patterns + colours; }
    };
    const Misses& misses() const { return misses_; }
    void resetMisses() { misses_ = {}; }
    void addMisses(const Misses& more);

    // The current colour table (empty when none is selected).
    const S52Ccie::Dictionary& ccieDictionary() const { return ccieDictionary_; }

private:
    using Operation = void (S52Render::*)(QPainter&, const S57ObjectRenderParameter&);

    QPainterPath outline(const S57ObjectRenderParameter& parameter) const;
    // The spans of that outline for the cuts (none from a seam).
    std::shared_ptr<const PathCut::Spans> outlineSpans(const S57ObjectRenderParameter& parameter) const;
    bool outlineNeedsDrawing(const QPainterPath& path, const S57ObjectRenderParameter& parameter) const;
    void setHitPath(const S57ObjectRenderParameter& parameter, const QPainterPath& path);
    void addText(const QString& string, const QPointF& point, bool framed, bool large, bool italic);
    void rememberPenWidth(const S57ObjectRenderParameter& parameter, qreal width);
    qreal lastPenWidth(const S57ObjectRenderParameter& parameter) const;
    double projectionRotation() const;

    S52Model& library_;
    std::shared_ptr<const S52Cols> currentCols_;
    const View* view_ = nullptr;
    const S57Controller* s57Controller_ = nullptr;
    int colorTable_ = noTable;
    QString colorTableName_;
    S52Ccie::Dictionary ccieDictionary_;
    const S57Object* hitS57Object_ = nullptr;
    bool showMarkNames_ = true;
    bool showPlaceNames_ = true;
    bool showElevations_ = false;
    bool showSectors_ = true;
    bool cutOutlines_ = true;
    DisplayScaleSource displayScaleSource_;
    TextSink textSink_;
    OutlineSource outlineSource_;
    HitPathSink hitPathSink_;
    // The width each feature's outline was last stroked with (a complex line reuses it).
    struct PenWidth {
        std::weak_ptr<S57Feature> feature;
        qreal width = 1.0;
    };
    std::unordered_map<const S57Feature*, PenWidth> penWidths_;
    Misses misses_;
    // Measured at the first ask, on whichever drawing thread asks first (every one finds the same).
    mutable std::atomic<double> symbolReach_{-1};
};

} // namespace marlix
