/*
 * Builds and runs the chart window's settings palette and toolbar: scale selection, cursor modes,
 * the annotation pen, the pick report and the waypoint, route and proximity tabs. The constructor
 * creates the widgets, and awakeFromNib then fills the scale list, restores the saved settings and
 * opens the windows, so it must run before the controller is used. Scale changes meet in onZoom,
 * which reads the index selected in the zoom pop-up and passes the request on to the delegate and
 * the peers. The selected entry of that pop-up is the shared state behind the zoom buttons, the
 * menu checks, the slider and the saved settings. The tick of the Window menu entry records
 * whether the palette is wanted, even while it still waits for the chart window's frame.
 */
#include "chartwindow/ChartSettingsController.h"

#include "charts/s57/S57CatalogRecord.h"
#include "chartwindow/ChartController.h"
#include "chartwindow/CursorModeImages.h"
#include "chartwindow/LowLightColors.h"
#include "chartwindow/NSChartToolbarView.h"
#include "chartwindow/ChartWindowPeers.h"
#include "charts/s57/S57Feature.h"
#include "core/Alert.h"
#include "core/NSCogFormatter.h"
#include "core/NSDtwFormatter.h"
#include "core/NSEtaFormatter.h"
#include "core/NSPositionFormatter.h"
#include "core/NSSogFormatter.h"
#include "core/NSXteFormatter.h"
#include "core/NavMath.h"
#include "core/Preferences.h"
#include "library/ChartManagerModel.h"
#include "navdata/Route.h"
#include "navdata/RouteController.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"
#include "core/NoPosition.h"
#include "core/OSXUtil.h"
#include "core/OldSettings.h"
#include "core/UnitsModel.h"
#include "platform/DimImages.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/ScreenPlacement.h"

#include <QAction>
#include <QKeySequence>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QItemSelectionModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace marlix {

namespace {

// The chart library's name for the usage band of a scale.
QString usageBandName(int scale)
{
    // Upper bounds are inclusive, so 50000 is still NSHarbor and 50001 is NSApproach.
    // cellTypeForScale splits the scales at the same values; keep the two in step, or the names in
    // the pop-up will disagree with the cell type.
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
    // Works from the right so that commas already inserted do not shift the places still to come.
    // For 1500000 the commas go in at 4 and then 1, giving 1,500,000; a number of three digits or
    // fewer starts at 0 or below and stays as it is.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return digits;
}

struct ModeCell {
    const char* name;
    const char* toolTipKey;
};
// The position in this table is the mode number: buildToolbar uses it as the button's id in the
// group and as the argument for its icon. Reordering the rows therefore changes what getDragMode
// returns for a button, and a new row also needs the loops that count to 5 extended.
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
    // A hide() from code sends no Close event, so the methods that hide the palette look after the
    // tick themselves; this catches the user closing the window. The event is passed on to the
    // base class, so the palette still handles it.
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

// The order matters here. buildPalette hands the Window menu entry to the event filter and the
// formatters to the table models, so both must exist before it runs.
ChartSettingsController::ChartSettingsController(QObject* parent) : WindowController(parent)
{
    viewZoomInMenuItem_ = new QAction(QStringLiteral("Zoom &In"), this);
    viewZoomInMenuItem_->setObjectName(QStringLiteral("viewZoomInMenuItem"));
    viewZoomInMenuItem_->setShortcut(QKeySequence::ZoomIn);
    viewZoomOutMenuItem_ = new QAction(QStringLiteral("Zoom O&ut"), this);
    viewZoomOutMenuItem_->setObjectName(QStringLiteral("viewZoomOutMenuItem"));
    viewZoomOutMenuItem_->setShortcut(QKeySequence::ZoomOut);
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
    // These stay the controller's property; the palette's table models are given plain pointers to
    // them in buildInfoTabs.
    cogFormatter_ = std::make_unique<NSCogFormatter>();
    dtwFormatter_ = std::make_unique<NSDtwFormatter>();
    etaFormatter_ = std::make_unique<NSEtaFormatter>();
    sogFormatter_ = std::make_unique<NSSogFormatter>();
    xteFormatter_ = std::make_unique<NSXteFormatter>();
    latitudePositionFormatter_ = std::make_unique<NSPositionFormatter>(0);
    longitudePositionFormatter_ = std::make_unique<NSPositionFormatter>(1);
    buildPalette();
    buildToolbar();
}

ChartSettingsController::~ChartSettingsController()
{
    // While the pen is not chosen the style pop-up has no parent and nothing else would delete it.
    // With a parent it sits in the toolbar strip and goes with the toolbar below, so deleting it
    // here as well is avoided.
    if (annotatePopUpButton_ && !annotatePopUpButton_->parentWidget())
        delete annotatePopUpButton_.data();
    delete chartToolbarWindow_.data();
}

void ChartSettingsController::buildPalette()
{
    // A tool window without a parent, so it belongs to the controller's smart pointer and not to
    // the chart window. The widgets added to its layout become its children and are destroyed with
    // it.
    settingsPanel_ = std::make_unique<QWidget>(nullptr, Qt::Tool);
    settingsPanel_->setObjectName(QStringLiteral("settingsPanel"));
    settingsPanel_->setWindowTitle(QStringLiteral("Chart Settings"));
    settingsPanel_->installEventFilter(new PanelWatcher(this, windowChartSettingsMenuItem_));
    auto* layout = new QVBoxLayout(settingsPanel_.get());

    zoomSlider_ = new QSlider(Qt::Horizontal);
    zoomSlider_->setObjectName(QStringLiteral("zoomSlider"));
    zoomSlider_->setTickPosition(QSlider::TicksBelow);
    // A drag is applied once, when the handle is let go, so the chart is not redrawn at every step
    // of the drag.
    connect(zoomSlider_, &QSlider::sliderReleased, this, [this] { onZoomSlider(); });
    // Covers keys, wheel and clicks on the groove, which do not end in a release. Qt emits
    // actionTriggered before the slider's value is updated, so the call is queued; run directly,
    // onZoomSlider would read the old value.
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
        // A copy made per turn of the loop, so that each button's lambda keeps its own code rather
        // than sharing the counter.
        const unsigned code = i + 1;
        connect(scrollButtons_[i], &QPushButton::clicked, this, [this, code] { onScroll(code); });
        scrollRow->addWidget(scrollButtons_[i]);
    }
    gpsButton_ = new QPushButton(QStringLiteral("GPS"));
    gpsButton_->setObjectName(QStringLiteral("gpsButton"));
    connect(gpsButton_, &QPushButton::clicked, this, [this] { onGPS(); });
    scrollRow->addWidget(gpsButton_);
    layout->addLayout(scrollRow);

