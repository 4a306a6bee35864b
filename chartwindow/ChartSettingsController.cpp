#include "chartwindow/ChartSettingsController.h"

#include "charts/s57/S57CatalogRecord.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/ChartWindowPeers.h"
#include "core/Alert.h"
#include "core/NoPosition.h"
#include "core/OSXUtil.h"
#include "core/OldSettings.h"
#include "core/UnitsModel.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace marlix {

namespace {

// The chart library's name for the usage band of a scale.
QString usageBandName(int scale)
{
    const char* key = scale <= 5000      ? "NSBerthing"
                      : scale <= 50000   ? "NSHarbor"
                      : scale <= 150000  ? "NSApproach"
                      : scale <= 500000  ? "NSCoastal"
                      : scale <= 1500000 ? "NSGeneral"
                                         : "NSOverview";
    return Alert::localizedStringWithKey(QString::fromLatin1(key));
}

// "2,500" as the number formatter "#,###,###,###" writes it, whatever the locale.
QString groupedScale(int scale)
{
    QString digits = QString::number(scale);
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

struct ModeCell {
    const char* name;
    const char* toolTipKey;
};
constexpr ModeCell kModeCells[5] = {
    {"dragButtonCell", "Grab Move Mode"},
    {"zoomButtonCell", "Select Zoom Mode"},
    {"measureButtonCell", "Measure Line Mode"},
    {"waypointButtonCell", "Waypoint Move Mode"},
    {"annotateButtonCell", "Annotation Pen Mode"},
};

// Follows the palette's own opening and closing into the Window menu entry.
class PanelWatcher : public QObject {
public:
    PanelWatcher(QObject* parent, QAction* item) : QObject(parent), item_(item) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            item_->setChecked(true);
        else if (event->type() == QEvent::Close)
            item_->setChecked(false);
        return QObject::eventFilter(watched, event);
    }

private:
    QAction* item_;
};

} // namespace

ChartSettingsController::ChartSettingsController(QObject* parent) : WindowController(parent)
{
    viewZoomInMenuItem_ = new QAction(QStringLiteral("Zoom In"), this);
    viewZoomInMenuItem_->setObjectName(QStringLiteral("viewZoomInMenuItem"));
    viewZoomOutMenuItem_ = new QAction(QStringLiteral("Zoom Out"), this);
    viewZoomOutMenuItem_->setObjectName(QStringLiteral("viewZoomOutMenuItem"));
    windowChartSettingsMenuItem_ = new QAction(QStringLiteral("Chart Settings"), this);
    windowChartSettingsMenuItem_->setObjectName(QStringLiteral("windowChartSettingsMenuItem"));
    windowChartSettingsMenuItem_->setCheckable(true);
    windowChartSettingsMenuItem_->setChecked(true);
    connect(viewZoomInMenuItem_, &QAction::triggered, this, [this] { onViewZoomIn(); });
    connect(viewZoomOutMenuItem_, &QAction::triggered, this, [this] { onViewZoomOut(); });
    connect(windowChartSettingsMenuItem_, &QAction::triggered, this, [this] {
        // The entry toggled itself; the action flips it once more.
        windowChartSettingsMenuItem_->setChecked(!windowChartSettingsMenuItem_->isChecked());
        onWindowChartSettings();
    });
    buildPalette();
    buildToolbar();
}

ChartSettingsController::~ChartSettingsController()
{
    if (annotatePopUpButton_ && !annotatePopUpButton_->parentWidget())
        delete annotatePopUpButton_.data();
}

