/*
 * Runs the Weather menu and its tool panel, and turns their controls into what the GRIB layer
 * draws over the chart. The controls themselves hold the display state, which display() reads
 * afresh whenever the layer asks, while the grids, the time in view and the request settings live
 * in the shared GribModel. Opening a file fills the list of times with setForecast() and then
 * calls setViewForecast(), which picks a time, rebuilds the contour list, enables the controls
 * that apply and shows the layer. Choosing a time or a contour, stepping and the animation come
 * back to setViewForecast(). The layer has nothing to paint on until setChartView() gives it a
 * view with an overlay.
 */
#include "chartwindow/GribController.h"

#include "chartwindow/NSChartAnnotateView.h"
#include "chartwindow/NSChartView.h"
#include "core/Alert.h"
#include "core/NoPosition.h"
#include "core/OldSettings.h"
#include "navdata/formats/KMLExport.h"
#include "platform/Bundle.h"
#include "platform/FilePanels.h"
#include "weather/GribModel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace marlix {

namespace {

// loadSettings() and saveSettings() share these keys, so renaming one leaves the value already
// stored under it unread.
const QString kColorRed = QStringLiteral("gribColorRed");
const QString kColorGreen = QStringLiteral("gribColorGreen");
const QString kColorBlue = QStringLiteral("gribColorBlue");
const QString kMarkerBarbs = QStringLiteral("gribMarkerBarbs");
const QString kMarkerSize = QStringLiteral("gribMarkerSize");
const QString kReducedDownloadSize = QStringLiteral("gribReducedDownloadSize");
const QString kInterval = QStringLiteral("gribInterval");
const QString kDays = QStringLiteral("gribDays");
const QString kResolution = QStringLiteral("gribResolution");
// The farthest latitude a scroll-to asks the chart for.
constexpr double kChartLatitudeLimit = 84.0;
// The step of the animation.
constexpr int kPlayMilliseconds = 1500;
// The size slider works in tenths.
constexpr int kSliderSteps = 10;

// Entry i belongs to intervalItems_[i], and the same holds for the days and resolutions with their
// items: buildMenu() fills the arrays and the lookups search them by the same index.
constexpr unsigned kIntervals[4] = {3, 6, 12, 24};
constexpr unsigned kDayCounts[3] = {3, 5, 7};
// These three are exact in binary, which lets resolutionMenuItem() compare floats with ==. A step
// such as 0.1 would need care, since settings keep the resolution as a double.
constexpr float kResolutions[3] = {0.5f, 1.0f, 2.0f};

// In the order of has[] in setContour(), which pairs the two by index. The translated text also
// identifies the entry, because selectedContour() compares it, so no two translations may be
// alike.
const char* const kContourKeys[] = {"NSPressure", "NSAirTemperature", "NSSeaTemperature", "NSGeopotentialHeight",
                                    "NSWavePeriod", "NSWaveHeight", "NSPrecipitationRate"};

QString localized(const char* key) { return Alert::localizedStringWithKey(QString::fromLatin1(key)); }

// A one-shot step on the main run loop. Cancelling only disarms it: the timer may be the one
// whose step is running, so nothing is deleted under it.
class QtPlayTimer : public GribController::PlayTimer {
public:
    // The flag is shared with the pending shot rather than owned by the timer alone, so the shot
    // can still read it once this object is gone.
    QtPlayTimer(int ms, std::function<void()> action) : armed_(std::make_shared<bool>(true))
    {
        // The action lives in the lambda, not in this object: startStep() may replace the timer
        // from inside the running action without destroying the function being executed.
        QTimer::singleShot(ms, qApp, [armed = armed_, action = std::move(action)] {
            if (*armed)
                action();
        });
    }
    // The shot still fires later, finds the flag false and does nothing.
    ~QtPlayTimer() override { *armed_ = false; }

private:
    std::shared_ptr<bool> armed_;
};

// Adds or takes off one turn at most: 200 becomes -160 and -190 becomes 170, while -180 and 180
// stay as they are. The input must therefore lie between -540 and 540 to end in range.
double foldLongitude(double x)
{
    if (x < -180.0)
        x += 360.0;
    if (x > 180.0)
        x -= 360.0;
    return x;
}

} // namespace

GribController::GribController(QObject* parent) : WindowController(parent)
{
    markerColor_ = QColor::fromRgbF(1.0f, 0.5f, 0.0f);  // orange
    // The menu comes before the panel, because buildPanel() ends in setMarkerColor(), which asks
    // showGrib(), and that reads the Show GRIB menu item.
    buildMenu();
    buildPanel();
    QPointer<GribController> self(this);
    // The layer pulls its settings through this callback on demand. Being shared, it may outlast
    // the controller for a moment; the guarded pointer then yields a default GribDisplay instead
    // of reaching into a destroyed object.
    layer_ = std::make_shared<GribLayer>(GribModel::grib(), [self] { return self ? self->display() : GribDisplay{}; });
    // The exporter captures nothing of this controller, so the shared model may keep it for longer
    // than the controller lives.
    GribModel::grib()->setKmlExporter([](const QString& path) { return KMLExport().exportGrib(path); });
}

GribController::~GribController()
{
    // The animation is disarmed first, so that no step can reach the panel and menu while they are
    // being taken down.
    playTimer_.reset();
    if (chartView_ && chartView_->chartAnnotateView())
        chartView_->chartAnnotateView()->setGribLayer(nullptr);
    // Both were made without a Qt parent, so nobody else deletes them. The panel's controls and
    // the submenus are their children and go with them.
    delete weatherPanel_;
    delete weatherMenu_;
}

NSChartView* GribController::chartView() const { return chartView_; }

void GribController::setChartView(NSChartView* view)
{
    // A null view is kept as well: the chart requests then answer false, and centerPointOnGPS()
    // has no position unless centerSource_ supplies one.
    chartView_ = view;
    NSChartAnnotateView* overlay = view ? view->chartAnnotateView() : nullptr;
    if (!overlay)
        return;
    overlay->setGribController(this);
    // The overlay gets a weak pointer, so its painter does not keep the layer alive. Once the
    // controller has released the layer, the painter finds nothing to lock and draws nothing.
    std::weak_ptr<GribLayer> weak = layer_;
    overlay->setGribLayer([weak](QPainter& painter, NSChartAnnotateView& v) {
        if (auto layer = weak.lock())
            layer->draw(painter, v);
    });
}