    buildInfoTabs(layout);

    progressIndicator_ = new QProgressBar;
    progressIndicator_->setObjectName(QStringLiteral("progressIndicator"));
    // An empty range makes QProgressBar show a busy animation instead of a percentage, which suits
    // work whose length is not known.
    progressIndicator_->setRange(0, 0);
    progressIndicator_->hide();
    layout->addWidget(progressIndicator_);
}

void ChartSettingsController::buildToolbar()
{
    // A plain widget until sizeChartToolbar makes it a child of the chart window: a window of
    // its own laid over the chart window would cover the menu bar.
    chartToolbarWindow_ = new QWidget;
    chartToolbarWindow_->setObjectName(QStringLiteral("chartToolbarWindow"));
    auto* outer = new QHBoxLayout(chartToolbarWindow_.data());
    outer->setContentsMargins(0, 0, 0, 0);
    auto* strip = new NSChartToolbarView;
    chartToolbarView_ = strip;
    chartToolbarView_->setObjectName(QStringLiteral("chartToolbarView"));
    outer->addWidget(chartToolbarView_);
    auto* row = new QHBoxLayout(chartToolbarView_);
    row->setContentsMargins(4, 2, 4, 2);

    zoomOutButton_ = new QPushButton(QStringLiteral("-"));
    zoomOutButton_->setObjectName(QStringLiteral("zoomOutButton"));
    connect(zoomOutButton_, &QPushButton::clicked, this, [this] { onViewZoomOut(); });
    zoomPopUpButton_ = new QComboBox;
    zoomPopUpButton_->setObjectName(QStringLiteral("zoomPopUpButton"));
    // QComboBox emits activated for a choice by the user, not for setCurrentIndex. Code that
    // selects a scale through selectScaleIndex therefore has to call onZoom itself, and restoring
    // a setting does not set off a zoom.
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
        cell->setIcon(CursorModeImages::icon(mode));
        cell->setIconSize(QSize(CursorModeImages::kSize, CursorModeImages::kSize));
        cell->setAutoRaise(true);
        // The mode number becomes the button's id, which is what checkedId hands back in
        // getDragMode.
        dragModeMatrix_->addButton(cell, mode);
        row->addWidget(cell);
    }
    dragModeMatrix_->button(kDragMode)->setChecked(true);
    // The mode images in the strip's own ink: dark by day, the night ink in low light.
    connect(strip, &NSChartToolbarView::lowLightChanged, this, [this](bool on) {
        for (int mode = 0; mode < 5; ++mode)
            if (QAbstractButton* cell = dragModeMatrix_->button(mode))
                cell->setIcon(CursorModeImages::icon(mode, on));
        // Sets the same colour again for the sake of the repaint: the well's style depends on the
        // strip's light state, which has just changed.
        setAnnotateColor(annotateColor_);
    });
    // idClicked comes from the user's clicks, not from setChecked, which is why setDragMode calls
    // onDragMode on its own account.
    connect(dragModeMatrix_, &QButtonGroup::idClicked, this, [this](int) { onDragMode(); });

    annotateColorWell_ = new QPushButton;
    annotateColorWell_->setObjectName(QStringLiteral("annotateColorWell"));
    annotateColorWell_->setEnabled(false);
    annotateColorWell_->setToolTip(Alert::localizedStringWithKey(QStringLiteral("Annotation Pen Colour")));
    connect(annotateColorWell_, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(annotateColor_, chartWindow_);
        // A cancelled colour dialog returns an invalid colour, and the pen then keeps the one it
        // had.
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
    // The pointer is not taken over, so the object must outlive its use here. Setting null makes
    // peers() fall back to the controller's own instance.
    peers_ = peers;
}

// Gives callers a reference in every case, so they need no null check. Without peers set from
// outside, a default instance is created on first use and kept; the const_cast is there because
// const methods may be the first to ask.
ChartWindowPeers& ChartSettingsController::peers() const
{
    if (peers_)
        return *peers_;
    auto* self = const_cast<ChartSettingsController*>(this);
    if (!self->ownPeers_)
        self->ownPeers_ = std::make_unique<ChartWindowPeers>();
    return *self->ownPeers_;
}