void ChartSettingsController::buildPalette()
{
    settingsPanel_ = std::make_unique<QWidget>(nullptr, Qt::Tool);
    settingsPanel_->setObjectName(QStringLiteral("settingsPanel"));
    settingsPanel_->setWindowTitle(QStringLiteral("Chart Settings"));
    settingsPanel_->installEventFilter(new PanelWatcher(this, windowChartSettingsMenuItem_));
    auto* layout = new QVBoxLayout(settingsPanel_.get());

    zoomSlider_ = new QSlider(Qt::Horizontal);
    zoomSlider_->setObjectName(QStringLiteral("zoomSlider"));
    zoomSlider_->setTickPosition(QSlider::TicksBelow);
    connect(zoomSlider_, &QSlider::sliderReleased, this, [this] { onZoomSlider(); });
    connect(zoomSlider_, &QSlider::actionTriggered, this, [this](int) {
        if (!zoomSlider_->isSliderDown())
            QMetaObject::invokeMethod(this, [this] { onZoomSlider(); }, Qt::QueuedConnection);
    });
    layout->addWidget(zoomSlider_);

    transparentButton_ = new QCheckBox(QStringLiteral("Transparent"));
    transparentButton_->setObjectName(QStringLiteral("transparentButton"));
    connect(transparentButton_, &QCheckBox::clicked, this, [this] { onTransparent(); });
    layout->addWidget(transparentButton_);

    auto* scrollRow = new QHBoxLayout;
    // Left, right, up, down: the direction codes 1 to 4.
    const char* arrows[4] = {"\u2190", "\u2192", "\u2191", "\u2193"};
    for (unsigned i = 0; i < 4; ++i) {
        scrollButtons_[i] = new QPushButton(QString::fromUtf8(arrows[i]));
        const unsigned code = i + 1;
        connect(scrollButtons_[i], &QPushButton::clicked, this, [this, code] { onScroll(code); });
        scrollRow->addWidget(scrollButtons_[i]);
    }
    gpsButton_ = new QPushButton(QStringLiteral("GPS"));
    gpsButton_->setObjectName(QStringLiteral("gpsButton"));
    connect(gpsButton_, &QPushButton::clicked, this, [this] { onGPS(); });
    scrollRow->addWidget(gpsButton_);
    layout->addLayout(scrollRow);

    // The information tabs' fields: recoloured for day, dusk and night.
    const char* fieldNames[8] = {"waypointVelocityField",    "waypointBearingField",  "waypointDistanceField",
                                 "waypointNameField",        "waypointDescriptionField", "waypointCrossTrackField",
                                 "waypointTimeToGoField",    "routeNameField"};
    for (const char* name : fieldNames) {
        auto* field = new QLineEdit;
        field->setObjectName(QString::fromLatin1(name));
        field->setReadOnly(true);
        layout->addWidget(field);
    }
    auto* proximity = new QTableWidget;
    proximity->setObjectName(QStringLiteral("proximityTableView"));
    auto* route = new QTableWidget;
    route->setObjectName(QStringLiteral("routeTableView"));
    auto* info = new QTreeWidget;
    info->setObjectName(QStringLiteral("infoOutlineView"));
    layout->addWidget(proximity);
    layout->addWidget(route);
    layout->addWidget(info);

    progressIndicator_ = new QProgressBar;
    progressIndicator_->setObjectName(QStringLiteral("progressIndicator"));
    progressIndicator_->setRange(0, 0);
    progressIndicator_->hide();
    layout->addWidget(progressIndicator_);
}