// ---------------------------------------------------------------- panel and menu

void GribController::buildPanel()
{
    // A tool window without a parent, so it floats on its own and the destructor has to delete it.
    auto* panel = new QWidget(nullptr, Qt::Tool);
    panel->setObjectName(QStringLiteral("weatherPanel"));
    panel->setWindowTitle(QStringLiteral("Weather"));
    // The filter is how the controller learns that the user closed the panel; see eventFilter().
    panel->installEventFilter(this);
    weatherPanel_ = panel;

    weatherForecastPopUpButton_ = new QComboBox(panel);
    weatherForecastPopUpButton_->setObjectName(QStringLiteral("weatherForecastPopUpButton"));
    weatherPreviousForecastButton_ = new QPushButton(QStringLiteral("◀"), panel);
    weatherPreviousForecastButton_->setObjectName(QStringLiteral("weatherPreviousForecastButton"));
    weatherNextForecastButton_ = new QPushButton(QStringLiteral("▶"), panel);
    weatherNextForecastButton_->setObjectName(QStringLiteral("weatherNextForecastButton"));
    weatherPlayButton_ = new QPushButton(localized("NSPlay"), panel);
    weatherPlayButton_->setObjectName(QStringLiteral("weatherPlayButton"));
    // Stays off until openGRIB() has loaded a file with at least two times to step between.
    weatherPlayButton_->setEnabled(false);
    weatherScrollToButton_ = new QPushButton(QStringLiteral("Scroll To"), panel);
    weatherScrollToButton_->setObjectName(QStringLiteral("weatherScrollToButton"));
    weatherContourComboBox_ = new QComboBox(panel);
    weatherContourComboBox_->setObjectName(QStringLiteral("weatherContourComboBox"));
    // "None" has to be the entry at index 0 from the start, since contour() takes any other index
    // as a chosen contour.
    weatherContourComboBox_->addItem(localized("NSNone"));
    weatherContourComboBox_->setEnabled(false);
    weatherContourUnitField_ = new QLabel(panel);
    weatherContourUnitField_->setObjectName(QStringLiteral("weatherContourUnitField"));
    weatherMarkerSizeSlider_ = new QSlider(Qt::Horizontal, panel);
    weatherMarkerSizeSlider_->setObjectName(QStringLiteral("weatherMarkerSizeSlider"));
    weatherMarkerSizeSlider_->setRange(5, 30);  // 0.5 ... 3.0
    // Set before valueChanged is connected further down; otherwise building the panel would run
    // onMarkerChanged() and open the panel at once. The same goes for the checked radio button
    // below.
    weatherMarkerSizeSlider_->setValue(kSliderSteps);
    weatherMarkerColorWell_ = new QPushButton(panel);
    weatherMarkerColorWell_->setObjectName(QStringLiteral("weatherMarkerColorWell"));
    weatherMarkerColorWell_->setFixedWidth(44);
    weatherBarbsButtonCell_ = new QRadioButton(QStringLiteral("Barbs"), panel);
    weatherBarbsButtonCell_->setObjectName(QStringLiteral("weatherBarbsButtonCell"));
    weatherBarbsButtonCell_->setChecked(true);
    weatherBeaufortButtonCell_ = new QRadioButton(QStringLiteral("Beaufort"), panel);
    weatherBeaufortButtonCell_->setObjectName(QStringLiteral("weatherBeaufortButtonCell"));
    weatherBeaufortScaleImageView_ = new QLabel(panel);
    weatherBeaufortScaleImageView_->setObjectName(QStringLiteral("weatherBeaufortScaleImageView"));

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Forecast:"), panel), 0, 0);
    grid->addWidget(weatherForecastPopUpButton_, 0, 1, 1, 3);
    auto* steps = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(weatherPreviousForecastButton_), static_cast<QWidget*>(weatherPlayButton_),
             static_cast<QWidget*>(weatherNextForecastButton_), static_cast<QWidget*>(weatherScrollToButton_)})
        steps->addWidget(w);
    grid->addLayout(steps, 1, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Contour:"), panel), 2, 0);
    grid->addWidget(weatherContourComboBox_, 2, 1, 1, 2);
    grid->addWidget(weatherContourUnitField_, 2, 3);
    grid->addWidget(new QLabel(QStringLiteral("Marker:"), panel), 3, 0);
    grid->addWidget(weatherBarbsButtonCell_, 3, 1);
    grid->addWidget(weatherBeaufortButtonCell_, 3, 2);
    grid->addWidget(weatherMarkerColorWell_, 3, 3);
    grid->addWidget(new QLabel(QStringLiteral("Size:"), panel), 4, 0);
    grid->addWidget(weatherMarkerSizeSlider_, 4, 1, 1, 3);
    auto* column = new QVBoxLayout(panel);
    column->addLayout(grid);
    column->addWidget(weatherBeaufortScaleImageView_);

    // The two pop-ups are connected through activated, which Qt sends for the user's picks but not
    // for setCurrentIndex(). setViewForecast() and setContour() can therefore move the selection
    // without calling themselves again. With currentIndexChanged they would re-enter, and each
    // step of the animation would stop it through onForecastGrib().
    connect(weatherForecastPopUpButton_, qOverload<int>(&QComboBox::activated), this, [this] { onForecastGrib(); });
    connect(weatherPreviousForecastButton_, &QPushButton::clicked, this, [this] { onPreviousForecastGrib(); });
    connect(weatherNextForecastButton_, &QPushButton::clicked, this, [this] { onNextForecastGrib(); });
    connect(weatherPlayButton_, &QPushButton::clicked, this, [this] { onPlayGrib(); });
    connect(weatherScrollToButton_, &QPushButton::clicked, this, [this] { onScrollTo(weatherScrollToButton_); });
    connect(weatherContourComboBox_, qOverload<int>(&QComboBox::activated), this, [this] { onContour(); });
    // Unlike the pop-ups' signal, this one also fires when code moves the slider, which is why
    // loadSettings() blocks it.
    connect(weatherMarkerSizeSlider_, &QSlider::valueChanged, this, [this] { onMarkerChanged(); });
    // One of the two buttons is enough. They share a parent and so exclude each other: choosing
    // Beaufort switches Barbs off, which toggles it, and a second connection would only run the
    // handler twice.
    connect(weatherBarbsButtonCell_, &QRadioButton::toggled, this, [this] { onMarkerChanged(); });
    connect(weatherMarkerColorWell_, &QPushButton::clicked, this, [this] {
        // A cancelled colour dialog returns an invalid colour, and the old one then stays.
        const QColor c = QColorDialog::getColor(markerColor_, weatherPanel_, QStringLiteral("Marker Colour"));
        if (c.isValid())
            setMarkerColor(c);
    });
    // Paints the colour well. The layer is not shown by this, because Show GRIB is still
    // unchecked.
    setMarkerColor(markerColor_);
}