// Second stage of the setup, after the constructor. The scale list must be filled before
// loadSettings selects an entry, and resetZoomSlider must follow loadSettings because it enables
// the slider by the selected scale. Opening comes last, when the fields and figures are in their
// starting state.
void ChartSettingsController::awakeFromNib()
{
    lightObserver_ = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("lightNotification"), nullptr, [this](const Notification& n) { light(n); });

    // The annotation pen's style pop-up takes the zoom pop-up's place while the pen is chosen.
    annotatePopUpButton_ = new QComboBox;
    annotatePopUpButton_->setObjectName(QStringLiteral("annotatePopUpButton"));
    // The position in this list is the value annotateStyle returns: 0 for the NSPoint entry, 1 for
    // NSLine.
    annotatePopUpButton_->addItem(Alert::localizedStringWithKey(QStringLiteral("NSPoint")));
    annotatePopUpButton_->addItem(Alert::localizedStringWithKey(QStringLiteral("NSLine")));
    annotatePopUpButton_->setFont(zoomPopUpButton_->font());
    annotatePopUpButton_->setEnabled(true);

    zoomPopUpButton_->clear();
    // The entries follow kScales one for one, so an index in the pop-up can be used directly as an
    // index in the table. A scale of 50000 gives "1:50,000" followed by the localized band name.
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
    // A stored index may be out of range, for instance -1 saved while nothing was selected. It
    // falls back to the last entry, the one furthest zoomed out, so the table access below stays
    // within bounds.
    if (index < 0 || index >= kScaleCount)
        index = kScaleCount - 1;
    if (zoomPopUpButton_->count() == 0)
        for (int scale : kScales)
            zoomPopUpButton_->addItem(QStringLiteral("1:%1 %2").arg(groupedScale(scale), usageBandName(scale)));
    // The selection comes before setScale, which sets the zoom buttons by the selected index and
    // not by the scale it is given.
    selectScaleIndex(int(index));
    setScale(kScales[size_t(index)]);
    // Both start at the restored entry, so there is no earlier zoom to return to yet; onZoom tells
    // them apart from the first change on.
    lastScaleIndex_ = previousScaleIndex_ = unsigned(index);
    previousPositionOnGPSPoint_ = noPosition<QPointF>();

    transparentButton_->setChecked(OldSettings::boolItem(QStringLiteral("chartSettingsWindowTransparent"), false));

    const QString r = QStringLiteral("annotateColorRed"), g = QStringLiteral("annotateColorGreen"),
                  b = QStringLiteral("annotateColorBlue");
    // The three parts are used together or not at all. If one is missing the pen keeps its present
    // colour rather than a mix of saved and default parts.
    if (OldSettings::item(r, SettingClass::Number).isValid() && OldSettings::item(g, SettingClass::Number).isValid() &&
        OldSettings::item(b, SettingClass::Number).isValid()) {
        auto component = [](const QString& key) {
            const double v = OldSettings::doubleItem(key, 0.0);
            // Values outside 0 to 1 are clamped and a non-finite one becomes 0, so a damaged
            // setting still gives a valid colour: 1.7 is read as 1.0.
            return std::isfinite(v) ? float(std::clamp(v, 0.0, 1.0)) : 0.0f;
        };
        setAnnotateColor(QColor::fromRgbF(component(r), component(g), component(b)));
    }

    const bool paletteOn = OldSettings::boolItem(QStringLiteral("showChartSettings"), true);
    // Applied before the palette is shown, since Qt hides a visible widget when its window flags
    // change.
    onTransparent();
    windowChartSettingsMenuItem_->setChecked(paletteOn);
    if (paletteOn) {
        showPalette();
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
    // A palette that was never placed has no position worth keeping. Writing its geometry would
    // make the next start take it for the user's own choice and skip the placing beside the chart
    // window. The four numbers are those placePalette gives back to setGeometry.
    if (palettePlaced_) {
        const QRect g = settingsPanel_->geometry();
        OldSettings::setItem(QStringLiteral("chartSettingsWindowFrame"),
                             QStringLiteral("%1 %2 %3 %4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()));
    }
}

// ---- windows ----

void ChartSettingsController::placePalette()
{
    if (palettePlaced_)
        return;
    // A frame the user left is kept as saved.
    const QStringList saved =
        OldSettings::stringItem(QStringLiteral("chartSettingsWindowFrame"), QString()).split(QLatin1Char(' '));
    if (saved.size() == 4) {
        bool ok[4] = {};
        const int v[4] = {saved[0].toInt(&ok[0]), saved[1].toInt(&ok[1]), saved[2].toInt(&ok[2]),
                          saved[3].toInt(&ok[3])};
        // All four parts must parse as whole numbers and the size must be positive; the position
        // may be negative, as it can be on a screen to the left of or above the main one.
        // Otherwise the stored frame is ignored and the placing beside the chart window follows.
        if (ok[0] && ok[1] && ok[2] && ok[3] && v[2] > 0 && v[3] > 0) {
            settingsPanel_->setGeometry(v[0], v[1], v[2], v[3]);
            markPlaced(settingsPanel_.get());
            palettePlaced_ = true;
            return;
        }
    }
    // Placed beside the chart window once that has its place on the screen.
    if (!chartWindow_ || !chartWindow_->isVisible())
        return;
    palettePlaced_ = true;
    // The size is settled first, because the place beside the chart window is worked out for the
    // palette as it then stands.
    settingsPanel_->adjustSize();
    paletteBehind_ = placeCompanion(settingsPanel_.get(), chartWindow_);
}

// Shows the palette, or puts that off until it can be placed properly. When it returns early the
// menu tick is what carries the wish forward: open() and the callback in waitForChartFrame both
// look at show() and call this again. Callers who want the palette must therefore set the tick as
// well.
void ChartSettingsController::showPalette()
{
    if (!palettePlaced_ && chartWindow_ && !savedPaletteFrame()) {
        // Before the chart window shows there is nothing to place it beside: the chart
        // window's open shows it.
        if (!chartWindow_->isVisible())
            return;
        // Not before the chart window has its real frame: a window manager moves it and adds
        // its title bar after it was shown, and a place worked out before that covers them.
        if (!chartFramed_) {
            waitForChartFrame();
            return;
        }
    }
    placePalette();
    settingsPanel_->show();
    // Tells, once, that the placing asked for the palette to go behind other windows. It is
    // cleared on use, so the next showing raises the palette as usual.
    if (paletteBehind_) {
        paletteBehind_ = false;
        settingsPanel_->lower();
    } else {
        settingsPanel_->raise();
    }
}

// Starts at most one wait for the chart window's frame. While that window is missing or not
// visible it does nothing, and open() asks again later.
void ChartSettingsController::waitForChartFrame()
{
    if (chartFramed_ || waitingForFrame_ || !chartWindow_ || !chartWindow_->isVisible())
        return;
    waitingForFrame_ = true;
    whenFramed(chartWindow_, this, [this] {
        waitingForFrame_ = false;
        // Set before showPalette is called, which would otherwise find the frame still missing and
        // begin another wait.
        chartFramed_ = true;
        // Asked again at this moment, because the user may have switched the palette off while the
        // wait was running.
        if (show())
            showPalette();
        // Taken out of the member before it is called, so it runs once and the call cannot meet
        // itself still stored there.
        if (auto then = std::exchange(afterPalette_, nullptr))
            then();
    });
}

// Runs the given function at once when the chart window's frame is known, otherwise after the
// palette has had its turn in waitForChartFrame. One function is held: a second call before the
// frame arrives replaces the first. An empty function is accepted.
void ChartSettingsController::whenPalettePlaced(std::function<void()> then)
{
    if (chartFramed_) {
        if (then)
            then();
        return;
    }
    afterPalette_ = std::move(then);
    waitForChartFrame();
}

// Checks only that four parts are stored, which is enough for showPalette to skip the wait for the
// chart window. The numbers themselves are checked in placePalette.
bool ChartSettingsController::savedPaletteFrame()
{
    return OldSettings::stringItem(QStringLiteral("chartSettingsWindowFrame"), QString()).split(QLatin1Char(' ')).size() == 4;
}

// Can be called repeatedly. In awakeFromNib the chart window may not be visible yet, in which case
// the palette stays pending; a later call, once that window shows, completes what was put off.
void ChartSettingsController::open()
{
    if (show()) {
        showPalette();
    }
    // The windows placed after the palette wait for the chart window's frame even when the
    // palette is hidden or has a frame of its own.
    if (afterPalette_)
        waitForChartFrame();
    sizeChartToolbar();
    // Shown only as the chart window's child, never as a window of its own.
    if (chartToolbarWindow_ && chartToolbarWindow_->parentWidget()) {
        chartToolbarWindow_->show();
        chartToolbarWindow_->raise();
    }
}

void ChartSettingsController::close()
{
    clearWaypointFields();
    clearObjectsFields();
    settingsPanel_->hide();
    if (chartToolbarWindow_)
        chartToolbarWindow_->hide();
    // Hiding from code does not reach the event filter as a Close event, so the tick is taken off
    // here. Left on, it would make the next open() bring the palette back.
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
    // A child of the window's central area (the chart's scroll view), along the chart's top
    // edge below the menu bar, as wide as the area; it moves with the window. The central
    // area may be set after the palette woke, so the strip follows it here.
    auto* mainWindow = qobject_cast<QMainWindow*>(chartWindow_.data());
    QWidget* area = mainWindow && mainWindow->centralWidget() ? mainWindow->centralWidget() : chartWindow_.data();
    if (chartToolbarWindow_->parentWidget() != area) {
        // Changing a widget's parent hides it in Qt, so its state is noted first and restored
        // after. Without a parent the strip counts as shown: it is in its first placing, where it
        // has not been visible yet but should be.
        const bool shown = !chartToolbarWindow_->isHidden() || !chartToolbarWindow_->parentWidget();
        chartToolbarWindow_->setParent(area);
        chartToolbarWindow_->setVisible(shown);
    }
    const int height = std::max(chartToolbarView_->sizeHint().height(), 1);
    const int width = area == chartWindow_.data() ? chartWindow_->width() : std::max(area->width(), chartWindow_->width());
    // Without a central area the strip is the window's own child: below its menu bar then.
    const int top = area == chartWindow_.data() && mainWindow && mainWindow->menuWidget()
                        ? mainWindow->menuWidget()->sizeHint().height()
                        : 0;
    chartToolbarWindow_->setGeometry(0, top, width, height);
    chartToolbarWindow_->raise();
}

void ChartSettingsController::onShowChartSettings()
{
    open();
}

// Flips the tick itself, so it must be called with the tick in its old state. That is why the
// lambda on the menu action first undoes the toggle Qt has already made.
void ChartSettingsController::onWindowChartSettings()
{
    const bool on = !windowChartSettingsMenuItem_->isChecked();
    windowChartSettingsMenuItem_->setChecked(on);
    if (on) {
        showPalette();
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

// Decides whether a menu entry is enabled. The zoom entries need a visible chart and room left in
// the scale list, the same tests that drive the toolbar's zoom buttons; actions not known here
// stay enabled.
bool ChartSettingsController::validateMenuItem(const QAction* item) const
{
    auto chartVisible = [this] {
        // The window that holds the chart view is asked first; the chart window counts when the
        // view is not available as a widget.
        if (auto* w = qobject_cast<QWidget*>(chartView_.view()))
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
    // An index outside the list clears the selection, which selectedScaleIndex then reports as -1.
    // No zoom follows from this alone; callers go on to onZoom.
    zoomPopUpButton_->setCurrentIndex(index >= 0 && index < zoomPopUpButton_->count() ? index : -1);
}

bool ChartSettingsController::canZoomIn() const
{
    // Index 0 is the end of zooming in, and -1 for no selection fails the test too.
    return selectedScaleIndex() > 0;
}

bool ChartSettingsController::canZoomOut() const
{
    const int i = selectedScaleIndex();
    return i >= 0 && i < kScaleCount - 1;
}

// The common path of a scale change, run after the new entry has been selected. With entry 9 in
// use and 7 chosen, previousScaleIndex_ becomes 9, lastScaleIndex_ becomes 7 and the Previous
// button is enabled. The peers hear of the change before the scale is stored and again after the
// image was requested. Without a selection the scale stays as it is, but the slider, the pick
// report and the image are still renewed.
void ChartSettingsController::onZoom()
{
    // The old scale and centre are recorded before anything changes, as onViewZoomPrevious returns
    // to these two.
    previousScaleIndex_ = lastScaleIndex_;
    previousPositionOnGPSPoint_ = centerPointOnGPS();
    const int index = selectedScaleIndex();
    int s = 0;
    if (index >= 0) {
        s = kScales[size_t(index)];
        peers().chartViewWillZoomToScale(s);
        setScale(s);
        // Compared before lastScaleIndex_ is overwritten on the next line. Choosing the scale
        // already in use leaves nothing to go back to and turns the button off.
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
    // The old position must be used before onZoom runs, because onZoom overwrites both it and
    // previousScaleIndex_.
    if (isKnown(previousPositionOnGPSPoint_))
        centerToGPS(previousPositionOnGPSPoint_.x(), previousPositionOnGPSPoint_.y());
    selectScaleIndex(int(previousScaleIndex_));
    onZoom();
    // onZoom has just enabled the button, as the index did change. It is turned off again so that
    // Previous goes back a single step instead of swapping between two scales.
    zoomPreviousButton_->setEnabled(false);
}

// Selects the most detailed scale at which rect fits into visible, both measured at the present
// scale. With a scale of 50,000, a visible size of 800 by 600 and a rect of 1600 by 600, the width
// needs 800/50000 > 1600/s, so s above 100,000, while the height needs s above 50,000. The search
// takes the first table entry that passes for each direction.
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
    // When no entry was large enough, the search leaves kScaleCount, one past the end; this brings
    // it back to the last scale.
    widthIndex = std::min(widthIndex, kScaleCount - 1);
    heightIndex = std::min(heightIndex, kScaleCount - 1);
    // The higher index is the one zoomed out further, so both directions fit at it.
    selectScaleIndex(std::max(widthIndex, heightIndex));
    onZoom();
}

void ChartSettingsController::setZoomForS57CatalogRecord(S57CatalogRecord& record)
{
    setZoomForCellType(record.cellType());
}

// Picks a fixed scale entry for a cell type. From 1 to 5 the types go from overview towards
// detail, so the index falls as the type rises: type 1 selects entry 14, type 5 entry 4. The
// numbers are positions in kScales and must be revised if that table changes.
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

// Turns the selected scale into a cell type, with inclusive upper bounds: 150000 gives 4 and
// 150001 gives 3. The lower the scale number, the higher the type.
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

// Puts the slider back to its middle setting of 0 after a scale change, so an extra zoom from the
// old scale is not carried over. At the last scale entry the slider is disabled; the selection
// must therefore be up to date when this is called.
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
    // The slider's steps, -1 to 2, go to the peers as they are. The redraw and the overview's
    // update come after this, once the new zoom has been handed over.
    peers().setChartsZoom(int(std::trunc(zoomSlider())));
    peers().resetHitPath();
    chartView_.redrawPicture();
    peers().overviewUpdate();
    setCheckForCharts();
}

// Gives a distance for the current scale in the user's unit. The first two scale entries have
// figures of their own in several units, and the others are derived from the table: with unit code
// 4 an entry of 10 becomes 10 * 0.8684 = 8.684. An unknown unit code gives 0, which callers should
// not divide by.
float ChartSettingsController::scaleDistance() const
{
    // Follows the scale last applied by onZoom rather than the pop-up's selection, and is held
    // within the table.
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

// Checks the button for the mode and then runs the same steps as a click. For a number without a
// button the current mode stays, and its steps are simply run again.
void ChartSettingsController::setDragMode(int mode)
{
    if (QAbstractButton* cell = dragModeMatrix_->button(mode))
        cell->setChecked(true);
    onDragMode();
}

// Brings the toolbar into line with the checked mode. Choosing the pen enables the colour well,
// turns the annotations on if they are hidden, since drawing would otherwise show nothing, and
// lays the style pop-up over the zoom pop-up. Other modes undo the pop-up and the well but leave
// the annotations shown.
void ChartSettingsController::onDragMode()
{
    if (chartWindow_)
        chartWindow_->unsetCursor();
    const bool pen = annotate();
    annotateColorWell_->setEnabled(pen);
    if (pen && !peers().annotationsShown()) {
        peers().setShowAnnotation(true);
        chartView_.redrawOverlay();
    }
    // The style pop-up is created in awakeFromNib, so a mode set before that has nothing more to
    // arrange.
    if (!annotatePopUpButton_)
        return;
    if (pen) {
        // The parent tells whether the pop-up is already in place, so choosing the pen again does
        // not move it. A widget given a new parent is hidden by Qt, hence the explicit show(), and
        // raise() puts it above the zoom pop-up whose area it takes.
        if (annotatePopUpButton_->parentWidget() != chartToolbarView_) {
            annotatePopUpButton_->setParent(chartToolbarView_);
            annotatePopUpButton_->setGeometry(zoomPopUpButton_->geometry());
            annotatePopUpButton_->show();
            annotatePopUpButton_->raise();
        }
    } else if (annotatePopUpButton_->parentWidget()) {
        annotatePopUpButton_->hide();
        // Without a parent the pop-up belongs to the controller again, which deletes it in the
        // destructor.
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

// Stores the pen's colour and paints the well with it. The dimming in low light touches the well's
// style alone: annotateColor_ keeps the full colour, so drawing, saving and the return to daylight
// do not lose brightness.
void ChartSettingsController::setAnnotateColor(const QColor& color)
{
    annotateColor_ = color.toRgb();
    // In low light the well shows the pen's colour dimmed like the rest of the strip, flat: the
    // style's bevel would light its edges over the night chart's brightest colour.
    if (auto* strip = qobject_cast<NSChartToolbarView*>(chartToolbarView_); strip && strip->lowLight()) {
        const LowLightColors& night = LowLightColors::night();
        annotateColorWell_->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 3px")
                                              .arg(dimmedTo(annotateColor_, night.brightestLuminance()).name(),
                                                   night.stripEdge().name()));
        return;
    }
    annotateColorWell_->setStyleSheet(QStringLiteral("background-color: %1").arg(annotateColor_.name()));
}

// Stores the figures without touching the text fields. They are used the next time
// reloadRouteTable builds its rows.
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

// Without a delegate the result is the no-position value, so callers test it with isKnown before
// centring on it, as onViewZoomPrevious does.
QPointF ChartSettingsController::centerPointOnGPS() const
{
    return delegate_ ? delegate_->centerPointOnGPS() : noPosition<QPointF>();
}

void ChartSettingsController::onScroll(unsigned direction)
{
    chartView_.scroll(direction);
}

void ChartSettingsController::onGPS()
{
    // Positions are carried as points with the longitude in x and the latitude in y, the order
    // centerToGPS expects.
    peers().popUpWaypointMenu(gpsButton_, positionOnGPSPoint_, [this](const QPointF& p) {
        centerToGPS(p.x(), p.y());
    });
}

void ChartSettingsController::startProgress()
{
    // The lambda runs later on the main queue, when the palette may be gone. It holds a QPointer,
    // which turns null when the bar is destroyed, and does not refer to the controller itself.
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

// Reads the light level from the notification's object and recolours the information fields. The
// level becomes 3 for nightLight, 2 for duskLight and 1 for other text; a notification without an
// object changes nothing.
void ChartSettingsController::light(const Notification& notification)
{
    if (!notification.object.isValid() || notification.object.isNull())
        return;
    const QString object = notification.object.toString();
    lightColorType_ = object == QLatin1String("nightLight") ? 3 : object == QLatin1String("duskLight") ? 2 : 1;
    // The widgets are looked up by object name, so these names must match those given in
    // buildInfoTabs. The search also reaches pages that are not shown as tabs at the time, since
    // they remain children of the palette; they have the right colour when they appear.
    for (const char* name : {"waypointVelocityField", "waypointBearingField", "waypointDistanceField",
                             "waypointNameField", "waypointDescriptionField", "waypointCrossTrackField",
                             "waypointTimeToGoField", "routeNameField", "proximityTableView", "routeTableView",
                             "infoOutlineView"})
        OSXUtil::setBackgroundColor(settingsPanel_->findChild<QWidget*>(QString::fromLatin1(name)),
                                    lightColorType_);
}

// ---- the information tabs ----

namespace {

// Makes a field the user can select from but not edit. The object name matters, as light() and
// waypointField() find the field by it.
QLineEdit* readOnlyField(const char* name)
{
    auto* field = new QLineEdit;
    field->setObjectName(QString::fromLatin1(name));
    field->setReadOnly(true);
    return field;
}

QTableView* paletteTable(const char* name, QAbstractItemModel* model)
{
    auto* table = new QTableView;
    table->setObjectName(QString::fromLatin1(name));
    // The model is set before the widths, because the header has no columns to resize until then.
    table->setModel(model);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    const int widths[4] = {144, 70, 90, 70};
    for (int c = 0; c < 4; ++c)
        table->setColumnWidth(c, widths[c]);
    return table;
}

} // namespace

// Builds the four pages of the information area. The objects page is a tab from the start; the
// other three begin as hidden children of the tab view, owned by it, and are added and removed as
// there is something to show. The formatters must exist by now, as the table models receive them
// here.
void ChartSettingsController::buildInfoTabs(QLayout* layout)
{
    waypointTabView_ = new QTabWidget;
    waypointTabView_->setObjectName(QStringLiteral("waypointTabView"));
    layout->addWidget(waypointTabView_);

    // Objects: the pick report.
    infoTabViewItem_ = new QWidget;
    infoTabViewItem_->setObjectName(QStringLiteral("infoTabViewItem"));
    auto* info = new QVBoxLayout(infoTabViewItem_);
    pickReport_ = new PickReportModel(this);
    infoOutlineView_ = new QTreeView;
    infoOutlineView_->setObjectName(QStringLiteral("infoOutlineView"));
    // Set before the column widths and before the selection is connected below: both the columns
    // and the selection model come with the model.
    infoOutlineView_->setModel(pickReport_);
    infoOutlineView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    infoOutlineView_->setColumnWidth(PickReportModel::kObjectColumn, 200);
    infoOutlineView_->setColumnWidth(PickReportModel::kValueColumn, 1024);
    connect(infoOutlineView_, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { onInfoDoubleClick(index); });
    info->addWidget(infoOutlineView_);
    moreInfoButton_ = new QPushButton(QStringLiteral("More Info"));
    moreInfoButton_->setObjectName(QStringLiteral("moreInfoButton"));
    moreInfoButton_->setEnabled(false);
    connect(moreInfoButton_, &QPushButton::clicked, this, [this] { onMoreInfo(); });
    info->addWidget(moreInfoButton_);
    waypointTabView_->addTab(infoTabViewItem_, Alert::localizedStringWithKey(QStringLiteral("NSObjects")));

    // Waypoint: the goto's figures.
    waypointTabViewItem_ = new QWidget(waypointTabView_);
    waypointTabViewItem_->setObjectName(QStringLiteral("waypointTabViewItem"));
    waypointTabViewItem_->hide();
    auto* waypoint = new QVBoxLayout(waypointTabViewItem_);
    waypointNameField_ = readOnlyField("waypointNameField");
    waypointDescriptionField_ = readOnlyField("waypointDescriptionField");
    waypointDistanceField_ = readOnlyField("waypointDistanceField");
    waypointBearingField_ = readOnlyField("waypointBearingField");
    waypointVelocityField_ = readOnlyField("waypointVelocityField");
    waypointTimeToGoField_ = readOnlyField("waypointTimeToGoField");
    waypointCrossTrackField_ = readOnlyField("waypointCrossTrackField");
    for (QLineEdit* field : {waypointNameField_, waypointDescriptionField_, waypointDistanceField_,
                             waypointBearingField_, waypointVelocityField_, waypointTimeToGoField_,
                             waypointCrossTrackField_})
        waypoint->addWidget(field);
    cancelGotoButton_ = new QPushButton(QStringLiteral("Cancel Goto"));
    cancelGotoButton_->setObjectName(QStringLiteral("cancelGotoButton"));
    cancelGotoButton_->setEnabled(false);
    connect(cancelGotoButton_, &QPushButton::clicked, this, [this] { onCancelGoto(cancelGotoButton_); });
    waypoint->addWidget(cancelGotoButton_);

    // Route: the legs from the goto on.
    routeTabViewItem_ = new QWidget(waypointTabView_);
    routeTabViewItem_->setObjectName(QStringLiteral("routeTabViewItem"));
    routeTabViewItem_->hide();
    auto* route = new QVBoxLayout(routeTabViewItem_);
    routeNameField_ = readOnlyField("routeNameField");
    routeModel_ = new PaletteTableModel(this);
    routeModel_->setFormatters(cogFormatter_.get(), dtwFormatter_.get(), etaFormatter_.get());
    routeTableView_ = paletteTable("routeTableView", routeModel_);
    route->addWidget(routeNameField_);
    route->addWidget(routeTableView_);

    // Proximity: every waypoint by distance.
    proximityTabViewItem_ = new QWidget(waypointTabView_);
    proximityTabViewItem_->setObjectName(QStringLiteral("proximityTabViewItem"));
    proximityTabViewItem_->hide();
    auto* proximity = new QVBoxLayout(proximityTabViewItem_);
    proximityModel_ = new PaletteTableModel(this);
    proximityModel_->setFormatters(cogFormatter_.get(), dtwFormatter_.get(), etaFormatter_.get());
    proximityTableView_ = paletteTable("proximityTableView", proximityModel_);
    proximity->addWidget(proximityTableView_);

    // The button follows the current row, and is enabled on a row with a text or picture to open.
    // The selection model is replaced whenever the view gets another model, so this connection
    // does not survive that; showS57Objects makes it again.
    connect(infoOutlineView_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        moreInfoButton_->setEnabled(selectedMoreInfo(nullptr, nullptr, nullptr));
    });
}

void ChartSettingsController::setWaypointController(WaypointController* controller)
{
    waypointController_ = controller;
}

void ChartSettingsController::setRouteController(RouteController* controller)
{
    routeController_ = controller;
}

QLineEdit* ChartSettingsController::waypointField(const char* name) const
{
    return settingsPanel_->findChild<QLineEdit*>(QString::fromLatin1(name));
}

// Adds the page unless it is already there, so repeated calls do not give it two tabs. It is
// brought to the front only on request, which leaves the tab the user is reading alone.
void ChartSettingsController::addTab(QWidget* page, const QString& labelKey, bool select)
{
    if (waypointTabView_->indexOf(page) < 0)
        waypointTabView_->addTab(page, Alert::localizedStringWithKey(labelKey));
    if (select)
        waypointTabView_->setCurrentWidget(page);
}

void ChartSettingsController::removeTab(QWidget* page)
{
    const int index = waypointTabView_->indexOf(page);
    // QTabWidget does not delete a page it removes, so the page and its fields can be filled
    // further and added again later.
    if (index >= 0)
        waypointTabView_->removeTab(index);
}

// ---- pick report ----

void ChartSettingsController::labelObjectsTab(bool hasObjects, const QPointF& position)
{
    QString label = Alert::localizedStringWithKey(QStringLiteral("NSObjects"));
    if (hasObjects) {
        waypointTabView_->setCurrentWidget(infoTabViewItem_);
        if (isKnown(position)) {
            const QString latitude =
                latitudePositionFormatter_->stringForObjectValue(QVariant(position.y())).value_or(QString());
            const QString longitude =
                longitudePositionFormatter_->stringForObjectValue(QVariant(position.x())).value_or(QString());
            label = QStringLiteral("%1: %2 %3").arg(label, latitude, longitude);
        }
    }
    waypointTabView_->setTabText(waypointTabView_->indexOf(infoTabViewItem_), label);
}

// Opens the whole tree and makes its first row current. It works on the model the view has at the
// moment, which need not be the pick report, and an empty model is left without a current row.
void ChartSettingsController::expandReport()
{
    QAbstractItemModel* model = infoOutlineView_->model();
    infoOutlineView_->expandAll();
    const QModelIndex first = model->index(0, 0);
    if (first.isValid()) {
        infoOutlineView_->setCurrentIndex(first);
        infoOutlineView_->scrollTo(first);
    }
}

// Shows the picked objects. A null list and an empty one differ: null drops the held items and
// returns early, while an empty list clears the outline and resets the tab's label, which is what
// clearObjectsFields uses.
void ChartSettingsController::showS57Objects(const std::vector<PickedItem>* items, const QPointF& position)
{
    moreInfoButton_->setEnabled(false);
    if (!items) {
        // The outline keeps what it shows; only the held list goes.
        pickReport_->blockSignals(true);
        pickReport_->setItems({});
        pickReport_->blockSignals(false);
        return;
    }
    if (infoOutlineView_->model() != pickReport_) {
        infoOutlineView_->setModel(pickReport_);
        // setModel gave the view a new selection model, so the connection made in buildInfoTabs no
        // longer applies and is made afresh.
        connect(infoOutlineView_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
            moreInfoButton_->setEnabled(selectedMoreInfo(nullptr, nullptr, nullptr));
        });
    }
    pickReport_->setItems(*items);
    expandReport();
    // Evaluated once more after expandReport has chosen the current row, so the button agrees with
    // the row shown.
    moreInfoButton_->setEnabled(selectedMoreInfo(nullptr, nullptr, nullptr));
    labelObjectsTab(!items->empty(), position);
}

void ChartSettingsController::showS57Objects(const std::vector<std::shared_ptr<S57Object>>& objects,
                                             const QPointF& position)
{
    const std::vector<PickedItem> items(objects.begin(), objects.end());
    showS57Objects(&items, position);
}

void ChartSettingsController::clearObjectsFields()
{
    const std::vector<PickedItem> none;
    showS57Objects(&none, noPosition<QPointF>());
}

void ChartSettingsController::setDataSource(QAbstractItemModel* model, const QPointF& position)
{
    dataSource_ = model;
    infoOutlineView_->setModel(model ? model : pickReport_);
    expandReport();
    labelObjectsTab(!pickReport_->items().empty(), position);
}

// Tells whether the current row leads to further information, and returns its details. This holds
// for rows of the pick report whose attribute is named text or picture. The output pointers may
// each be null, so the same test serves to enable the button; they are written only when the
// result is true.
bool ChartSettingsController::selectedMoreInfo(QString* key, QString* value,
                                               std::shared_ptr<S57Object>* object) const
{
    if (infoOutlineView_->model() != pickReport_)
        return false;
    QString k;
    const S57Object::Value* v = nullptr;
    std::shared_ptr<S57Object> o;
    if (!pickReport_->attributeAt(infoOutlineView_->currentIndex(), &k, &v, &o))
        return false;
    if (k != QLatin1String("text") && k != QLatin1String("picture"))
        return false;
    if (key)
        *key = k;
    // An attribute value can hold other types than a string. Those come back as an empty string,
    // which onMoreInfo treats as nothing to open.
    if (value)
        *value = v && std::holds_alternative<std::string>(*v) ? QString::fromStdString(std::get<std::string>(*v))
                                                               : QString();
    if (object)
        *object = o;
    return true;
}

bool ChartSettingsController::openMoreInformation(const S57Feature& feature, const QString& fileName)
{
    return ChartManagerModel::chartManager()->open(feature, fileName);
}

// Opens the text or picture the current row names. A row of another kind is passed over in
// silence, while a suitable row whose feature is missing, whose value is empty or whose file does
// not open leads to the message.
void ChartSettingsController::onMoreInfo()
{
    QString value;
    std::shared_ptr<S57Object> object;
    if (!selectedMoreInfo(nullptr, &value, &object))
        return;
    const std::shared_ptr<S57Feature> feature = object ? object->s57Feature() : nullptr;
    if (!feature || value.isEmpty() || !openMoreInformation(*feature, value))
        Alert::showMessageWithKey(settingsPanel_.get(), QStringLiteral("NSNoMoreInformation"));
}

void ChartSettingsController::onInfoDoubleClick(const QModelIndex& index)
{
    // onMoreInfo works on the current row, so the clicked one is made current first. An index from
    // a model the view no longer shows is not used.
    if (index.isValid() && index.model() == infoOutlineView_->model())
        infoOutlineView_->setCurrentIndex(index);
    onMoreInfo();
}

// ---- Waypoint tab ----

void ChartSettingsController::showFigure(QLineEdit* field, float& figure, std::optional<float> value,
                                         const NSFormatter& formatter)
{
    figure = value.value_or(0.0f);
    field->setText(value ? formatter.stringForObjectValue(QVariant(double(*value))).value_or(QString()) : QString());
}

// Brings the course formatter up to date with the preferences; without a delegate or preferences
// the variation is 0. Call it before formatting a bearing, as showWaypointBearing does, or the
// text uses the variation set last.
void ChartSettingsController::refreshVariation()
{
    const Preferences* prefs = delegate_ ? delegate_->preferences() : nullptr;
    cogFormatter_->setVariation(prefs ? prefs->compassVariation(false) : 0.0f);
}

// Shows the waypoint's name and, through it, controls the tab. The name field's text serves as the
// memory: going from blank to "Buoy 7" adds and selects the tab and opens the palette, going on to
// "Buoy 8" changes the text alone, and an empty name removes the tab. A null string means no
// change.
void ChartSettingsController::showWaypointName(const QString& name)
{
    if (name.isNull())
        return;
    if (!name.isEmpty()) {
        if (waypointNameField_->text().isEmpty()) {
            addTab(waypointTabViewItem_, QStringLiteral("NSWaypoint"), true);
            showPalette();
            // Set in addition to showPalette, which may return without showing anything while the
            // chart window's frame is awaited. The tick then makes the later call show the
            // palette.
            windowChartSettingsMenuItem_->setChecked(true);
        }
        waypointNameField_->setText(name);
        // A goto that came from the GPS cannot be cancelled from here; onCancelGoto makes the same
        // test again before it acts.
        cancelGotoButton_->setEnabled(!(waypointController_ && waypointController_->gotoWaypointFromGPS()));
    } else if (!waypointNameField_->text().isEmpty()) {
        removeTab(waypointTabViewItem_);
        waypointNameField_->clear();
        cancelGotoButton_->setEnabled(false);
    }
}

void ChartSettingsController::showWaypointDescription(const QString& text)
{
    waypointDescriptionField_->setText(text);
}

// Computes the whole set of goto figures from the two positions and the current course and speed.
// Each show method below calls it anew and takes the one figure it needs, so they do not depend on
// one another's order. The start position is passed only if known; otherwise it is given as
// absent.
GotoFigures ChartSettingsController::figuresTo(const QPointF& from, const QPointF& to) const
{
    const QPointF start = waypointController_ ? waypointController_->startPositionOnGPS() : noPosition<QPointF>();
    return NavMath::gotoFigures(NavPoint{from.x(), from.y()}, NavPoint{to.x(), to.y()},
                                isKnown(start) ? std::optional<NavPoint>(NavPoint{start.x(), start.y()}) : std::nullopt,
                                cog_, sog_);
}

void ChartSettingsController::showWaypointDistance(const QPointF& from, const QPointF& to)
{
    showFigure(waypointDistanceField_, distanceToWaypoint_, figuresTo(from, to).distance, *dtwFormatter_);
}

void ChartSettingsController::showWaypointBearing(const QPointF& from, const QPointF& to)
{
    refreshVariation();
    showFigure(waypointBearingField_, bearingToWaypoint_, figuresTo(from, to).bearing, *cogFormatter_);
}

void ChartSettingsController::showWaypointVelocity(const QPointF& from, const QPointF& to)
{
    showFigure(waypointVelocityField_, vmgToWaypoint_, figuresTo(from, to).vmg, *sogFormatter_);
}

void ChartSettingsController::showWaypointTimeToGo(const QPointF& from, const QPointF& to)
{
    showFigure(waypointTimeToGoField_, timeToWaypoint_, figuresTo(from, to).timeToGo, *etaFormatter_);
}

void ChartSettingsController::showWaypointCrossTrack(const QPointF& from, const QPointF& to)
{
    showFigure(waypointCrossTrackField_, crossTrackToWaypoint_, figuresTo(from, to).crossTrack, *xteFormatter_);
}

void ChartSettingsController::clearWaypointFields()
{
    showWaypointName(QStringLiteral(""));
    showWaypointDescription(QStringLiteral(""));
    // Only the text goes here. The stored figures keep their values until a show method or
    // setWaypointFigures replaces them.
    for (QLineEdit* field : {waypointDistanceField_, waypointBearingField_, waypointVelocityField_,
                             waypointTimeToGoField_, waypointCrossTrackField_})
        field->clear();
    showRouteName(QStringLiteral(""));
}

void ChartSettingsController::onCancelGoto(QObject*)
{
    // Does nothing without a goto, or when the goto was set by the GPS.
    if (!waypointController_ || !waypointController_->gotoWaypoint() || waypointController_->gotoWaypointFromGPS())
        return;
    waypointController_->cancelWaypoint();
    // Comes after the cancel, so the route controller updates itself from the state without the
    // goto.
    if (routeController_)
        routeController_->update();
}

// ---- Route and Proximity tabs ----

void ChartSettingsController::showRouteName(const QString& name)
{
    // Compares the new name with the one still in the field, so it must run before setText. The
    // tab is added when a name first appears and removed when it goes; a change from one name to
    // another leaves it in place, and it is not brought to the front.
    if (!name.isEmpty() && routeNameField_->text().isEmpty())
        addTab(routeTabViewItem_, QStringLiteral("NSRoute"), false);
    else if (name.isEmpty() && !routeNameField_->text().isEmpty())
        removeTab(routeTabViewItem_);
    routeNameField_->setText(name);
    // The variation is refreshed before the rows are rebuilt, because the table formats its
    // bearings with the same course formatter.
    refreshVariation();
    reloadRouteTable();
}

bool ChartSettingsController::routeViewSelected() const
{
    return waypointTabView_->currentIndex() == 1;
}

// Rebuilds the rows from the goto route and its active waypoint, both null without a route
// controller. The distance, bearing and speed come from the stored figures and not from the text
// fields, so those should be brought up to date first.
void ChartSettingsController::reloadRouteTable()
{
    const Route* route = routeController_ ? routeController_->gotoRoute().get() : nullptr;
    const WaypointReference* active = routeController_ ? routeController_->gotoWaypointReference().get() : nullptr;
    routeModel_->setRows(PaletteTableModel::routeRows(route, active, distanceToWaypoint_, bearingToWaypoint_,
                                                      vmgToWaypoint_));
}

// Adds or removes the proximity tab as needed and loads its rows again on every call, so calling
// it with an unchanged argument serves as a refresh. The tab is added without being selected.
void ChartSettingsController::showProximity(bool show)
{
    const bool present = waypointTabView_->indexOf(proximityTabViewItem_) >= 0;
    if (show && !present)
        addTab(proximityTabViewItem_, QStringLiteral("NSProximity"), false);
    else if (!show && present)
        removeTab(proximityTabViewItem_);
    // Held in a shared pointer across the call below, which receives only a plain pointer to the
    // waypoint.
    const std::shared_ptr<Waypoint> gotoWaypoint = waypointController_ ? waypointController_->gotoWaypoint() : nullptr;
    proximityModel_->setRows(PaletteTableModel::proximityRows(
        WaypointsModel::waypoints()->sortedByDistanceFromPosition(), gotoWaypoint.get()));
    refreshVariation();
}

} // namespace marlix