void ChartSettingsController::buildToolbar()
{
    chartToolbarWindow_ = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint |
                                                                 Qt::NoDropShadowWindowHint);
    chartToolbarWindow_->setObjectName(QStringLiteral("chartToolbarWindow"));
    auto* outer = new QHBoxLayout(chartToolbarWindow_.get());
    outer->setContentsMargins(0, 0, 0, 0);
    chartToolbarView_ = new QWidget;
    chartToolbarView_->setObjectName(QStringLiteral("chartToolbarView"));
    outer->addWidget(chartToolbarView_);
    auto* row = new QHBoxLayout(chartToolbarView_);
    row->setContentsMargins(4, 2, 4, 2);

    zoomOutButton_ = new QPushButton(QStringLiteral("-"));
    zoomOutButton_->setObjectName(QStringLiteral("zoomOutButton"));
    connect(zoomOutButton_, &QPushButton::clicked, this, [this] { onViewZoomOut(); });
    zoomPopUpButton_ = new QComboBox;
    zoomPopUpButton_->setObjectName(QStringLiteral("zoomPopUpButton"));
    connect(zoomPopUpButton_, &QComboBox::activated, this, [this](int) { onZoom(); });
    zoomInButton_ = new QPushButton(QStringLiteral("+"));
    zoomInButton_->setObjectName(QStringLiteral("zoomInButton"));
    connect(zoomInButton_, &QPushButton::clicked, this, [this] { onViewZoomIn(); });
    zoomPreviousButton_ = new QPushButton(QStringLiteral("Previous"));
    zoomPreviousButton_->setObjectName(QStringLiteral("zoomPreviousButton"));
    zoomPreviousButton_->setEnabled(false);
    connect(zoomPreviousButton_, &QPushButton::clicked, this, [this] { onViewZoomPrevious(); });
    row->addWidget(zoomOutButton_);
    row->addWidget(zoomPopUpButton_);
    row->addWidget(zoomInButton_);
    row->addWidget(zoomPreviousButton_);

    dragModeMatrix_ = new QButtonGroup(this);
    dragModeMatrix_->setExclusive(true);
    for (int mode = 0; mode < 5; ++mode) {
        auto* cell = new QToolButton;
        cell->setObjectName(QString::fromLatin1(kModeCells[mode].name));
        cell->setCheckable(true);
        cell->setToolTip(Alert::localizedStringWithKey(QString::fromLatin1(kModeCells[mode].toolTipKey)));
        dragModeMatrix_->addButton(cell, mode);
        row->addWidget(cell);
    }
    dragModeMatrix_->button(kDragMode)->setChecked(true);
    connect(dragModeMatrix_, &QButtonGroup::idClicked, this, [this](int) { onDragMode(); });

    annotateColorWell_ = new QPushButton;
    annotateColorWell_->setObjectName(QStringLiteral("annotateColorWell"));
    annotateColorWell_->setEnabled(false);
    connect(annotateColorWell_, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(annotateColor_, chartWindow_);
        if (c.isValid())
            setAnnotateColor(c);
    });
    setAnnotateColor(annotateColor_);
    row->addWidget(annotateColorWell_);
    row->addStretch(1);
}

void ChartSettingsController::setChartWindow(QWidget* window)
{
    chartWindow_ = window;
}

void ChartSettingsController::setPeers(ChartWindowPeers* peers)
{
    peers_ = peers;
}

ChartWindowPeers& ChartSettingsController::peers() const
{
    if (peers_)
        return *peers_;
    auto* self = const_cast<ChartSettingsController*>(this);
    if (!self->ownPeers_)
        self->ownPeers_ = std::make_unique<ChartWindowPeers>();
    return *self->ownPeers_;
}

void ChartSettingsController::awakeFromNib()
{
    lightObserver_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("lightNotification"), nullptr, [this](const Notification& n) { light(n); });

    // The annotation pen's style pop-up takes the zoom pop-up's place while the pen is chosen.
    annotatePopUpButton_ = new QComboBox;
    annotatePopUpButton_->setObjectName(QStringLiteral("annotatePopUpButton"));
    annotatePopUpButton_->addItem(Alert::localizedStringWithKey(QStringLiteral("NSPoint")));
    annotatePopUpButton_->addItem(Alert::localizedStringWithKey(QStringLiteral("NSLine")));
    annotatePopUpButton_->setFont(zoomPopUpButton_->font());
    annotatePopUpButton_->setEnabled(true);

    zoomPopUpButton_->clear();
    for (int scale : kScales)
        zoomPopUpButton_->addItem(QStringLiteral("1:%1 %2").arg(groupedScale(scale), usageBandName(scale)));

    sizeChartToolbar();
    loadSettings();
    clearObjectsFields();
    clearWaypointFields();
    resetZoomSlider();
    distanceToWaypoint_ = vmgToWaypoint_ = bearingToWaypoint_ = timeToWaypoint_ = crossTrackToWaypoint_ = 0.0f;
    open();
}