void GribController::buildMenu()
{
    weatherMenu_ = new QMenu(QStringLiteral("W&eather"));
    weatherMenu_->setObjectName(QStringLiteral("weatherMenu"));
    const auto add = [this](QMenu* menu, const QString& title, const char* name) {
        QAction* a = menu->addAction(title);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    weatherOpenGribMenuItem_ = add(weatherMenu_, QStringLiteral("Open GRIB File…"), "weatherOpenGribMenuItem");
    connect(weatherOpenGribMenuItem_, &QAction::triggered, this, [this] { onOpenGrib(); });
    weatherShowGribMenuItem_ = add(weatherMenu_, QStringLiteral("Show GRIB"), "weatherShowGribMenuItem");
    // The check mark is the record of whether the layer is shown: showGrib() reads it and
    // setShowGrib() writes it.
    weatherShowGribMenuItem_->setCheckable(true);
    // The item has flipped by the time it triggers: its new state is the wish.
    connect(weatherShowGribMenuItem_, &QAction::triggered, this, [this](bool checked) { setShowGrib(checked); });
    weatherExportGoogleEarthMenuItem_ =
        add(weatherMenu_, QStringLiteral("Export to Google Earth…"), "weatherExportGoogleEarthMenuItem");
    connect(weatherExportGoogleEarthMenuItem_, &QAction::triggered, this, [this] { onExport(); });
    weatherMenu_->addSeparator();

    struct Request {
        const char* title;
        const char* name;
        bool (GribController::*request)();
    };
    static const Request kRequests[8] = {
        {"Request Surface Wind and Pressure (GFS)", "weatherRequestGribWindSurfaceMenuItem",
         &GribController::requestGribWindSurface},
        {"Request Surface Wind (COAMPS)", "weatherRequestGribWindSurfaceCoampsMenuItem",
         &GribController::requestGribWindSurfaceCoamps},
        {"Request 500 mb Height", "weatherRequestGribHeight500mbMenuItem", &GribController::requestGribHeight500mb},
        {"Request Currents (RTOFS)", "weatherRequestGribCurrentsMenuItem", &GribController::requestGribCurrents},
        {"Request Waves", "weatherRequestGribWaveMenuItem", &GribController::requestGribWave},
        {"Request Air Temperature", "weatherRequestGribAirTemperatureMenuItem",
         &GribController::requestGribAirTemperature},
        {"Request Sea Temperature", "weatherRequestGribSeaTemperatureMenuItem",
         &GribController::requestGribSeaTemperature},
        {"Request Precipitation Rate", "weatherRequestGribPrecipitationRateMenuItem",
         &GribController::requestGribPrecipitationRate},
    };
    for (int i = 0; i < 8; ++i) {
        requestItems_[i] = add(weatherMenu_, QString::fromUtf8(kRequests[i].title), kRequests[i].name);
        // A pointer to member copied out for each item, so the eight lambdas differ only in the
        // request they carry and onRequest() reports a failure for all of them in one place.
        const auto request = kRequests[i].request;
        connect(requestItems_[i], &QAction::triggered, this, [this, request] { onRequest(request); });
    }
    weatherMenu_->addSeparator();
    weatherReducedDownloadSizeMenuItem_ =
        add(weatherMenu_, QStringLiteral("Reduced Download Size"), "weatherReducedDownloadSizeMenuItem");
    weatherReducedDownloadSizeMenuItem_->setCheckable(true);

    QMenu* interval = weatherMenu_->addMenu(QStringLiteral("Interval"));
    static const char* const kIntervalNames[4] = {"weatherInterval3HourMenuItem", "weatherInterval6HourMenuItem",
                                                  "weatherInterval12HourMenuItem", "weatherInterval24HourMenuItem"};
    for (int i = 0; i < 4; ++i) {
        intervalItems_[i] = add(interval, QStringLiteral("%1 Hours").arg(kIntervals[i]), kIntervalNames[i]);
        intervalItems_[i]->setCheckable(true);
        const unsigned hours = kIntervals[i];
        // Choosing an entry flips its own check mark first, so picking the one already checked
        // would clear it. setInterval() then sets all four marks anew, which leaves the chosen
        // entry checked; days and resolution work the same way.
        connect(intervalItems_[i], &QAction::triggered, this, [this, hours] { setInterval(hours); });
    }
    QMenu* days = weatherMenu_->addMenu(QStringLiteral("Days"));
    static const char* const kDayNames[3] = {"weatherDays3MenuItem", "weatherDays5MenuItem", "weatherDays7MenuItem"};
    for (int i = 0; i < 3; ++i) {
        dayItems_[i] = add(days, QStringLiteral("%1 Days").arg(kDayCounts[i]), kDayNames[i]);
        dayItems_[i]->setCheckable(true);
        const unsigned n = kDayCounts[i];
        connect(dayItems_[i], &QAction::triggered, this, [this, n] { setDays(n); });
    }
    QMenu* resolution = weatherMenu_->addMenu(QStringLiteral("Resolution"));
    static const char* const kResolutionNames[3] = {"weatherResolution5MenuItem", "weatherResolution1MenuItem",
                                                    "weatherResolution2MenuItem"};
    for (int i = 0; i < 3; ++i) {
        resolutionItems_[i] = add(resolution, QStringLiteral("%1°").arg(double(kResolutions[i])), kResolutionNames[i]);
        resolutionItems_[i]->setCheckable(true);
        const float degrees = kResolutions[i];
        connect(resolutionItems_[i], &QAction::triggered, this, [this, degrees] { setResolution(degrees); });
    }
    // The submenus' entries are validated as they open, like the menu's own.
    for (QMenu* sub : {interval, days, resolution})
        connect(sub, &QMenu::aboutToShow, sub, [this, sub] {
            // Done on each opening, because the answer changes with the chart's visibility and
            // with whether it can make requests.
            for (QAction* a : sub->actions())
                a->setEnabled(validateMenuItem(a));
        });
}

bool GribController::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the panel counts as switching the layer off, so the menu's check mark never claims a
    // layer whose panel was closed. The event is then passed on like any other.
    if (watched == weatherPanel_ && event->type() == QEvent::Close)
        windowWillClose();
    return WindowController::eventFilter(watched, event);
}

