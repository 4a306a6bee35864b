/*
 * Turns positions, course and speed into short texts and shows them in two small windows over the
 * chart. The constructor builds both windows hidden and without a parent, and awakeFromNib puts
 * them inside the chart window. From then on the show methods format their arguments into the
 * labels, while setPosition and setChart size, place and reveal the windows. Set the texts first:
 * both placing methods measure the label texts of that moment to choose a font or a window size.
 * The time to go also depends on the speed and course stored beforehand.
 */
#include "chartwindow/PositionController.h"

#include "core/NSCogFormatter.h"
#include "core/NSDtwFormatter.h"
#include "core/NSEtaFormatter.h"
#include "core/NSPositionFormatter.h"
#include "core/NoPosition.h"
#include "core/Preferences.h"
#include "core/UnitsModel.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace marlix {

namespace {

constexpr qreal kOpacity = 0.8f;
constexpr int kLabelFontSize = 12;
constexpr int kLargestPixels = 11;
constexpr int kSmallestPixels = 7;

QLabel* addField(QWidget* window, QVBoxLayout* layout, const char* name)
{
    auto* field = new QLabel(window);
    field->setObjectName(QLatin1String(name));
    field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    field->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field);
    return field;
}

// A frameless panel with a shadow-less plain background at the window's opacity.
QWidget* makeWindow(const char* name)
{
    auto* window = new QWidget;
    window->setObjectName(QLatin1String(name));
    window->setAutoFillBackground(true);
    // The window sits right beside the mouse; letting events through keeps the chart beneath it
    // receiving the moves.
    window->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt's window opacity works on top-level windows only, so a child widget needs an effect. The
    // window owns the effect once it is set.
    auto* effect = new QGraphicsOpacityEffect(window);
    effect->setOpacity(kOpacity);
    window->setGraphicsEffect(effect);
    window->hide();
    return window;
}

// Compares exactly, where QPointF's own == allows a tolerance: two points that differ in the last
// digit still count as a line to measure.
bool samePosition(const QPointF& a, const QPointF& b)
{
    return a.x() == b.x() && a.y() == b.y();
}

// A formatter may give no string; the label is then emptied instead of keeping its old text.
QString text(const std::optional<QString>& s)
{
    return s.value_or(QString());
}

} // namespace

PositionController::PositionController(QObject* parent)
    : QObject(parent),
      longitudePositionFormatter_(std::make_unique<NSPositionFormatter>(1)),
      latitudePositionFormatter_(std::make_unique<NSPositionFormatter>(0)),
      cogFormatter_(std::make_unique<NSCogFormatter>()),
      dtwFormatter_(std::make_unique<NSDtwFormatter>()),
      etaFormatter_(std::make_unique<NSEtaFormatter>())
{
    longitudePositionFormatter_->setAlign(true);
    latitudePositionFormatter_->setAlign(true);

    positionWindow_ = makeWindow("positionWindow");
    auto* layout = new QVBoxLayout(positionWindow_);
    layout->setContentsMargins(kSideMargin, 1, kSideMargin, 1);
    layout->setSpacing(0);
    QFont font = positionWindow_->font();
    font.setPixelSize(kLargestPixels);
    // Set on the window, not on the labels: they inherit it, so fitFont can later resize all five
    // rows with one call.
    positionWindow_->setFont(font);
    latitudeField_ = addField(positionWindow_, layout, "latitudeField");
    longitudeField_ = addField(positionWindow_, layout, "longitudeField");
    distanceField_ = addField(positionWindow_, layout, "distanceField");
    bearingField_ = addField(positionWindow_, layout, "bearingField");
    timeToGoField_ = addField(positionWindow_, layout, "timeToGoField");
    // Takes up the spare height, so the rows stay together at the top.
    layout->addStretch(1);

    chartWindow_ = makeWindow("chartNameWindow");
    auto* chartLayout = new QVBoxLayout(chartWindow_);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartField_ = addField(chartWindow_, chartLayout, "chartField");
    QFont labelFont = chartField_->font();
    labelFont.setPixelSize(kLabelFontSize);
    chartField_->setFont(labelFont);
}

PositionController::~PositionController()
{
    // Windows still without a chart window are ours.
    if (positionWindow_ && !positionWindow_->parent())
        delete positionWindow_.data();
    // A window that has a parent is deleted by it, and the QPointer turns null if that has already
    // happened; both cases are skipped here.
    if (chartWindow_ && !chartWindow_->parent())
        delete chartWindow_.data();
}

void PositionController::awakeFromNib(QWidget* chartWindow)
{
    if (!chartWindow)
        return;
    for (QWidget* window : {positionWindow_.data(), chartWindow_.data()}) {
        if (window) {
            window->setParent(chartWindow);
            // Explicitly hidden children stay hidden when their parent is shown, so the windows
            // wait for setPosition or setChart.
            window->hide();
        }
    }
}

int PositionController::widthForPositionFormat(unsigned format)
{
    switch (format) {
    case 0:
        return 75;
    case 1:
    case 2:
        return 80;
    default:
        return 85;
    }
}

void PositionController::showPosition(const QPointF& position)
{
    if (!isKnown(position)) {
        latitudeField_->clear();
        longitudeField_->clear();
        return;
    }
    // Latitude is the y coordinate and longitude the x; swapping them would also give each the
    // other's hemisphere letters.
    latitudeField_->setText(text(latitudePositionFormatter_->stringForObjectValue(float(position.y()))));
    longitudeField_->setText(text(longitudePositionFormatter_->stringForObjectValue(float(position.x()))));
}