void ChartSettingsController::loadSettings()
{
    qint64 index = OldSettings::integerItem(QStringLiteral("scaleIndex"), kScaleCount - 1);
    if (index < 0 || index >= kScaleCount)
        index = kScaleCount - 1;
    if (zoomPopUpButton_->count() == 0)
        for (int scale : kScales)
            zoomPopUpButton_->addItem(QStringLiteral("1:%1 %2").arg(groupedScale(scale), usageBandName(scale)));
    selectScaleIndex(int(index));
    setScale(kScales[size_t(index)]);
    lastScaleIndex_ = previousScaleIndex_ = unsigned(index);
    previousPositionOnGPSPoint_ = noPosition<QPointF>();

    transparentButton_->setChecked(OldSettings::boolItem(QStringLiteral("chartSettingsWindowTransparent"), false));

    const QString r = QStringLiteral("annotateColorRed"), g = QStringLiteral("annotateColorGreen"),
                  b = QStringLiteral("annotateColorBlue");
    if (OldSettings::item(r, SettingClass::Number).isValid() && OldSettings::item(g, SettingClass::Number).isValid() &&
        OldSettings::item(b, SettingClass::Number).isValid()) {
        auto component = [](const QString& key) {
            const double v = OldSettings::doubleItem(key, 0.0);
            return std::isfinite(v) ? float(std::clamp(v, 0.0, 1.0)) : 0.0f;
        };
        setAnnotateColor(QColor::fromRgbF(component(r), component(g), component(b)));
    }

    const bool showPalette = OldSettings::boolItem(QStringLiteral("showChartSettings"), true);
    onTransparent();
    windowChartSettingsMenuItem_->setChecked(showPalette);
    if (showPalette) {
        settingsPanel_->show();
        settingsPanel_->raise();
    } else {
        settingsPanel_->hide();
    }
}

void ChartSettingsController::saveSettings()
{
    OldSettings::setItem(QStringLiteral("scaleIndex"), qint64(selectedScaleIndex()));
    OldSettings::setItem(QStringLiteral("chartSettingsWindowTransparent"), transparentButton_->isChecked());
    const QColor c = annotateColor();
    OldSettings::setItem(QStringLiteral("annotateColorRed"), double(float(c.redF())));
    OldSettings::setItem(QStringLiteral("annotateColorGreen"), double(float(c.greenF())));
    OldSettings::setItem(QStringLiteral("annotateColorBlue"), double(float(c.blueF())));
    OldSettings::setItem(QStringLiteral("showChartSettings"), windowChartSettingsMenuItem_->isChecked());
}

// ---- windows ----

void ChartSettingsController::open()
{
    if (show()) {
        settingsPanel_->show();
        settingsPanel_->raise();
    }
    sizeChartToolbar();
    chartToolbarWindow_->show();
    chartToolbarWindow_->raise();
}

void ChartSettingsController::close()
{
    clearWaypointFields();
    clearObjectsFields();
    settingsPanel_->hide();
    chartToolbarWindow_->hide();
    windowChartSettingsMenuItem_->setChecked(false);
}

bool ChartSettingsController::show() const
{
    return windowChartSettingsMenuItem_->isChecked();
}

void ChartSettingsController::sizeChartToolbar()
{
    if (!chartToolbarWindow_ || !chartWindow_)
        return;
    // Along the top edge of the chart window's content, as wide as its frame.
    const QRect frame = chartWindow_->frameGeometry();
    const QRect content = chartWindow_->geometry();
    const int height = std::max(chartToolbarView_->sizeHint().height(), 1);
    chartToolbarWindow_->setGeometry(frame.x(), content.y(), frame.width(), height);
}

void ChartSettingsController::onShowChartSettings()
{
    open();
}

void ChartSettingsController::onWindowChartSettings()
{
    const bool on = !windowChartSettingsMenuItem_->isChecked();
    windowChartSettingsMenuItem_->setChecked(on);
    if (on) {
        settingsPanel_->show();
        settingsPanel_->raise();
    } else {
        settingsPanel_->hide();
    }
}

