// The chart window's File and View menus, their validation, the window's delegate and the two
// text getters of ChartController.

#include "chartwindow/ChartController.h"

#include "chartwindow/ChartDocumentView.h"
#include "chartwindow/ChartSettingsController.h"
#include "chartwindow/ChartWindowPeers.h"
#include "chartwindow/NSChartView.h"
#include "core/Alert.h"
#include "core/NSFormatter.h"
#include "core/NoPosition.h"
#include "core/OSXUtil.h"
#include "core/Preferences.h"
#include "platform/FilePanels.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>


namespace marlix {

namespace {

// The keys passed here are plain ASCII literals, so reading them as Latin-1 loses nothing.
QString localized(const char* key)
{
    return Alert::localizedStringWithKey(QString::fromLatin1(key));
}

// The View ▸ Objects switches that go to the renderer: the entry's settings key (also the
// chart view's switch name), its title and its action.
struct RenderSwitch {
    // Must be present in items_.objects when makeMenuItems() runs, because the action found under
    // it is used straight away.
    const char* key;
    // Shown as the entry's text; the character after "&" is its keyboard mnemonic, so it should
    // differ between entries of the same menu.
    const char* title;
    void (ChartController::*action)();
};
// The order here is the order of the Objects menu. viewObjectsMenuItems() inserts the large text
// entry at a fixed index, so adding, moving or removing a row among the first six means adjusting
// that index too.
constexpr RenderSwitch kRenderSwitches[] = {
    {"viewObjectsSoundings", "&Soundings", &ChartController::onViewObjectsSoundings},
    {"viewObjectsSurface", "S&urface", &ChartController::onViewObjectsSurface},
    {"viewObjectsElevations", "&Elevations", &ChartController::onViewObjectsElevations},
    {"viewObjectsDepthContours", "&Depth Contours", &ChartController::onViewObjectsDepthContours},
    {"viewObjectsMarkNames", "&Mark Names", &ChartController::onViewObjectsMarkNames},
    {"viewObjectsPlaceNames", "&Place Names", &ChartController::onViewObjectsPlaceNames},
    {"viewObjectsLightSectors", "&Light Sectors", &ChartController::onViewObjectsLightSectors},
    {"viewObjectsRecommendedRoutes", "&Recommended Routes", &ChartController::onViewObjectsRecommendedRoutes},
    {"viewObjectsCautionAreas", "&Caution Areas", &ChartController::onViewObjectsCautionAreas},
    {"viewObjectsRestrictedAreas", "Restr&icted Areas", &ChartController::onViewObjectsRestrictedAreas},
    {"viewObjectsAllScales", "Show At &All Scales", &ChartController::onViewObjectsShowAtAllScales},
};

// From this scale (1:n) on the world base chart is not offered.
constexpr int kBaseChartMaxScale = 20000000;

// The extension is joined to the proposed name here, so callers pass a bare name: "harbour" with
// "tif" is offered as "harbour.tif".
QString defaultSavePanel(const QString& title, const QString& folder, const QString& fileName,
                         const QString& extension)
{
    return runSavePanel(title, Alert::localizedStringWithKey(QStringLiteral("NSSave")), folder,
                        fileName + QLatin1Char('.') + extension, extension);
}

// The dialog writes the user's choices into the caller's printer, so the same object must be used
// for the print that follows.
bool defaultPrintPanel(QPrinter& printer, QWidget* window)
{
    QPrintDialog dialog(&printer, window);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

// The items_ actions must already exist, since they are given titles and connected here. Run it
// once: a second run would connect them again, and each click would then run its action twice.
void ChartController::makeMenuItems()
{
    // Each action is a child of the controller, which therefore deletes it.
    auto make = [this](const char* name, const char* title, bool checkable) {
        auto* a = new QAction(QString::fromUtf8(title), this);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        return a;
    };
    menus_.openChart = make("fileOpenChartMenuItem", "Open Chart", false);
    menus_.saveAs = make("fileSaveAsMenuItem", "Save Chart As TIFF…", false);
    menus_.print = make("filePrintMenuItem", "Print Chart…", false);
    menus_.closeCharts = make("fileCloseChartsMenuItem", "Close Chart Window", false);
    // The list form takes every key the platform binds to Close, not just the first.
    menus_.closeCharts->setShortcuts(QKeySequence::Close);
    menus_.borders = make("viewObjectsBordersMenuItem", "Raster Chart Borders", true);
    for (const RenderSwitch& s : kRenderSwitches)
        items_.objects.value(QString::fromLatin1(s.key))->setText(QString::fromUtf8(s.title));
    items_.largeText->setText(QStringLiteral("Large &Text"));
    lastSaveFolder_ = OSXUtil::documentsFolder();
    // The defaults are assigned unconditionally, so setPanels() has an effect only when called
    // after this.
    panels_.save = defaultSavePanel;
    // window_ is read when the panel opens, not when the callback is stored.
    panels_.print = [this](QPrinter& printer) { return defaultPrintPanel(printer, window_); };
    wireMenuItems();
}

void ChartController::wireMenuItems()
{
    // The lambdas drop the checked flag that triggered carries, and for printing also the bool
    // result.
    connect(menus_.openChart, &QAction::triggered, this, [this] { onFileOpenChart(); });
    connect(menus_.saveAs, &QAction::triggered, this, [this] { onFileSaveAs(); });
    connect(menus_.print, &QAction::triggered, this, [this] { onFilePrint(); });
    connect(menus_.closeCharts, &QAction::triggered, this, [this] { closeCharts(); });

    // A checkable entry has toggled itself when `triggered` arrives; the action toggles it
    // again, so the state is put back first.
    auto wire = [this](QAction* item, void (ChartController::*action)()) {
        // Example: clicking an unchecked entry makes Qt check it and send on = true;
        // setChecked(false) restores the old state, and the action then reads "unchecked" and
        // checks it. setChecked() emits toggled, not triggered, so this does not call itself.
        connect(item, &QAction::triggered, this, [this, item, action](bool on) {
            item->setChecked(!on);
            (this->*action)();
        });
    };
    for (const RenderSwitch& s : kRenderSwitches)
        wire(items_.objects.value(QString::fromLatin1(s.key)), s.action);
    wire(items_.largeText, &ChartController::onViewObjectsLargeText);
    wire(menus_.borders, &ChartController::onViewObjectsBorders);
    wire(items_.bounds, &ChartController::onViewBounds);
    wire(items_.scaleBar, &ChartController::onViewScale);
    wire(items_.simplified, &ChartController::onViewSimplifiedSymbols);
    wire(items_.raster, &ChartController::onViewRasterChart);
    wire(items_.baseChart, &ChartController::onViewBaseChart);
    wire(items_.lowLight, &ChartController::onViewLowLight);
}

// Replaces only the callbacks that are set. An empty one leaves the current panel in place, so
// after makeMenuItems() both can be called without a test.
void ChartController::setPanels(Panels panels)
{
    if (panels.save)
        panels_.save = std::move(panels.save);
    if (panels.print)
        panels_.print = std::move(panels.print);
}

QList<QAction*> ChartController::fileMenuItems() const
{
    return {menus_.openChart, menus_.saveAs, menus_.print, menus_.closeCharts};
}

QList<QAction*> ChartController::viewMenuItems() const
{
    return {items_.centered, items_.offset,   items_.courseUp,  items_.lowLight,  items_.raster,
            items_.baseChart, menus_.borders, items_.bounds,    items_.scaleBar, items_.simplified};
}

QList<QAction*> ChartController::viewObjectsMenuItems() const
{
    QList<QAction*> items;
    // The table rows fill indices 0 to 10, with mark names at 4 and place names at 5. Inserting at
    // 6 puts large text right behind them and moves light sectors to 7.
    for (const RenderSwitch& s : kRenderSwitches)
        items.append(items_.objects.value(QString::fromLatin1(s.key)));
    // Large text after the place and mark names it enlarges.
    items.insert(6, items_.largeText);
    return items;
}

QList<QAction*> ChartController::gpsMenuItems() const
{
    return {items_.depthAlarmChart, items_.depthAlarmInstruments};
}

// ---- File ----

void ChartController::onFileOpenChart()
{
    open();
}

void ChartController::onFileSaveAs()
{
    // Both the loaded chart and its file details are needed; if either is lacking, nothing is
    // shown or saved.
    const std::optional<ChartWindowPeers::RasterChartFile> file = peers().loadedRasterChartFile();
    if (!peers().loadedRasterChart() || !file)
        return;
    // completeBaseName() cuts only the last extension, so "a.b.KAP" proposes "a.b".
    QString path = panels_.save(localized("NSSaveTiff"), lastSaveFolder_, QFileInfo(file->path).completeBaseName(),
                                QStringLiteral("tif"));
    // An empty path ends the command without a message and leaves the remembered folder as it was.
    if (path.isEmpty())
        return;
    // The file type is required: a name typed with another extension gets ".tif" added.
    if (QFileInfo(path).suffix().compare(QLatin1String("tif"), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".tif");
    // Taken from the final path and before saving, so the next panel starts in this folder even if
    // the save fails. By now "plan.png" has become "plan.png.tif", while "plan.TIF" is unchanged
    // because the comparison ignores case.
    lastSaveFolder_ = QFileInfo(path).absolutePath();
    const bool saved = saveChart(path);
    Alert::showMessageWithKey(window_, saved ? QStringLiteral("NSExportComplete") : QStringLiteral("NSFailSaveFile"));
}

// True only after the view has printed. A missing view or a declined panel gives false silently; a
// failed print gives false with an alert.
bool ChartController::onFilePrint()
{
    if (!ownChartView_)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    if (!panels_.print(printer))
        return false;
    // A printer that refuses (no such printer, a file that cannot be written) is said, not
    // taken for a printed chart.
    if (!ownChartView_->print(printer)) {
        Alert::showMessageWithKey(window_, QStringLiteral("NSFailPrint"));
        return false;
    }
    return true;
}

void ChartController::closeCharts()
{
    // The menu bar is on this window, so a hidden window would leave no way back to it: it
    // goes to the window list (minimised) instead, and every other window takes the keys that
    // bring it back. Alone, it closes, and closing the chart window quits.
    if (!isVisible())
        return;
    // With no otherWindowShown_ callback, another window is assumed to be shown, so the window is
    // minimised. It closes only when the callback is set and answers no. minimiseAlone_, when set,
    // replaces the plain showMinimized().
    if (!otherWindowShown_ || otherWindowShown_()) {
        if (minimiseAlone_)
            minimiseAlone_();
        else
            window_->showMinimized();
    }
    else
        window_->close();
}

// ---- View: the renderer's switches ----

void ChartController::toggleRenderSwitch(QAction* item, const QString& key, int option)
{
    // Relies on the entry still having its state from before the click, which the wiring restores.
    // The new value is the opposite of the check mark, so calling this directly toggles as well.
    const bool on = !item->isChecked();
    item->setChecked(on);
    // Without a view the check mark still changes and the peers are still told.
    if (chartView_)
        chartView_->setRenderSwitch(key, on);
    // A negative option means the peers get no option notice for this switch.
    if (option >= 0)
        peers().viewMenuOptionDidChangeToValue(option, on);
    // Asked for last, once the renderer and the peers have the new value.
    setChartImageNeedsDisplay();
}

void ChartController::onViewObjectsSoundings()
{
    toggleRenderSwitch(items_.objects.value(QStringLiteral("viewObjectsSoundings")),
                       QStringLiteral("viewObjectsSoundings"), 9);
}

void ChartController::onViewObjectsSurface()
{
    toggleRenderSwitch(items_.objects.value(QStringLiteral("viewObjectsSurface")), QStringLiteral("viewObjectsSurface"),
                       10);
}

void ChartController::onViewObjectsElevations()
{
    toggleRenderSwitch(items_.objects.value(QStringLiteral("viewObjectsElevations")),
                       QStringLiteral("viewObjectsElevations"), 5);
}

void ChartController::onViewObjectsDepthContours()
{
    // The item is kept so that its check mark can be read after the toggle; the overview then gets
    // the new state, not the old one.
    QAction* item = items_.objects.value(QStringLiteral("viewObjectsDepthContours"));
    toggleRenderSwitch(item, QStringLiteral("viewObjectsDepthContours"), 4);
    peers().overviewSetShowDepthContours(item->isChecked());
}

void ChartController::onViewObjectsMarkNames()
{
    toggleRenderSwitch(items_.objects.value(QStringLiteral("viewObjectsMarkNames")),
                       QStringLiteral("viewObjectsMarkNames"), 7);
}

void ChartController::onViewObjectsPlaceNames()
{
    toggleRenderSwitch(items_.objects.value(QStringLiteral("viewObjectsPlaceNames")),
                       QStringLiteral("viewObjectsPlaceNames"), 8);
}

void ChartController::onViewObjectsLightSectors()
{
    toggleRenderSwitch(items_.objects.value(QStringLiteral("viewObjectsLightSectors")),
                       QStringLiteral("viewObjectsLightSectors"), 6);
}

void ChartController::onViewObjectsLargeText()
{
    toggleRenderSwitch(items_.largeText, QStringLiteral("largeText"), 13);
    // The second engine does not go through chartView_, so it is given the new state separately,
    // after the toggle.
    peers().setSecondEngineLargeText(items_.largeText->isChecked());
}

void ChartController::onViewObjectsRecommendedRoutes()
{
    toggleRenderSwitch(items_.objects.value(QStringLiteral("viewObjectsRecommendedRoutes")),
                       QStringLiteral("viewObjectsRecommendedRoutes"), 11);
}

void ChartController::onViewObjectsCautionAreas()
{
    toggleRenderSwitch(items_.objects.value(QStringLiteral("viewObjectsCautionAreas")),
                       QStringLiteral("viewObjectsCautionAreas"), 12);
}

void ChartController::onViewObjectsRestrictedAreas()
{
    // The -1 skips the option notice; the renderer switch and the redraw still happen.
    toggleRenderSwitch(items_.objects.value(QStringLiteral("viewObjectsRestrictedAreas")),
                       QStringLiteral("viewObjectsRestrictedAreas"), -1);
}

void ChartController::onViewObjectsShowAtAllScales()
{
    toggleRenderSwitch(items_.objects.value(QStringLiteral("viewObjectsAllScales")),
                       QStringLiteral("viewObjectsAllScales"), 2);
}

// ---- View: the other switches ----

void ChartController::onViewObjectsBorders()
{
    // Follows the same steps as toggleRenderSwitch(), but borders have their own setter on the
    // view instead of a named renderer switch.
    const bool on = !menus_.borders->isChecked();
    menus_.borders->setChecked(on);
    if (chartView_)
        chartView_->setShowBorders(on);
    peers().viewMenuOptionDidChangeToValue(3, on);
    setChartImageNeedsDisplay();
}

void ChartController::onViewBounds()
{
    const bool on = !items_.bounds->isChecked();
    items_.bounds->setChecked(on);
    if (chartView_)
        chartView_->setShowExtents(on);
    // The overview shows the extents too, so both are switched together. Only the annotation layer
    // is redrawn; the chart image is not requested again.
    peers().overviewSetShowExtents(on);
    if (chartView_)
        chartView_->setChartAnnotateNeedsDisplay();
}

void ChartController::onViewScale()
{
    // Invalidated before and after: the bar's old place and its new one.
    if (chartView_)
        chartView_->setNeedsDisplayForScale();
    // The check mark changes even with no view, whereas the bar itself is touched only when there
    // is one.
    const bool on = !items_.scaleBar->isChecked();
    items_.scaleBar->setChecked(on);
    if (chartView_) {
        chartView_->setShowScale(on);
        chartView_->setNeedsDisplayForScale();
    }
}

void ChartController::onViewSimplifiedSymbols()
{
    const bool on = !items_.simplified->isChecked();
    items_.simplified->setChecked(on);
    // This setting goes to the peers instead of the view's named switches, so the image redraw
    // must follow it.
    peers().setSimplifiedSymbols(on);
    setChartImageNeedsDisplay();
}

void ChartController::onViewRasterChart()
{
    // Switching off also drops the view's intersecting raster charts; switching on only sets the
    // check mark here and leaves the search to the end.
    if (rasterChart()) {
        items_.raster->setChecked(false);
        if (chartView_)
            chartView_->clearIntersectingBSBCharts();
    } else {
        items_.raster->setChecked(true);
    }
    // rasterChart() is asked again after the check mark has changed, instead of reusing the answer
    // from the branch above.
    peers().viewMenuOptionDidChangeToValue(14, rasterChart());
    setTitle();
    showImage();
    peers().overviewUpdate();
    // The search for charts is started only when raster display has been switched on.
    if (rasterChart())
        setCheckForCharts();
}

void ChartController::onViewBaseChart()
{
    // Only a usable world base chart can be switched on.
    const bool on = !items_.baseChart->isChecked() && peers().baseChartValid();
    // With no valid base chart, a click on an unchecked entry leaves it unchecked, and the peers
    // are told false. Switching off works whether or not the chart is valid.
    items_.baseChart->setChecked(on);
    peers().setBaseChartShow(on);
    peers().viewMenuOptionDidChangeToValue(1, on);
    setChartImageNeedsDisplay();
    peers().overviewUpdate();
}

void ChartController::onGPSDepthAlarm(const QObject* sender)
{
    // The sender is compared by identity, and any other object is ignored. The new value is the
    // opposite of the check mark, so the entry must still show its old state.
    if (sender == items_.depthAlarmChart)
        setDepthAlarmChart(!items_.depthAlarmChart->isChecked());
    else if (sender == items_.depthAlarmInstruments)
        setDepthAlarmInstruments(!items_.depthAlarmInstruments->isChecked());
}

// ---- validation ----

bool ChartController::validateMenuItem(const QAction* item) const
{
    if (!item)
        return false;
    // The view's answer counts when there is one; otherwise a known GPS position is enough.
    const bool activePosition = ownChartView_ ? ownChartView_->hasActivePosition() : isKnown(positionOnGPSPoint_);
    // A lambda, so the library is counted only for entries that depend on it.
    auto library = [this] { return peers().chartLibraryCount() > 0; };

    // Not offered while course up is on; the offset entry below in turn needs centring to be on.
    if (item == items_.centered)
        return activePosition && !courseUp();
    if (item == items_.offset)
        return activePosition && centerToPosition();
    // The limit itself is included: course up is still offered at exactly kCourseUpMaxScale.
    if (item == items_.courseUp)
        return activePosition && paletteScale() <= kCourseUpMaxScale;
    if (item == items_.lowLight || item == items_.bounds || item == items_.raster)
        return true;
    if (item == menus_.openChart || item == menus_.print)
        return library() || peers().baseChartShown();
    // Stricter than onFileSaveAs(), which does not look at version or extension. "x.kap" of
    // version 3 is offered, version 4 is not, nor is a file with another extension.
    if (item == menus_.saveAs) {
        if (!rasterChart() || !peers().loadedRasterChart())
            return false;
        const std::optional<ChartWindowPeers::RasterChartFile> file = peers().loadedRasterChartFile();
        return file && file->version <= 3 &&
               QFileInfo(file->path).suffix().compare(QLatin1String("KAP"), Qt::CaseInsensitive) == 0;
    }
    if (item == menus_.borders)
        return rasterChart();
    // The limit is excluded: 19999999 is still offered, 20000000 is not.
    if (item == items_.baseChart)
        return peers().baseChartValid() && paletteScale() < kBaseChartMaxScale;
    if (item == items_.depthAlarmChart)
        return isKnown(positionOnGPSPoint_) && library();
    // The exact comparison works because -1000 has an exact float representation; any other depth
    // enables the entry.
    if (item == items_.depthAlarmInstruments)
        return depth_ != -1000.0f;
    if (item == items_.largeText || item == items_.simplified || item == items_.scaleBar)
        return library();
    // Show at all scales is always offered; the other objects need a chart.
    if (item == items_.objects.value(QStringLiteral("viewObjectsAllScales")))
        return true;
    // The all-scales action is in this map as well, so it has to be answered before this loop or
    // it would need a library.
    for (const QAction* objects : items_.objects)
        if (item == objects)
            return library();
    // Entries not named above, such as closing the window, stay enabled.
    return true;
}

// ---- the window's delegate ----

bool ChartController::windowShouldClose()
{
    // Without an active goto waypoint the window closes with no question.
    if (!peers().hasGotoWaypoint())
        return true;
    // Refusing keeps both the window and the waypoint.
    if (!Alert::showYes(QStringLiteral("NSActiveWaypoint")))
        return false;
    if (palette_)
        palette_->onCancelGoto(nullptr);
    return true;
}

void ChartController::windowWillClose()
{
    // Done here too, so the waypoint is cancelled even when there was no palette to do it earlier.
    peers().cancelWaypoint();
    if (palette_)
        palette_->close();
    close();
}

void ChartController::windowDidMove()
{
    dockOverviewIfNeeded();
}

void ChartController::windowDidResize()
{
    // The remembered centring point is dropped because the window size has changed.
    lastCenterToPositionOnChartPoint_ = noPosition<QPointF>();
    if (palette_)
        palette_->sizeChartToolbar();
    dockOverviewIfNeeded();
}

void ChartController::windowDidResignKey()
{
    // Passes the no-position value, not the last pointer location, as the window is no longer the
    // active one.
    if (ownChartView_)
        ownChartView_->trackMouse(noPosition<QPointF>(), false);
}

void ChartController::windowDidMiniaturize()
{
    windowDidResignKey();
}

QRect ChartController::windowWillUseStandardFrame() const
{
    // geometry() is the full screen, including areas the desktop reserves. With no screen, the
    // current frame is returned, so nothing changes.
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : window_->frameGeometry();
}

void ChartController::dockOverviewIfNeeded()
{
    // Move and resize both come through here, so the preference is tested in one place; without
    // preferences the overview is left alone.
    if (preferences_ && preferences_->dockOverviewToChartView())
        peers().overviewDockToWindow(window_);
}

// ---- text getters ----

QString ChartController::bearings() const
{
    // Without preferences the result is the magnetic text.
    return preferences_ && preferences_->trueBearings() ? localized("NSTrue") : localized("NSMag");
}

QString ChartController::variationText() const
{
    // The marlix:: qualifier is needed: inside the class the member of the same name hides the
    // free function. Without preferences the variation is taken as 0.
    return marlix::variationText(preferences_ ? preferences_->compassVariation(false) : 0.0f);
}

} // namespace marlix