// ---------------------------------------------------------------- settings

void GribController::awakeFromNib()
{
    // Needs the menu and the panel, which the constructor has made by then, as the restored values
    // go straight into their controls.
    loadSettings();
}

void GribController::loadSettings()
{
    // These entries are removed and never read, here and again in saveSettings().
    for (const char* key : {"DeliveryAccounts", "DeliveryAccountsBackup", "MailAccounts", "AccountsVersion"})
        OldSettings::removeItem(QString::fromLatin1(key));
    // The colour counts only with all three parts stored; if one is missing, the orange default is
    // used. Each part is held between 0 and 1, so a stored 1.7 is taken as 1.0.
    if (OldSettings::hasItem(kColorRed) && OldSettings::hasItem(kColorGreen) && OldSettings::hasItem(kColorBlue))
        setMarkerColor(QColor::fromRgbF(float(std::clamp(OldSettings::doubleItem(kColorRed, 1.0), 0.0, 1.0)),
                                        float(std::clamp(OldSettings::doubleItem(kColorGreen, 0.5), 0.0, 1.0)),
                                        float(std::clamp(OldSettings::doubleItem(kColorBlue, 0.0), 0.0, 1.0))));
    else
        setMarkerColor(QColor::fromRgbF(1.0f, 0.5f, 0.0f));
    // Restoring the controls is not a user's change: it must not show the layer and its panel.
    const QSignalBlocker blockSlider(weatherMarkerSizeSlider_);
    const QSignalBlocker blockBarbs(weatherBarbsButtonCell_);
    const QSignalBlocker blockBeaufort(weatherBeaufortButtonCell_);
    if (OldSettings::hasItem(kMarkerBarbs)) {
        // The wanted button is checked rather than the other one unchecked, since Qt does not let
        // the checked button of an exclusive pair be cleared directly. Checking one clears the
        // other.
        const bool barbs = OldSettings::boolItem(kMarkerBarbs, true);
        (barbs ? weatherBarbsButtonCell_ : weatherBeaufortButtonCell_)->setChecked(true);
    }
    if (OldSettings::hasItem(kMarkerSize)) {
        const double size = OldSettings::doubleItem(kMarkerSize, 1.0);
        // Rounded, not cut off: the size 0.7 is saved from a float, comes back as about 0.69999999
        // and times ten would truncate to 6 instead of 7. The slider holds the result in its
        // range, so a stored 4.0 gives 30, which is 3.0.
        weatherMarkerSizeSlider_->setValue(int(std::lround(size * kSliderSteps)));
    }
    if (OldSettings::hasItem(kReducedDownloadSize))
        weatherReducedDownloadSizeMenuItem_->setChecked(OldSettings::boolItem(kReducedDownloadSize, false));
    // Clamped while still signed, because a stored -5 would otherwise wrap to a huge unsigned
    // number. A value that no entry offers, such as 0 or 7, still goes to the model but leaves the
    // submenu without a check mark.
    setInterval(unsigned(std::clamp<qint64>(OldSettings::integerItem(kInterval, 12), 0, 1000)));
    setDays(unsigned(std::clamp<qint64>(OldSettings::integerItem(kDays, 3), 0, 1000)));
    setResolution(float(OldSettings::doubleItem(kResolution, 0.5)));
}

void GribController::saveSettings()
{
    for (const char* key : {"DeliveryAccounts", "DeliveryAccountsBackup", "MailAccounts", "AccountsVersion"})
        OldSettings::removeItem(QString::fromLatin1(key));
    // With an invalid colour the three stored parts stay as they were.
    if (markerColor_.isValid()) {
        OldSettings::setItem(kColorRed, double(markerColor_.redF()));
        OldSettings::setItem(kColorGreen, double(markerColor_.greenF()));
        OldSettings::setItem(kColorBlue, double(markerColor_.blueF()));
    }
    OldSettings::setItem(kMarkerBarbs, markerBarbs());
    OldSettings::setItem(kMarkerSize, double(markerSize()));
    OldSettings::setItem(kReducedDownloadSize, reducedDownloadSize());
    // Interval, days and resolution are read from the model and not from the check marks, so a
    // value without a menu entry survives being loaded and saved again.
    GribModel* model = GribModel::grib();
    OldSettings::setItem(kInterval, qint64(model->interval()));
    OldSettings::setItem(kDays, qint64(model->days()));
    OldSettings::setItem(kResolution, double(model->resolution()));
}

// ---------------------------------------------------------------- seams

void GribController::showMessage(const QString& key, const QString& details)
{
    // A sink, when set, takes the message in place of the alert. It gets the untranslated key,
    // whereas the alert shows the localized text.
    if (messageSink_) {
        messageSink_(key, details);
        return;
    }
    QWidget* window = chartView_ && chartView_->widget() ? chartView_->widget()->window() : nullptr;
    Alert::showMessage(window, Alert::localizedStringWithKey(key), details, Alert::Icon::warning);
}

bool GribController::chartVisible() const
{
    // The three hooks chartVisible_, now_ and centerSource_ each take the place of the real answer
    // when set. Without this one, having no chart view or no widget counts as not visible.
    if (chartVisible_)
        return chartVisible_();
    return chartView_ && chartView_->widget() && chartView_->widget()->window()->isVisible();
}

QDateTime GribController::now() const
{
    // This one clock decides which times setForecast() marks as past and which time openGRIB()
    // shows first.
    return now_ ? now_() : QDateTime::currentDateTimeUtc();
}