void ChartSettingsController::onTransparent()
{
    const bool transparent = transparentButton_->isChecked();
    settingsPanel_->setWindowOpacity(transparent ? 0.7 : 1.0);
    settingsPanel_->setWindowFlag(Qt::NoDropShadowWindowHint, transparent);
}

bool ChartSettingsController::validateMenuItem(const QAction* item) const
{
    auto chartVisible = [this] {
        if (auto* w = qobject_cast<QWidget*>(chartView_.data()))
            return w->window()->isVisible();
        return chartWindow_ && chartWindow_->isVisible();
    };
    if (item == viewZoomInMenuItem_)
        return chartVisible() && canZoomIn();
    if (item == viewZoomOutMenuItem_)
        return chartVisible() && canZoomOut();
    if (item == windowChartSettingsMenuItem_)
        return chartWindow_ && chartWindow_->isVisible();
    return true;
}

// ---- scale and zoom ----

void ChartSettingsController::setScale(int scale)
{
    scale_ = scale;
    zoomInButton_->setEnabled(canZoomIn());
    zoomOutButton_->setEnabled(canZoomOut());
}

int ChartSettingsController::selectedScaleIndex() const
{
    return zoomPopUpButton_->currentIndex();
}

void ChartSettingsController::selectScaleIndex(int index)
{
    zoomPopUpButton_->setCurrentIndex(index >= 0 && index < zoomPopUpButton_->count() ? index : -1);
}

bool ChartSettingsController::canZoomIn() const
{
    return selectedScaleIndex() > 0;
}

bool ChartSettingsController::canZoomOut() const
{
    const int i = selectedScaleIndex();
    return i >= 0 && i < kScaleCount - 1;
}

void ChartSettingsController::onZoom()
{
    previousScaleIndex_ = lastScaleIndex_;
    previousPositionOnGPSPoint_ = centerPointOnGPS();
    const int index = selectedScaleIndex();
    int s = 0;
    if (index >= 0) {
        s = kScales[size_t(index)];
        peers().chartViewWillZoomToScale(s);
        setScale(s);
        zoomPreviousButton_->setEnabled(unsigned(index) != lastScaleIndex_);
        lastScaleIndex_ = unsigned(index);
    }
    resetZoomSlider();
    clearObjectsFields();
    showImage();
    if (index >= 0)
        peers().chartViewDidZoomToScale(s);
}

void ChartSettingsController::onViewZoomIn()
{
    if (!canZoomIn()) {
        peers().beep();
        return;
    }
    selectScaleIndex(selectedScaleIndex() - 1);
    onZoom();
}

void ChartSettingsController::onViewZoomOut()
{
    if (selectedScaleIndex() < 0)
        return;
    if (!canZoomOut()) {
        peers().beep();
        return;
    }
    selectScaleIndex(selectedScaleIndex() + 1);
    onZoom();
}

void ChartSettingsController::onViewZoomPrevious()
{
    if (isKnown(previousPositionOnGPSPoint_))
        centerToGPS(previousPositionOnGPSPoint_.x(), previousPositionOnGPSPoint_.y());
    selectScaleIndex(int(previousScaleIndex_));
    onZoom();
    zoomPreviousButton_->setEnabled(false);
}

void ChartSettingsController::bestZoom(const QRectF& visible, const QRectF& rect)
{
    const double c = scale_;
    int widthIndex = kScaleCount;
    int heightIndex = kScaleCount;
    for (int i = 0; i < kScaleCount; ++i)
        if (visible.width() / c > rect.width() / kScales[size_t(i)]) {
            widthIndex = i;
            break;
        }
    for (int i = 0; i < kScaleCount; ++i)
        if (visible.height() / c > rect.height() / kScales[size_t(i)]) {
            heightIndex = i;
            break;
        }
    widthIndex = std::min(widthIndex, kScaleCount - 1);
    heightIndex = std::min(heightIndex, kScaleCount - 1);
    selectScaleIndex(std::max(widthIndex, heightIndex));
    onZoom();
}