void PositionController::showDistance(const QPointF& from, const QPointF& to)
{
    if (samePosition(from, to)) {
        distanceField_->clear();
        return;
    }
    const float nm = NavMath::distanceFromPoint(NavPoint{from.x(), from.y()}, NavPoint{to.x(), to.y()});
    distanceField_->setText(text(dtwFormatter_->stringForObjectValue(nm)));
}

void PositionController::showBearing(const QPointF& from, const QPointF& to)
{
    if (samePosition(from, to)) {
        bearingField_->clear();
        return;
    }
    // Set again before each formatting, so a changed preference takes effect at the next bearing
    // shown.
    cogFormatter_->setVariation(preferencesController_ ? preferencesController_->compassVariation(false) : 0.0f);
    const float bearing = NavMath::bearingFromPoint(NavPoint{from.x(), from.y()}, NavPoint{to.x(), to.y()});
    bearingField_->setText(text(cogFormatter_->stringForObjectValue(bearing)));
}

void PositionController::showTimeToGo(const QPointF& from, const QPointF& to)
{
    float hours = 0.0f;
    // Unlike distance and bearing, the field is not cleared when there is nothing to compute: the
    // formatter gets 0 hours. Speed 0 is excluded along with -1000, but course 0 is a valid course
    // and passes.
    if (!samePosition(from, to) && sog_ != 0.0f && sog_ != kNoValue && cog_ != kNoValue)
        hours = NavMath::timeFromPoint(NavPoint{from.x(), from.y()}, NavPoint{to.x(), to.y()}, cog_, sog_);
    timeToGoField_->setText(text(etaFormatter_->stringForObjectValue(hours)));
}

void PositionController::showChart(const QString& chart)
{
    chartField_->setText(chart);
}

void PositionController::setPosition(const QPointF& point, bool measuring)
{
    if (!positionWindow_)
        return;
    if (!isKnown(point)) {
        positionWindow_->hide();
        return;
    }
    // The format is read at every placement, so a change of units alters the width at the next
    // mouse move.
    const int width = widthForPositionFormat(UnitsModel::units()->positionFormatUnits());
    const int height = measuring ? kTallHeight : kShortHeight;
    fitFont(width);
    // The lower-left corner at the point, y down.
    positionWindow_->setGeometry(int(std::lround(point.x())), int(std::lround(point.y())) - height, width, height);
    distanceField_->setVisible(measuring);
    bearingField_->setVisible(measuring);
    timeToGoField_->setVisible(measuring);
    // Without a parent, show() would open a top-level window of its own. Geometry and font are
    // already set by now, but the window stays hidden.
    if (!positionWindow_->parent())
        return;
    positionWindow_->show();
    positionWindow_->raise();
    // Paints at once instead of waiting for the event loop, so the text keeps up with the mouse.
    positionWindow_->repaint();
}

void PositionController::setChart(const QPointF& point)
{
    if (!chartWindow_)
        return;
    if (!isKnown(point)) {
        chartWindow_->hide();
        return;
    }
    // The text's size plus 4 pixels across and 2 down: a text of 60 x 15 gives a label of 64 x 17,
    // whose top lies 17 above the point.
    const QSize size = QFontMetrics(chartField_->font()).size(Qt::TextSingleLine, chartField_->text()) + QSize(4, 2);
    chartWindow_->setGeometry(int(std::lround(point.x())), int(std::lround(point.y())) - size.height(), size.width(),
                              size.height());
    if (!chartWindow_->parent())
        return;
    chartWindow_->show();
    chartWindow_->raise();
    chartWindow_->repaint();
}

void PositionController::fitFont(int width)
{
    // The fixed widths suit the platform's narrow face; whatever face this desktop gives, the
    // hemisphere letter must not be cut. The widest position of the format is measured, so the
    // size does not change as the mouse moves.
    QStringList texts = {text(latitudePositionFormatter_->stringForObjectValue(-88.8888f)),
                         text(longitudePositionFormatter_->stringForObjectValue(-178.8888f))};
    // A label also counts as hidden before its window is first shown, so latitude and longitude
    // are named outright; the measuring rows count only when not hidden.
    for (const QLabel* field : {latitudeField_, longitudeField_, distanceField_, bearingField_, timeToGoField_})
        if (!field->isHidden() || field == latitudeField_ || field == longitudeField_)
            texts.append(field->text());
    // Format 0, for example, has a window 75 wide and so 67 pixels for text.
    const int room = textRoom(width);
    QFont font = positionWindow_->font();
    int pixels = kLargestPixels;
    // Going down from 11, the first size at which all texts fit is the largest that does. If 8 is
    // still too wide, the loop ends at 7, which is used without being measured.
    for (; pixels > kSmallestPixels; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        bool fits = true;
        for (const QString& t : texts)
            fits = fits && metrics.horizontalAdvance(t) <= room;
        if (fits)
            break;
    }
    // Setting a font makes Qt update every label and the layout, so it is skipped while the size
    // stays the same.
    if (positionWindow_->font().pixelSize() != pixels) {
        // Needed when no size fitted: the font then still holds 8 from the last pass, while the
        // result is 7.
        font.setPixelSize(pixels);
        positionWindow_->setFont(font);
    }
}

// The constructor sets the size in pixels, so this does not return the -1 that Qt gives for fonts
// sized in points.
int PositionController::fontPixelSize() const { return positionWindow_->font().pixelSize(); }

QString PositionController::latitudeText() const { return latitudeField_->text(); }
QString PositionController::longitudeText() const { return longitudeField_->text(); }
QString PositionController::distanceText() const { return distanceField_->text(); }
QString PositionController::bearingText() const { return bearingField_->text(); }
QString PositionController::timeToGoText() const { return timeToGoField_->text(); }
QString PositionController::chartText() const { return chartField_->text(); }

} // namespace marlix