// ---------------------------------------------------------------- display

void GribController::setShowGrib(bool show)
{
    // The animation is stopped before hiding, because its next step would go through
    // setViewForecast(), which shows the layer again. Here onPlayGrib() can only stop, since
    // playing() has just been true.
    if (!show && playing())
        onPlayGrib();
    // Setting the mark from code does not send triggered, the signal the menu item is connected
    // by, so this does not come round again.
    weatherShowGribMenuItem_->setChecked(show);
    if (weatherPanel_) {
        if (show) {
            // Sized only when it comes up from hidden, so a panel that is already open keeps the
            // size the user gave it.
            if (!weatherPanel_->isVisible()) {
                weatherPanel_->adjustSize();
                weatherPanel_->show();
            }
            weatherPanel_->raise();
        } else {
            weatherPanel_->hide();
        }
    }
    // Asked for in both cases: showing has to paint the layer and hiding has to wipe it from the
    // chart.
    GribModel::grib()->setNeedsDisplay(chartView_);
}

bool GribController::showGrib() const { return weatherShowGribMenuItem_->isChecked(); }
bool GribController::hasGrib() const { return GribModel::grib()->hasGrib(); }

void GribController::setMarkerColor(const QColor& color)
{
    // An invalid colour is kept as invalid rather than replaced; the well then turns gray and
    // saveSettings() passes over the colour.
    markerColor_ = color.isValid() ? color.toRgb() : color;
    weatherMarkerColorWell_->setStyleSheet(
        QStringLiteral("background-color: %1").arg(markerColor_.isValid() ? markerColor_.name() : QStringLiteral("gray")));
    // Repaints a layer that is already shown but does not open a hidden one, so restoring the
    // saved colour leaves the panel closed.
    if (showGrib())
        setShowGrib(true);
}

// The slider counts in tenths: its range of 5 to 30 gives 0.5 to 3.0, and the initial 10 gives
// 1.0.
float GribController::markerSize() const { return float(weatherMarkerSizeSlider_->value()) / float(kSliderSteps); }
bool GribController::markerBarbs() const { return weatherBarbsButtonCell_->isChecked(); }
bool GribController::markerBeaufort() const { return weatherBeaufortButtonCell_->isChecked(); }
bool GribController::contour() const { return weatherContourComboBox_->currentIndex() != 0; }
bool GribController::none() const { return weatherContourComboBox_->currentIndex() < 2; }

bool GribController::selectedContour(const QString& key) const
{
    // Compared by text and not by index, because setContour() lists only what the grid holds, so a
    // contour's index can differ from one time to the next.
    return weatherContourComboBox_->currentIndex() >= 0
           && weatherContourComboBox_->currentText() == Alert::localizedStringWithKey(key);
}

GribDisplay GribController::display() const
{
    // A fresh snapshot on each call. After changing a control it is therefore enough to ask for a
    // redraw, and no second copy of the settings has to be kept in step.
    GribDisplay d;
    d.showGrib = showGrib();
    d.markerColor = markerColor_;
    d.markerSize = markerSize();
    d.markerBarbs = markerBarbs();
    d.markerBeaufort = markerBeaufort();
    d.contour = contour();
    d.pressure = pressure();
    d.airTemperature = airTemperature();
    d.seaTemperature = seaTemperature();
    d.geopotentialHeight = geopotentialHeight();
    d.wavePeriod = wavePeriod();
    d.waveHeight = waveHeight();
    d.precipitationRate = precipitationRate();
    return d;
}

QPointF GribController::centerPointOnGPS() const
{
    if (centerSource_)
        return centerSource_();
    // With neither a hook nor a chart the result is the "no position" value, which requestSquare()
    // checks for before it calculates.
    return chartView_ ? chartView_->centerPointOnGPS() : noPosition<QPointF>();
}

void GribController::scrollAndZoomToGPSPosition(QPointF a, QPointF b)
{
    // Grids may count longitude from 0 to 360, so a corner at 200 has to become -160 before the
    // chart gets it.
    a.setX(foldLongitude(a.x()));
    b.setX(foldLongitude(b.x()));
    if (chartView_)
        chartView_->scrollAndZoomToGPSPosition(a, b);
}

// ---------------------------------------------------------------- files

bool GribController::openGRIB(const QString& path)
{
    GribModel* model = GribModel::grib();
    // Both are needed: a file may be read without error and still leave no grid to show.
    const bool loaded = model->loadGrib(path) && model->hasGrib();
    // What could not be shown, told once here: a file cut short, damaged messages, grids or
    // parameters the panel does not show. The log keeps its lines too.
    QStringList why = model->loadMessages();
    // A failed load always gets at least one line of reason, even when the model reported none.
    if (!loaded && why.isEmpty())
        why << localized("NSGRIBNoMessage");
    // A null string, as opposed to one with text, means there is nothing to tell; the success path
    // below tests for exactly that. The file name heads the list so the lines can be matched to
    // their file.
    const QString details = why.isEmpty()
        ? QString()
        : QFileInfo(path).fileName() + QStringLiteral(":\n") + why.join(QLatin1Char('\n'));
    if (!loaded) {
        setForecast();
        close();
        setShowGrib(false);
        showMessage(QStringLiteral("NSInvalidGRIB"), details);
        return false;
    }
    // The order matters. A running animation belongs to the earlier file and must end first, and
    // the list of times has to be filled before setViewForecast() selects an entry in it.
    stopAnimation();
    setForecast();
    setViewForecast(now());
    // With a single time each step would only wrap back to the same one.
    weatherPlayButton_->setEnabled(model->forecastDates().size() > 1);
    weatherContourComboBox_->setEnabled(model->canContour());
    // The file counts as opened even when parts of it were left out: the message comes up over the
    // layer already shown, and the result is still true.
    if (!details.isNull())
        showMessage(QStringLiteral("NSGRIBPartlyShown"), details);
    return true;
}

void GribController::close()
{
    // Acts only while the layer is shown; with the layer hidden the model is left as it is.
    if (!showGrib())
        return;
    setShowGrib(false);
    GribModel::grib()->close();
}