void ChartSettingsController::setZoomForS57CatalogRecord(S57CatalogRecord& record)
{
    setZoomForCellType(record.cellType());
}

void ChartSettingsController::setZoomForCellType(unsigned cellType)
{
    int index = 5;
    switch (cellType) {
    case 1: index = 14; break;
    case 2: index = 11; break;
    case 3: index = 9; break;
    case 4: index = 7; break;
    case 5: index = 4; break;
    default: break;
    }
    selectScaleIndex(index);
    onZoom();
}

unsigned ChartSettingsController::cellTypeForScale() const
{
    const int index = selectedScaleIndex();
    if (index < 0)
        return 6;
    const int s = kScales[size_t(index)];
    if (s <= 5000)
        return 6;
    if (s <= 50000)
        return 5;
    if (s <= 150000)
        return 4;
    if (s <= 500000)
        return 3;
    if (s <= 1500000)
        return 2;
    if (s <= 20000000)
        return 1;
    return 6;
}

void ChartSettingsController::resetZoomSlider()
{
    const QSignalBlocker block(zoomSlider_);
    zoomSlider_->setRange(-1, 2);
    zoomSlider_->setTickInterval(1);
    zoomSlider_->setValue(0);
    zoomSlider_->setEnabled(selectedScaleIndex() != kScaleCount - 1);
}

float ChartSettingsController::zoomSlider() const
{
    return float(zoomSlider_->value());
}

void ChartSettingsController::onZoomSlider()
{
    peers().setChartsZoom(int(std::trunc(zoomSlider())));
    peers().resetHitPath();
    setChartImageNeedsDisplay();
    peers().overviewUpdate();
    setCheckForCharts();
}

float ChartSettingsController::scaleDistance() const
{
    const unsigned index = std::min(lastScaleIndex_, unsigned(kScaleCount - 1));
    const float d = kScaleDistances[index];
    switch (UnitsModel::units()->surfaceDistanceUnits()) {
    case 0: return index == 0 ? 0.19733201f : index == 1 ? 0.39466402f : d;
    case 1: return index == 0 ? 0.21584f : index == 1 ? 0.43168f : d;
    case 2: return d;
    case 3: return index == 0 ? 0.21584001f : index == 1 ? 0.43168002f : d * 0.5396f * 2.0f;
    case 4: return index == 0 ? 0.17368f : index == 1 ? 0.34736f : d * 0.8684f;
    default: return 0.0f;
    }
}

// ---- cursor mode and annotation pen ----

int ChartSettingsController::getDragMode() const
{
    return dragModeMatrix_->checkedId();
}

void ChartSettingsController::setDragMode(int mode)
{
    if (QAbstractButton* cell = dragModeMatrix_->button(mode))
        cell->setChecked(true);
    onDragMode();
}

void ChartSettingsController::onDragMode()
{
    if (chartWindow_)
        chartWindow_->unsetCursor();
    const bool pen = annotate();
    annotateColorWell_->setEnabled(pen);
    if (pen && !peers().annotationsShown()) {
        peers().setShowAnnotation(true);
        setChartAnnotateNeedsDisplay();
    }
    if (!annotatePopUpButton_)
        return;
    if (pen) {
        if (annotatePopUpButton_->parentWidget() != chartToolbarView_) {
            annotatePopUpButton_->setParent(chartToolbarView_);
            annotatePopUpButton_->setGeometry(zoomPopUpButton_->geometry());
            annotatePopUpButton_->show();
            annotatePopUpButton_->raise();
        }
    } else if (annotatePopUpButton_->parentWidget()) {
        annotatePopUpButton_->hide();
        annotatePopUpButton_->setParent(nullptr);
    }
}

int ChartSettingsController::annotateStyle() const
{
    return annotatePopUpButton_ ? annotatePopUpButton_->currentIndex() : 0;
}

QColor ChartSettingsController::annotateColor() const
{
    return annotateColor_.toRgb();
}

