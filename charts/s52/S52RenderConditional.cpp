// The conditional symbology procedures of S52Render and the light sectors. The procedures are
// simpler than the IHO ones: they look only at the feature's own attributes, its parent and
// children, the display scale and the display flags (no safety depth or contour, no other
// features).
#include "charts/s52/S52Render.h"

#include "core/NavMath.h"
#include "charts/s57/S57Feature.h"
#include "charts/s57/S57Object.h"
#include "charts/s57/S57ObjectRenderParameter.h"
#include "platform/PathCut.h"
#include "platform/YUpPainter.h"

#include <QPainter>
#include <QTransform>

#include <cmath>

namespace marlix {

namespace {

// Object class codes, compared with what objectCode() returns. They are a different numbering from
// the attribute codes in S52RenderAttributes.h, so the two must not be mixed.
constexpr std::uint32_t kDredgedArea = 46;
constexpr std::uint32_t kObstruction = 86;
constexpr std::uint32_t kUnderwaterRock = 153;
constexpr std::uint32_t kWreck = 159;

// The readable object of a procedure's feature, or null (then nothing is drawn).
S57Object* readableObject(const S57ObjectRenderParameter& parameter)
{
    // The result is a plain pointer that does not keep the object alive. A non-null result also
    // proves that the parameter has a feature, and the procedures below rely on this when they use
    // s57Feature() without testing it again.
    const std::shared_ptr<S57Feature>& feature = parameter.s57Feature();
    return feature ? feature->s57Object().get() : nullptr;
}

// The object class of the object's feature; 0 once the feature has gone.
std::uint32_t objectClass(const S57Object& object)
{
    // The shared pointer held here keeps the feature alive while its code is read. The 0 returned
    // otherwise lies in none of drawTopMark's class ranges, so a top mark whose parent has lost
    // its feature is not drawn.
    const std::shared_ptr<S57Feature> feature = object.s57Feature();
    return feature ? feature->objectCode() : 0;
}

// Lets the procedures that only stroke an outline turn away points and other geometry before they
// issue an LS instruction.
bool isLineOrArea(const S57Feature& feature)
{
    return feature.geometry() == S57Feature::line || feature.geometry() == S57Feature::area;
}

// Top-mark symbols by TOPSHP 1..33: floating, rigid.
const char* const kTopMarks[33][2] = {
    {"TOPMAR02", "TOPMAR22"}, {"TOPMAR04", "TOPMAR24"}, {"TOPMAR10", "TOPMAR30"}, {"TOPMAR12", "TOPMAR32"},
    {"TOPMAR13", "TOPMAR33"}, {"TOPMAR14", "TOPMAR34"}, {"TOPMAR65", "TOPMAR85"}, {"TOPMAR17", "TOPMAR86"},
    {"TOPMAR16", "TOPMAR36"}, {"TOPMAR08", "TOPMAR28"}, {"TOPMAR07", "TOPMAR27"}, {"TOPMAR14", "TOPMAR14"},
    {"TOPMAR05", "TOPMAR25"}, {"TOPMAR06", "TOPMAR26"}, {"TMARDEF2", "TOPMAR88"}, {"TMARDEF2", "TOPMAR87"},
    {"TMARDEF2", "TMARDEF1"}, {"TOPMAR10", "TOPMAR30"}, {"TOPMAR13", "TOPMAR33"}, {"TOPMAR14", "TOPMAR34"},
    {"TOPMAR13", "TOPMAR33"}, {"TOPMAR14", "TOPMAR34"}, {"TOPMAR14", "TOPMAR34"}, {"TOPMAR02", "TOPMAR22"},
    {"TOPMAR04", "TOPMAR24"}, {"TOPMAR10", "TOPMAR30"}, {"TOPMAR17", "TOPMAR86"}, {"TOPMAR18", "TOPMAR89"},
    {"TOPMAR02", "TOPMAR22"}, {"TOPMAR17", "TOPMAR86"}, {"TOPMAR14", "TOPMAR14"}, {"TOPMAR10", "TOPMAR30"},
    {"TMARDEF2", "TMARDEF1"},
};

} // namespace

// The length is tested first because the two digit tests index characters 6 and 7. The casts are
// needed because isdigit is undefined for a negative char. "LIGHTS06" and "LIGHTS05" both pass as
// LIGHTS, while "LIGHTS6" and "LIGHTSAB" fail.
bool S52Render::hasConditionalProcedure(std::string_view name)
{
    // Six letters and two edition digits; every edition of a procedure we carry is drawn by it
    // (the shipped library calls LIGHTS06, OBSTRN07, WRECKS05, ... where the rules were written
    // for earlier editions, and a light must not vanish for an edition number).
    if (name.size() != 8 || !std::isdigit(static_cast<unsigned char>(name[6]))
        || !std::isdigit(static_cast<unsigned char>(name[7])))
        return false;
    static const std::string_view procedures[] = {"DEPARE", "LIGHTS", "OBSTRN", "SLCONS", "QUAPOS",
                                                  "RESTRN", "RESARE", "TOPMAR", "WRECKS"};
    const std::string_view procedure = name.substr(0, 6);
    for (std::string_view known : procedures) {
        if (procedure == known)
            return true;
    }
    return false;
}

// Draws dredged areas only; another class sent here gets nothing from this procedure. The pattern
// goes first so that the edge line is painted over it.
void S52Render::drawDepthArea(QPainter& painter, const S57ObjectRenderParameter& parameter)
{
    const S57Object* object = readableObject(parameter);
    if (!object || parameter.s57Feature()->objectCode() != kDredgedArea)
        return;
    processSelectedInstruction(painter, "AP(DRGARE01)", parameter);
    processSelectedInstruction(painter, "LS(SOLID,1,DEPCN)", parameter);
}

// Works down a list in which the first match ends the method: sectors at large scale, then the
// category, then the colours. The black ring comes before that list and does not end it, so a
// light without a child gets the ring as well as whatever follows.
void S52Render::drawLights(QPainter& painter, const S57ObjectRenderParameter& parameter)
{
    const S57Object* object = readableObject(parameter);
    if (!object)
        return;
    const NavPoint& point = parameter.positionOnChartPoint();
    if (!object->child()) {
        const std::shared_ptr<const S52Ccie> black = s52CcieForToken(QStringLiteral("CHBLK"));
        if (black && black->color().isValid()) {
            QPainterPath circle;
            circle.addEllipse(QRectF(point.x - 4, point.y - 4, 8, 8));
            painter.strokePath(circle, YUpPainter::pen(black->color(), 2.0));
        } else {
            ++misses_.colours;
        }
    }
    // An unknown display scale (0) is not a large scale: the light gets its symbol.
    const int scale = displayScale();
    // The limit itself counts as large scale: 1:50000 draws sectors, 1:50001 a symbol. Both limits
    // must be present. The sectors replace the symbol, hence the return.
    if (scale > 0 && scale <= kSectorScaleLimit && showSectors_ && object->sector1() && object->sector2()) {
        drawSector(painter, parameter);
        return;
    }
    // These categories have symbols of their own whatever the colours, so they are settled before
    // the colour list, whose absence would end the method.
    const int category = object->light();
    if (category == 8 || category == 11) {
        processSelectedInstruction(painter, "SY(LIGHTS82)", parameter);
        return;
    }
    if (category == 9) {
        processSelectedInstruction(painter, "SY(LIGHTS81)", parameter);
        return;
    }
    const S57Object::Codes* colourList = object->colors();
    if (!colourList || colourList->empty())
        return;
    const S57Object::Codes& colours = *colourList;
    // Stays in force for a colour or combination that none of the tests below picks out, for
    // example the single colour 9.
    const char* symbol = "SY(LITDEF11,135)";
    if (colours.size() == 1) {
        const int colour = colours[0];
        if (colour == 1 || colour == 6 || colour == 11)
            symbol = "SY(LIGHTS13,45)";
        else if (colour == 3)
            symbol = "SY(LIGHTS11,135)";
        else if (colour == 4)
            symbol = "SY(LIGHTS12,135)";
    } else if (colours[0] == 1 && colours[1] == 3) {
        symbol = "SY(LIGHTS11,135)";
    } else if (colours[0] == 1 && colours[1] == 4) {
        symbol = "SY(LIGHTS12,135)";
    }
    processSelectedInstruction(painter, symbol, parameter);
}

// The line starts upright at the origin and is turned counter-clockwise in y-up space. With
// bearing 90 and no rotation the angle is 90 - 360 = -270, the same direction as 90, so the line
// points west: a light seen due east has the observer to its west. A chart rotation of 30 adds 30
// to the angle.
QPainterPath S52Render::buildSector(double bearing, double k, double rotation)
{
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(0, 100.0 * k);
    QTransform turn;
    turn.rotate(NavMath::fixBearing((180.0 - bearing) - (360.0 - rotation)));
    return turn.map(line);
}

void S52Render::drawSector(QPainter& painter, const S57ObjectRenderParameter& parameter)
{
    S57Object* object = readableObject(parameter);
    if (!object)
        return;
    const std::optional<double> sector1 = object->sector1();
    const std::optional<double> sector2 = object->sector2();
    // Presence is tested here, not the value, so a limit of 0 degrees is accepted.
    if (!sector1 || !sector2)
        return;
    const int visibility = object->visibility();
    if (visibility == 6 || visibility == 7)
        return;
    // The radius is 100 units at 1:15000; without a known scale there is no radius.
    const int scale = displayScale();
    if (scale <= 0)
        return;
    // The length shrinks as the scale denominator grows: k is 2 at 1:7500, 1 at 1:15000 and 0.3 at
    // 1:50000, giving radii of 200, 100 and 30. The limit lines and the arc share k, so they meet.
    const double k = 1.0 / (double(scale) / 15000.0);
    QColor colour = colorForS57Object(*object);
    if (!colour.isValid())
        colour = Qt::black;
    const double rotation = projectionRotation();
    const NavPoint& point = parameter.positionOnChartPoint();
    // Only a shift is needed, because buildSector has already put the chart's rotation into the
    // angle of the line.
    const QTransform toLight = QTransform::fromTranslate(point.x, point.y);

    QPen limitPen = YUpPainter::pen(colour, 2.0);
    YUpPainter::setDash(limitPen, {3, 2});
    for (double bearing : {*sector1, *sector2})
        PathCut::strokeBounded(painter, toLight.map(buildSector(bearing, k, rotation)), limitPen);

    // Angles counter-clockwise from the x axis (y up); the arc runs clockwise from the first
    // limit to the second.
    const double radius = 100.0 * k;
    // This is buildSector's direction measured from the x axis instead of from upright, hence 270
    // in place of 180. The two formulas must change together, or the ends of the arc leave the
    // limit lines. Limits of 90 and 180 on an unturned chart give -180 and -270, which are west
    // and north.
    const double start = NavMath::fixBearing(270.0 - *sector1) - (360.0 - rotation);
    const double end = NavMath::fixBearing(270.0 - *sector2) - (360.0 - rotation);
    // The rotation cancels out in the difference. Limits 90 and 180 give a sweep of 90. Limits 350
    // and 10 give 20 once a negative remainder is lifted by a full turn. Equal limits leave 0,
    // which becomes 360, so such a light gets a whole circle.
    double sweep = std::fmod(start - end, 360.0);
    if (sweep <= 0)
        sweep += 360.0;
    // Qt measures arc angles counter-clockwise on a y-down device; in our y-up space its
    // angles run the other way, so a y-up angle a is Qt's -a and a clockwise sweep is positive.
    const QRectF box(point.x - radius, point.y - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    // Places the start of the path on the arc itself; arcTo alone would first draw a straight line
    // to it from the path's current position.
    arc.arcMoveTo(box, -start);
    arc.arcTo(box, -start, sweep);
    QPen arcPen;
    // These two visibilities get a thin dashed arc; the others that reach this point get a solid
    // one four times as wide.
    if (visibility == 3 || visibility == 8) {
        arcPen = YUpPainter::pen(colour, 1.0);
        YUpPainter::setDash(arcPen, {6, 3});
    } else {
        arcPen = YUpPainter::pen(colour, 4.0);
    }
    PathCut::strokeBounded(painter, arc, arcPen);
}

// Rocks are chosen by water level alone and also get their name as text. For obstructions the
// first match wins: category, then water level, then sounding. Category 7 with water level 2 is
// therefore FOULGND1, not OBSTRN11.
void S52Render::drawObstruction(QPainter& painter, const S57ObjectRenderParameter& parameter)
{
    const S57Object* object = readableObject(parameter);
    if (!object)
        return;
    const S57Feature* feature = parameter.s57Feature().get();
    const int waterLevel = object->waterLevel();
    if (feature->objectCode() == kUnderwaterRock) {
        if (waterLevel == 2)
            processSelectedInstruction(painter, "SY(OBSTRN11)", parameter);
        else if (waterLevel == 3)
            processSelectedInstruction(painter, "SY(UWTROC03)", parameter);
        else
            processSelectedInstruction(painter, "SY(UWTROC04)", parameter);
        drawObjectName(parameter);
    } else if (feature->objectCode() == kObstruction) {
        const int category = object->obstruction();
        const char* symbol = nullptr;
        if (category == 7)
            symbol = "SY(FOULGND1)";
        else if (category == 5)
            symbol = "SY(FSHHAV01)";
        else if (waterLevel == 1 || waterLevel == 4)
            symbol = "SY(OBSTRN03)";
        else if (waterLevel == 2)
            symbol = "SY(OBSTRN11)";
        else if (waterLevel == 7)
            symbol = "SY(FLTHAZ02)";
        else if (object->valueOfSounding() > 20)
            symbol = "SY(DANGER02)";
        else
            symbol = "SY(OBSTRN01)";
        processSelectedInstruction(painter, symbol, parameter);
    }
    // Stands outside the class tests, so an area of either class gets the dotted edge, painted
    // after its symbol.
    if (feature->geometry() == S57Feature::area)
        processSelectedInstruction(painter, "LS(DOTT,1,DNGHL)", parameter);
}

void S52Render::drawShoreLineConstruction(QPainter& painter, const S57ObjectRenderParameter& parameter)
{
    const S57Object* object = readableObject(parameter);
    if (!object || !isLineOrArea(*parameter.s57Feature()))
        return;
    const int condition = object->condition();
    const int waterLevel = object->waterLevel();
    const int category = object->shorelineConstruction();
    // Made once: a text of this length is allocated, and every coastline in view asks on every pass.
    static const std::string solid2 = "LS(SOLID,2,CSTLN)";
    static const std::string dash1 = "LS(DASH,1,CSTLN)";
    static const std::string dash2 = "LS(DASH,2,CSTLN)";
    static const std::string solid4 = "LS(SOLID,4,CSTLN)";
    // A pointer to one of the shared strings, so that choosing a style copies no text. The strings
    // are constant and initialised once even when several threads arrive together.
    const std::string* style = &solid2;
    // Condition outranks water level, which outranks category: condition 2 with category 6 gives
    // the thin dashed line, not the wide solid one.
    if (condition == 1 || condition == 2)
        style = &dash1;
    else if (waterLevel == 3 || waterLevel == 4)
        style = &dash2;
    else if (category == 6 || category == 15 || category == 16)
        style = &solid4;
    processSelectedInstruction(painter, *style, parameter);
}

void S52Render::drawQualityOfPosition(QPainter& painter, const S57ObjectRenderParameter& parameter)
{
    // The object test must come first, since it is what guarantees a feature to dereference. No
    // attribute is read, so each line or area that passes gets the same stroke.
    if (readableObject(parameter) && isLineOrArea(*parameter.s57Feature()))
        processSelectedInstruction(painter, "LS(SOLID,1,CSTLN)", parameter);
}

void S52Render::drawRestriction(QPainter&, const S57ObjectRenderParameter&) {}

// The dashed edge is drawn for each feature with a readable object, and exactly one symbol follows
// it. A restriction outside 1 to 6, including 0, falls through to ENTRES51.
void S52Render::drawRestrictedArea(QPainter& painter, const S57ObjectRenderParameter& parameter)
{
    const S57Object* object = readableObject(parameter);
    if (!object)
        return;
    processSelectedInstruction(painter, "LS(DASH,1,CHMGD)", parameter);
    const int restriction = object->restriction();
    if (restriction == 1 || restriction == 2)
        processSelectedInstruction(painter, "SY(ACHRES51)", parameter);
    else if (restriction >= 3 && restriction <= 6)
        processSelectedInstruction(painter, "SY(FSHRES51)", parameter);
    else
        processSelectedInstruction(painter, "SY(ENTRES51)", parameter);
}

void S52Render::drawTopMark(QPainter& painter, const S57ObjectRenderParameter& parameter)
{
    const S57Object* object = readableObject(parameter);
    if (!object || !object->child())
        return;
    const std::shared_ptr<S57Object> parent = object->parent();
    if (!parent)
        return;
    // The mark's own class does not matter here; its parent's class selects the table column, and
    // a parent outside these ranges means no top mark.
    const std::uint32_t parentClass = objectClass(*parent);
    int column;
    if ((parentClass >= 14 && parentClass <= 19) || parentClass == 76 || parentClass == 77)
        column = 0; // floating
    else if (parentClass >= 5 && parentClass <= 9)
        column = 1; // rigid
    else
        return;
    const int shape = object->dayMarkShape();
    const char* symbol = column == 0 ? "TMARDEF2" : "TMARDEF1";
    // The table starts at shape 1, hence the subtraction. Shape 3 reads the third row: TOPMAR10 on
    // a parent of class 17, TOPMAR30 on one of class 7. A shape outside 1 to 33 keeps the default
    // of its column.
    if (shape >= 1 && shape <= 33)
        symbol = kTopMarks[shape - 1][column];
    processSelectedInstruction(painter, std::string("SY(") + symbol + ")", parameter);
}

void S52Render::drawWreck(QPainter& painter, const S57ObjectRenderParameter& parameter)
{
    const S57Object* object = readableObject(parameter);
    if (!object || parameter.s57Feature()->objectCode() != kWreck)
        return;
    // A wreck of unknown category is taken as dangerous: a hazard must not vanish.
    if (!object->codesValue("wreck")) {
        processSelectedInstruction(painter, "SY(WRECKS05)", parameter);
        return;
    }
    switch (object->wreck()) {
    case 1: processSelectedInstruction(painter, "SY(WRECKS04)", parameter); break;
    case 2: processSelectedInstruction(painter, "SY(WRECKS05)", parameter); break;
    case 4:
    case 5: processSelectedInstruction(painter, "SY(WRECKS01)", parameter); break;
    default: break;
    }
}

} // namespace marlix