void GribController::onOpenGrib()
{
    QFileDialog dialog(chartView_ && chartView_->widget() ? chartView_->widget()->window() : nullptr,
                       Alert::localizedStringWithKey(QStringLiteral("NSOpenGRIB")));
    dialog.setObjectName(QStringLiteral("openGribPanel"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, Alert::localizedStringWithKey(QStringLiteral("NSOpen")));
    const QStringList chosen = runFilePanel(dialog);
    // An empty list means that nothing was chosen, and the file now open stays.
    if (!chosen.isEmpty())
        openGRIB(chosen.constFirst());
}

void GribController::onExport()
{
    QFileDialog dialog(chartView_ && chartView_->widget() ? chartView_->widget()->window() : nullptr,
                       Alert::localizedStringWithKey(QStringLiteral("NSExportGrib")));
    dialog.setObjectName(QStringLiteral("exportGribPanel"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setLabelText(QFileDialog::Accept, Alert::localizedStringWithKey(QStringLiteral("NSExport")));
    dialog.setNameFilter(QStringLiteral("KML (*.kml)"));
    dialog.setDefaultSuffix(QStringLiteral("kml"));
    // Only the last suffix is dropped, so "wind.north.grb" proposes "wind.north", and the default
    // suffix adds ".kml".
    dialog.selectFile(QFileInfo(GribModel::grib()->filename()).completeBaseName());
    const QStringList chosen = runFilePanel(dialog);
    if (!chosen.isEmpty())
        exportGrib(chosen.constFirst());
}

bool GribController::exportGrib(const QString& path)
{
    const bool ok = GribModel::grib()->kmlExportGrib(path);
    // Success is reported as well as failure, both through showMessage(), so a sink sees the
    // outcome either way.
    showMessage(ok ? QStringLiteral("NSExportComplete") : QStringLiteral("NSExportIncomplete"));
    return ok;
}

// ---------------------------------------------------------------- forecast times

void GribController::setForecast()
{
    weatherForecastPopUpButton_->clear();
    // Taken once for the whole list, so that all times are judged against the same moment.
    const QDateTime current = now();
    QFont past = QApplication::font();
    past.setBold(true);
    past.setPixelSize(11);
    for (const QDateTime& date : GribModel::grib()->forecastDates()) {
        // The date rides along as the item's data. onForecastGrib() and onContour() read it back
        // from there and never have to parse the title.
        weatherForecastPopUpButton_->addItem(GribModel::forecastTitle(date), date);
        // Times already past are marked in bold red but can still be chosen.
        if (date < current) {
            const int i = weatherForecastPopUpButton_->count() - 1;
            weatherForecastPopUpButton_->setItemData(i, QColor(Qt::red), Qt::ForegroundRole);
            weatherForecastPopUpButton_->setItemData(i, past, Qt::FontRole);
        }
    }
}

void GribController::setViewForecast(const QDateTime& date)
{
    GribModel* model = GribModel::grib();
    const QList<QDateTime> dates = model->forecastDates();
    // Without any times nothing changes, and the layer is not shown either.
    if (dates.isEmpty())
        return;
    // Picks the first time that is not before the wanted one, and the last time if all are
    // earlier. With times at 00, 06 and 12 hours, 07 picks 12, 06 picks 06 itself, and 13 falls
    // back to 12. This relies on the model giving its dates in ascending order.
    int index = int(dates.size()) - 1;
    for (int i = 0; i < dates.size(); ++i)
        if (dates[i] >= date) {
            index = i;
            break;
        }
    // The index fits the pop-up because setForecast() filled it from the same list in the same
    // order. After loading a new file that has to be done first.
    weatherForecastPopUpButton_->setCurrentIndex(index);
    // Must come before setContour(), which looks for the grid whose date equals the model's view
    // date.
    model->setViewForecastDate(dates[index]);
    setContour();
    weatherContourComboBox_->setEnabled(model->canContour());
    // Worked out only after setContour(), which may have changed the selected contour that these
    // tests read.
    const bool barbs = model->canBarb() && (none() || pressure() || geopotentialHeight());
    legendImage_ = barbs ? QStringLiteral("beaufort.jpg") : QStringLiteral("current.jpg");
    const QPixmap legend(QDir(Bundle::resourcesDir()).filePath(QStringLiteral("waypoints/") + legendImage_));
    weatherBeaufortScaleImageView_->setPixmap(legend);
    weatherBarbsButtonCell_->setEnabled(barbs);
    weatherBeaufortButtonCell_->setEnabled(barbs);
    // Air temperature, sea temperature and precipitation switch off the marker's size and colour;
    // the other contours leave them usable.
    const bool markers = !(airTemperature() || seaTemperature() || precipitationRate());
    weatherMarkerSizeSlider_->setEnabled(markers);
    weatherMarkerColorWell_->setEnabled(markers);
    // Choosing any time also brings up the layer and its panel, so a hidden layer reappears here.
    setShowGrib(true);
}

void GribController::setContour()
{
    // Kept as text, since clear() drops the entries and the new grid may list the same contour at
    // another index.
    const QString remembered = weatherContourComboBox_->currentText();
    weatherContourComboBox_->clear();
    weatherContourComboBox_->addItem(localized("NSNone"));
    weatherContourComboBox_->setCurrentIndex(0);
    GribModel* model = GribModel::grib();
    // The first grid dated exactly at the time in view decides what is offered; later grids with
    // the same date are not looked at.
    std::shared_ptr<GribPoints> grid;
    for (const auto& g : model->gribPoints())
        if (g->forecastDate() == model->viewForecastDate()) {
            grid = g;
            break;
        }
    // Without a grid for this time only "None" is left, and the unit field has to follow.
    if (!grid) {
        showContourUnit();
        return;
    }
    const bool has[7] = {grid->hasPressure(), grid->hasAirTemperature(), grid->hasSeaTemperature(),
                         grid->hasGeopotentialHeight(), grid->hasWavePeriod(), grid->hasWaveHeight(),
                         grid->hasPrecipitationRate()};
    for (int i = 0; i < 7; ++i)
        if (has[i])
            weatherContourComboBox_->addItem(localized(kContourKeys[i]));
    // Looks for the earlier choice among the new entries. If this time lacks it, the selection
    // stays on "None"; if it was "None", no entry matches and it also stays there.
    for (int i = 1; i < weatherContourComboBox_->count(); ++i)
        if (weatherContourComboBox_->itemText(i) == remembered) {
            weatherContourComboBox_->setCurrentIndex(i);
            break;
        }
    // A grid with no wind, current or wave direction has no marker to draw, so its first contour
    // is chosen instead of an empty layer. For such a grid "None" cannot be kept: picking it leads
    // back here and selects the first contour again.
    if (weatherContourComboBox_->currentIndex() == 0 && weatherContourComboBox_->count() > 1 && !grid->hasWind()
        && !grid->hasCurrent() && !grid->hasWaveDirection())
        weatherContourComboBox_->setCurrentIndex(1);
    showContourUnit();
}

void GribController::showContourUnit()
{
    weatherContourUnitField_->setText(GribLayer::contourUnit(display()));
}

void GribController::onForecastGrib()
{
    // A time picked by hand should stay on the chart, so the animation must not step on from it.
    stopAnimation();
    const int i = weatherForecastPopUpButton_->currentIndex();
    if (i >= 0)
        setViewForecast(weatherForecastPopUpButton_->itemData(i).toDateTime());
}

void GribController::onNextForecastGrib()
{
    GribModel* model = GribModel::grib();
    const QList<QDateTime> dates = model->forecastDates();
    const qsizetype i = dates.indexOf(model->viewForecastDate());
    // The time in view may be missing from the list, for example with no file loaded; there is
    // then no neighbour to step to.
    if (i < 0)
        return;
    if (i + 1 < dates.size()) {
        setViewForecast(dates[i + 1]);
        return;
    }
    // Past the last time it starts over at the first, with a beep to mark the jump. The animation
    // steps through here too, so it loops and beeps once a round.
    setViewForecast(dates.constFirst());
    if (beep_)
        beep_();
    else
        QApplication::beep();
}

void GribController::onPreviousForecastGrib()
{
    GribModel* model = GribModel::grib();
    const QList<QDateTime> dates = model->forecastDates();
    const qsizetype i = dates.indexOf(model->viewForecastDate());
    if (i < 0)
        return;
    // Wraps from the first time to the last, without a beep.
    setViewForecast(i > 0 ? dates[i - 1] : dates.constLast());
}

void GribController::onScrollTo(QObject*)
{
    // The first grid alone gives the area, whichever time is in view.
    const auto& grids = GribModel::grib()->gribPoints();
    if (grids.empty())
        return;
    // A global grid reaches the poles and beyond (extentOnGPS is count x step from the origin),
    // which no chart projection shows: the corners stop at the chart's latitude limits.
    QPointF a = grids.front()->positionOnGPS();
    QPointF b = grids.front()->extentOnGPS();
    // A corner at -90 becomes -84, while latitudes within the limits pass unchanged.
    a.setY(std::clamp(a.y(), -kChartLatitudeLimit, kChartLatitudeLimit));
    b.setY(std::clamp(b.y(), -kChartLatitudeLimit, kChartLatitudeLimit));
    scrollAndZoomToGPSPosition(a, b);
}

// ---------------------------------------------------------------- animation

void GribController::startStep()
{
    // The step may come due after the controller is gone, so it holds a guarded pointer instead of
    // this.
    QPointer<GribController> self(this);
    const auto action = [self] {
        if (self)
            self->play();
    };
    // Assigning the new timer destroys the one before it, which cancels a step still waiting, so
    // two chains of steps cannot run side by side. A timerStarter_ must likewise return a timer
    // that can be destroyed from within its own action, because play() does that.
    playTimer_ = timerStarter_ ? timerStarter_(kPlayMilliseconds, action)
                               : std::make_unique<QtPlayTimer>(kPlayMilliseconds, action);
}

void GribController::onPlayGrib()
{
    // The first step waits its full time: pressing Play leaves the current forecast on the chart
    // for another 1.5 seconds.
    if (!playing()) {
        startStep();
        weatherPlayButton_->setText(localized("NSStop"));
    } else {
        stopAnimation();
    }
}

void GribController::stopAnimation()
{
    if (!playing())
        return;
    playTimer_.reset();
    weatherPlayButton_->setText(localized("NSPlay"));
}

void GribController::play()
{
    // Guards against a step that arrives after the animation was stopped.
    if (!playing())
        return;
    onNextForecastGrib();
    // Each timer fires once, so the step has to start the next one itself. It asks again first, so
    // an animation stopped during the step is not revived. The wait begins after the step's work,
    // so slow steps stretch the rhythm instead of piling up.
    if (playing())
        startStep();
}

// ---------------------------------------------------------------- marker and contour

void GribController::onMarkerChanged() { setShowGrib(true); }

void GribController::onContour()
{
    // Shows the unit of the new choice at once, even when there is no forecast entry for
    // setViewForecast() to work on below.
    showContourUnit();
    GribModel::grib()->resetContourPathsAndLabels();
    // The pick stays: the pop-up's selection is the shown time.
    const int i = weatherForecastPopUpButton_->currentIndex();
    // Changing the contour ends the animation. The time is then set again, which updates the
    // legend and the enabled controls for the new contour; setContour() finds the choice again by
    // its text.
    stopAnimation();
    if (i >= 0)
        setViewForecast(weatherForecastPopUpButton_->itemData(i).toDateTime());
}

void GribController::onShowGrib() { setShowGrib(!showGrib()); }

void GribController::windowWillClose()
{
    // When the layer is already off there is nothing to hide or redraw.
    if (showGrib())
        setShowGrib(false);
}

// ---------------------------------------------------------------- requests

bool GribController::reducedDownloadSize() const { return weatherReducedDownloadSizeMenuItem_->isChecked(); }

// The menu item flips itself when chosen; this is the same flip for other callers.
void GribController::onReducedDownloadSize()
{
    // setChecked() does not send triggered, so this goes no further than the mark, which
    // reducedDownloadSize() reads.
    weatherReducedDownloadSizeMenuItem_->setChecked(!weatherReducedDownloadSizeMenuItem_->isChecked());
}

// In tenths of a degree from the centre to each edge, as requestSquare() divides by 10: 50 reaches
// 5 degrees each way and the reduced 20 reaches 2.
int GribController::gribSize() const { return reducedDownloadSize() ? 20 : 50; }

QAction* GribController::intervalMenuItem(unsigned hours) const
{
    for (int i = 0; i < 4; ++i)
        if (kIntervals[i] == hours)
            return intervalItems_[i];
    // A value the menu does not offer gives null, which matches no item; setInterval() then clears
    // all the marks. The lookups for days and resolution do the same.
    return nullptr;
}

QAction* GribController::daysMenuItem(unsigned days) const
{
    for (int i = 0; i < 3; ++i)
        if (kDayCounts[i] == days)
            return dayItems_[i];
    return nullptr;
}

QAction* GribController::resolutionMenuItem(float degrees) const
{
    for (int i = 0; i < 3; ++i)
        if (kResolutions[i] == degrees)
            return resolutionItems_[i];
    return nullptr;
}

void GribController::setInterval(unsigned hours)
{
    // The items are not in an exclusive group, so each mark is set here, the chosen one on and the
    // others off.
    for (QAction* a : intervalItems_)
        a->setChecked(a == intervalMenuItem(hours));
    GribModel::grib()->setInterval(hours);
}

void GribController::setDays(unsigned days)
{
    for (QAction* a : dayItems_)
        a->setChecked(a == daysMenuItem(days));
    GribModel::grib()->setDays(days);
}

void GribController::setResolution(float degrees)
{
    for (QAction* a : resolutionItems_)
        a->setChecked(a == resolutionMenuItem(degrees));
    GribModel::grib()->setResolution(degrees);
}

// Without a chart view each request counts as failed, and onRequest() tells the user so.
bool GribController::requestGribWindSurface() { return chartView_ && chartView_->requestGribWindSurface(); }
bool GribController::requestGribWindSurfaceCoamps() { return chartView_ && chartView_->requestGribWindSurfaceCoamps(); }
bool GribController::requestGribCurrents() { return chartView_ && chartView_->requestGribCurrents(); }
bool GribController::requestGribHeight500mb() { return chartView_ && chartView_->requestGribHeight500mb(); }
bool GribController::requestGribWave() { return chartView_ && chartView_->requestGribWave(); }
bool GribController::requestGribAirTemperature() { return chartView_ && chartView_->requestGribAirTemperature(); }
bool GribController::requestGribSeaTemperature() { return chartView_ && chartView_->requestGribSeaTemperature(); }
bool GribController::requestGribPrecipitationRate()
{
    return chartView_ && chartView_->requestGribPrecipitationRate();
}
bool GribController::canRequestGrib() const { return chartView_ && chartView_->canRequestGrib(); }

void GribController::onRequest(bool (GribController::*request)())
{
    if (!(this->*request)())
        showMessage(QStringLiteral("NSGRIBRequestFailed"));
}

bool GribController::requestSquare(double& west, double& east, double& south, double& north) const
{
    const QPointF c = centerPointOnGPS();
    // An unknown centre must stop here, before it is turned into edges that look like real
    // coordinates.
    if (!isKnown(c))
        return false;
    // A centre at 70 west and 40 north gives 75 to 65 west and 35 to 45 north at full size. The
    // edges are not folded at the date line: a centre at 178 gives an east edge of 183, which
    // fails the region tests below.
    const double h = double(gribSize() / 10);
    west = c.x() - h;
    east = c.x() + h;
    south = c.y() - h;
    north = c.y() + h;
    return true;
}

bool GribController::coampsAvailable() const
{
    double west = 0, east = 0, south = 0, north = 0;
    if (!requestSquare(west, east, south, north))
        return false;
    struct Box {
        double west, east, south, north;
    };
    static constexpr Box kRegions[3] = {{-120, -60, 0, 32}, {-93, -55, 20, 55}, {-160, -114, 29, 60}};
    // The whole square has to lie strictly inside one region; overlapping two is not enough. At 58
    // west and 40 north the full square reaches 53 west and fails all three, but the reduced one,
    // 60 to 56 west, fits the second. Reducing the download size can thus enable the request.
    return std::any_of(std::begin(kRegions), std::end(kRegions), [&](const Box& b) {
        return west > b.west && east < b.east && south > b.south && north < b.north;
    });
}

bool GribController::rtofsAvailable() const
{
    double west = 0, east = 0, south = 0, north = 0;
    if (!requestSquare(west, east, south, north))
        return false;
    // Again the whole square must fit. A centre 5 degrees west on the equator fails at full size,
    // because its east edge is exactly 0, and passes when reduced, with its edge at -3.
    return south > -20 && north < 70 && west > -100 && east < 0;
}

bool GribController::validateMenuItem(const QAction* item) const
{
    if (!item)
        return false;
    if (item == weatherOpenGribMenuItem_)
        return chartVisible();
    // These two requests depend on the area as well, so they are tested ahead of the general rule
    // for requests, which would enable them wherever the chart can make requests.
    if (item == weatherRequestGribWindSurfaceCoampsMenuItem())
        return chartVisible() && canRequestGrib() && coampsAvailable();
    if (item == weatherRequestGribCurrentsMenuItem())
        return chartVisible() && canRequestGrib() && rtofsAvailable();
    // The request settings follow the same rule as the requests, since they have no use while
    // nothing can be requested.
    const bool requestSetting = std::find(std::begin(requestItems_), std::end(requestItems_), item) != std::end(requestItems_)
                                || item == weatherReducedDownloadSizeMenuItem_
                                || std::find(std::begin(intervalItems_), std::end(intervalItems_), item) != std::end(intervalItems_)
                                || std::find(std::begin(dayItems_), std::end(dayItems_), item) != std::end(dayItems_)
                                || std::find(std::begin(resolutionItems_), std::end(resolutionItems_), item) != std::end(resolutionItems_);
    if (requestSetting)
        return chartVisible() && canRequestGrib();
    if (item == weatherShowGribMenuItem_)
        return chartVisible() && hasGrib();
    // Exporting needs only loaded data, not a visible chart, unlike showing the layer.
    if (item == weatherExportGoogleEarthMenuItem_)
        return hasGrib();
    // Items without a rule of their own, such as separators and submenu titles, stay enabled.
    return true;
}

} // namespace marlix