void ChartSettingsController::setAnnotateColor(const QColor& color)
{
    annotateColor_ = color.toRgb();
    annotateColorWell_->setStyleSheet(QStringLiteral("background-color: %1").arg(annotateColor_.name()));
}

void ChartSettingsController::setWaypointFigures(float distance, float vmg, float bearing, float time,
                                                 float crossTrack)
{
    distanceToWaypoint_ = distance;
    vmgToWaypoint_ = vmg;
    bearingToWaypoint_ = bearing;
    timeToWaypoint_ = time;
    crossTrackToWaypoint_ = crossTrack;
}

// ---- requests passed on ----

bool ChartSettingsController::invokeOnChartView(const char* signature, const char* name) const
{
    if (!chartView_ || chartView_->metaObject()->indexOfMethod(signature) < 0)
        return false;
    return QMetaObject::invokeMethod(chartView_.data(), name, Qt::DirectConnection);
}

void ChartSettingsController::setChartAnnotateNeedsDisplay()
{
    invokeOnChartView("setChartAnnotateNeedsDisplay()", "setChartAnnotateNeedsDisplay");
}

void ChartSettingsController::setChartImageNeedsDisplay()
{
    invokeOnChartView("setChartImageNeedsDisplay()", "setChartImageNeedsDisplay");
}

void ChartSettingsController::setNeedsDisplayForPosition(float iconSize)
{
    if (chartView_ && chartView_->metaObject()->indexOfMethod("setNeedsDisplayForPosition(float)") >= 0)
        QMetaObject::invokeMethod(chartView_.data(), "setNeedsDisplayForPosition", Qt::DirectConnection,
                                  Q_ARG(float, iconSize));
}

void ChartSettingsController::scrollChart(unsigned direction)
{
    if (chartView_ && chartView_->metaObject()->indexOfMethod("scrollChart(uint)") >= 0)
        QMetaObject::invokeMethod(chartView_.data(), "scrollChart", Qt::DirectConnection, Q_ARG(uint, direction));
}

void ChartSettingsController::showImage()
{
    if (delegate_)
        delegate_->showImage();
}

void ChartSettingsController::centerToGPS(double longitude, double latitude)
{
    if (delegate_)
        delegate_->centerToGPS(QPointF(longitude, latitude));
}

void ChartSettingsController::setCheckForCharts()
{
    if (delegate_)
        delegate_->setCheckForCharts();
}

QPointF ChartSettingsController::centerPointOnGPS() const
{
    return delegate_ ? delegate_->centerPointOnGPS() : noPosition<QPointF>();
}

void ChartSettingsController::onScroll(unsigned direction)
{
    scrollChart(direction);
}

void ChartSettingsController::onGPS()
{
    peers().popUpWaypointMenu(gpsButton_, positionOnGPSPoint_, [this](const QPointF& p) {
        centerToGPS(p.x(), p.y());
    });
}

void ChartSettingsController::startProgress()
{
    QPointer<QProgressBar> bar = progressIndicator_;
    MainQueue::async([bar] {
        if (bar)
            bar->show();
    });
}

void ChartSettingsController::stopProgress()
{
    QPointer<QProgressBar> bar = progressIndicator_;
    MainQueue::async([bar] {
        if (bar)
            bar->hide();
    });
}

void ChartSettingsController::light(const Notification& notification)
{
    if (!notification.object.isValid() || notification.object.isNull())
        return;
    const QString object = notification.object.toString();
    lightColorType_ = object == QLatin1String("nightLight") ? 3 : object == QLatin1String("duskLight") ? 2 : 1;
    for (const char* name : {"waypointVelocityField", "waypointBearingField", "waypointDistanceField",
                             "waypointNameField", "waypointDescriptionField", "waypointCrossTrackField",
                             "waypointTimeToGoField", "routeNameField", "proximityTableView", "routeTableView",
                             "infoOutlineView"})
        OSXUtil::setBackgroundColor(settingsPanel_->findChild<QWidget*>(QString::fromLatin1(name)),
                                    lightColorType_);
}

void ChartSettingsController::onCancelGoto(QObject*) {}

} // namespace marlix
