#pragma once
// The tracks window; it owns track capture: whether fixes are recorded (the capture switch),
// the interval between recorded points, the one-shot request to record the next fix, and the
// colour of new points. It turns each GPS fix, and each point a GPS-unit transfer delivers,
// into a Track in the shared TracksModel; keeps the track file's path and saves the file while
// capturing (when the last save is 600 s old, checked at each capture; no timer) and at quit
// when the list changed; shows the track table with the cumulative distance, time and average
// speed of the selected points; and carries the Tracks menu and the window's buttons.
//
// The capture, show-track and instruments switches are the checked states of their menu
// entries. Dialogs (file panels, the colour panel) go through Panels so tests can answer them;
// messages go through Alert. The clock is injectable (capture dates, the save age and the
// every-5-s refresh).
//
// Settings: "trackCapture", "trackCaptureInterval", "trackInstruments", "trackColorRed",
// "trackColorGreen", "trackColorBlue", "trackVisible", "trackMiniaturized", "trackPath" and
// "<column identifier>ColumnWidth" for the thirteen columns.
// Created and woken by the main interface (MainInterface); lives for the whole run. Main
// thread only.

#include "core/WindowController.h"
#include "navinput/devices/GPSTransfer.h"
#include "platform/ObserverToken.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QEvent;
class QActionGroup;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;

namespace marlix {

class NSDtwFormatter;
class NSEtaFormatter;
class NSSogFormatter;
class Track;
class TracksModel;

class TrackController : public WindowController, public GPSTransferDelegate {
    Q_OBJECT
public:
    // The nine capture intervals of the Interval menu, in seconds.
    static constexpr unsigned kIntervals[9] = {1, 15, 30, 60, 90, 300, 900, 1800, 3600};
    static constexpr double kAutoSaveSeconds = 600.0;
    // A click farther than this (nautical miles) from every point selects nothing.
    static constexpr float kSelectDistance = 0.25f;

    // The dialogs the window opens, replaceable by tests. Each answers an empty text (or an
    // invalid colour) when the user cancels.
    struct Panels {
        // A save panel: title, prompt, folder, proposed file name, required extension.
        std::function<QString(const QString& title, const QString& prompt, const QString& folder,
                              const QString& name, const QString& extension)>
            save;
        // An open panel for one file: title, prompt.
        std::function<QString(const QString& title, const QString& prompt)> open;
        // The colour panel, starting at a colour.
        std::function<QColor(const QColor& start)> color;
    };

    // Works on the shared track list.
    explicit TrackController(QObject* parent = nullptr);
    // Works on `list` (not owned; must outlive the controller).
    explicit TrackController(TracksModel* list, QObject* parent = nullptr);
    ~TrackController() override;

    // Observes the light, loads the settings and the track file, builds the table.
    void awakeFromNib() override;
    void loadSettings() override;
    // Writes the settings and, when the list changed since its last save, the track file.
    void saveSettings() override;
    void loadColumnWidths();

    // ---- from the GPS input ----
    // The last fix; (-10000, -10000) when the position is lost.
    void plotPosition(QPointF position);
    QPointF positionOnGPSPoint() const { return positionOnGPSPoint_; }
    // The capture switch, or true once after onTrackNew; every call clears the request.
    bool trackCapture();
    unsigned trackCaptureInterval() const { return trackCaptureIntervalSeconds_; }
    // Makes a point named "%ld" of the date's whole seconds with the current colour and adds
    // it with the interval (0 for transfers). With an interval the track file is saved once the
    // last save is 600 s old; a failed save shows "NSFailSaveTrack" and switches capture off.
    // Answers the point, added or not.
    std::shared_ptr<Track> createTrackFromGPS(const QDateTime& date, QPointF position, float cog, float sog,
                                              float heading, float speed, float depth, float temperature,
                                              float windAngle, float windSpeed, unsigned interval) override;

    // ---- from the chart ----
    bool showTrack() const;
    // The point nearest to the position (under 0.25 NM; the earlier on a tie) is selected (with
    // `extend`, the rows from it to the selected row are added); null when none.
    std::shared_ptr<Track> selectPosition(QPointF position, bool extend);

    // ---- state ----
    QColor trackColor() const { return trackColor_; }
    void setTrackColor(const QColor& color);
    QString trackPath() const { return trackPathString_; }
    // Kept only when a file exists there ("~" expanded); otherwise the default track file.
    void setTrackPath(const QString& path);
    bool trackInstruments() const;
    bool trackCaptureSwitch() const;
    void setTrackCaptureSwitch(bool on);
    void setShowTrack(bool on);
    // Stores the interval and checks its Interval entry (none for another value).
    void setTrackCaptureInterval(unsigned seconds);
    // Brings the window forward (unless it is minimized) and reloads the table.
    void openTrack(bool activate);
    // Scrolls the table to the point's row.
    void showTrack(const Track* point);
    // The point of the current row, or null; the selected points in row order with the first
    // and last selected rows (-1 when none).
    std::shared_ptr<Track> selected() const;
    std::vector<std::shared_ptr<Track>> selected(qsizetype* first, qsizetype* last) const;
    bool importTracks(const QString& path);
    bool exportTracks(const QString& path);
    // Sums the selected points (two or more) or the whole list into the three fields.
    void updateCumulative();
    void light(const Notification& notification);

    // ---- actions ----
    void onTrackOpen();
    void onTrackShow();
    void onTrackCapture();
    void onTrackImport();
    // CSV, KML or GPX by the entry.
    void onTrackExport(const QAction* item);
    void onTrackNew();
    // The Delete All entry: asks "NSDeleteTrack", then empties the list.
    void onTrackDeleteAll();
    // The Delete button: removes the selected points.
    void onTrackDeleteSelected();
    void onTrackInterval(const QAction* item);
    void onTrackColor();
    // A colour from the panel: new points and every selected point take it.
    void changeColor(const QColor& color);
    void onTrackTransfer();
    void onTrackInstruments();
    void onTrackPropertyList();
    void onTrackScrollTo();
    void onDoubleClick();
    bool validateMenuItem(const QAction* item) const;

    // ---- seams ----
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    void setPanels(Panels panels) { panels_ = std::move(panels); }
    // Whether the chart window is visible (show-track entry) and whether the GPS settings allow
    // a transfer (the receiver can connect and is a Garmin or Magellan).
    void setChartVisible(std::function<bool()> visible) { chartVisible_ = std::move(visible); }
    void setTransferAllowed(std::function<bool()> allowed) { transferAllowed_ = std::move(allowed); }

    // ---- the window and the menu ----
    QWidget* trackWindow() const { return trackWindow_; }
    QTableView* trackTableView() const { return trackTableView_; }
    QMenu* tracksMenu() const { return tracksMenu_; }
    QAction* trackOpenMenuItem() const { return trackOpenMenuItem_; }
    QAction* trackShowMenuItem() const { return trackShowMenuItem_; }
    QAction* trackDeleteMenuItem() const { return trackDeleteMenuItem_; }
    QAction* trackCaptureMenuItem() const { return trackCaptureMenuItem_; }
    QAction* trackImportMenuItem() const { return trackImportMenuItem_; }
    QAction* trackExportMenuItem() const { return trackExportMenuItem_; }
    QAction* trackExportGoogleEarthMenuItem() const { return trackExportGoogleEarthMenuItem_; }
    QAction* trackExportGPXMenuItem() const { return trackExportGPXMenuItem_; }
    QAction* trackIntervalMenuItem(int i) const { return i >= 0 && i < 9 ? intervalItems_[i] : nullptr; }
    QAction* trackColorMenuItem() const { return trackColorMenuItem_; }
    QAction* trackTransferMenuItem() const { return trackTransferMenuItem_; }
    QAction* trackInstrumentsMenuItem() const { return trackInstrumentsMenuItem_; }
    QAction* trackPropertyListMenuItem() const { return trackPropertyListMenuItem_; }
    QPushButton* trackScrollToButton() const { return trackScrollToButton_; }
    QPushButton* trackDeleteButton() const { return trackDeleteButton_; }
    QPushButton* trackNewButton() const { return trackNewButton_; }
    QLineEdit* cumulativeDistanceField() const { return cumulativeDistanceField_; }
    QLineEdit* cumulativeTimeField() const { return cumulativeTimeField_; }
    QLineEdit* cumulativeAverageField() const { return cumulativeAverageField_; }
    TracksModel* list() const { return list_; }

protected:
    // Closing or minimizing the window ends any cell editing first.
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // The track transfer panel (app/GPSTransferController) opens on this request and delivers
    // the received points to createTrackFromGPS.
    void transferRequested();

private:
    void buildWindow();
    void buildMenu();
    QDateTime now() const;
    // The default track file's full path.
    static QString defaultTrackPath();
    // The path the list saves to and loads from.
    QString listPath() const;
    void selectionChanged();
    bool editing() const;
    void endEditing();
    QString chooseSave(const QString& titleKey, const QString& promptKey, const QString& folder, const QString& name,
                       const QString& extension);
    // The track file's second half: the list's file moved (or the list written) to `chosen`.
    void placeTrackFile(const QString& chosen);
    // Once the file is at `chosen` (`placed`) the path follows it and capture comes back on
    // when it was on (`wasOn`); otherwise the user is told, capture stays off.
    void trackFilePlaced(const QString& chosen, bool wasOn, bool placed, bool empty);
    // The track file read off the main thread; the window and the chart show it once read.
    void readTrackFile(bool atStart);

    TracksModel* list_;
    QPointer<QWidget> trackWindow_;
    QTableView* trackTableView_ = nullptr;
    QMenu* tracksMenu_ = nullptr;
    QAction* trackOpenMenuItem_ = nullptr;
    QAction* trackShowMenuItem_ = nullptr;
    QAction* trackDeleteMenuItem_ = nullptr;
    QAction* trackCaptureMenuItem_ = nullptr;
    QAction* trackImportMenuItem_ = nullptr;
    QAction* trackExportMenuItem_ = nullptr;
    QAction* trackExportGoogleEarthMenuItem_ = nullptr;
    QAction* trackExportGPXMenuItem_ = nullptr;
    QAction* intervalItems_[9] = {};
    QAction* trackColorMenuItem_ = nullptr;
    QAction* trackTransferMenuItem_ = nullptr;
    QAction* trackInstrumentsMenuItem_ = nullptr;
    QAction* trackPropertyListMenuItem_ = nullptr;
    QPushButton* trackScrollToButton_ = nullptr;
    QPushButton* trackDeleteButton_ = nullptr;
    QPushButton* trackNewButton_ = nullptr;
    QLineEdit* cumulativeDistanceField_ = nullptr;
    QLineEdit* cumulativeTimeField_ = nullptr;
    QLineEdit* cumulativeAverageField_ = nullptr;
    QString trackPathString_;
    // The chosen track file the list is being written to, until it is written.
    QString placingTo_;
    unsigned trackCaptureIntervalSeconds_ = 60;
    QColor trackColor_{0, 0, 0};
    QPointF positionOnGPSPoint_;
    bool trackCaptureManual_ = false;
    std::unique_ptr<NSDtwFormatter> dtwFormatter_;
    std::unique_ptr<NSEtaFormatter> etaFormatter_;
    std::unique_ptr<NSSogFormatter> sogFormatter_;
    std::function<QDateTime()> clock_;
    Panels panels_;
    std::function<bool()> chartVisible_;
    std::function<bool()> transferAllowed_;
    ObserverToken lightObserver_;
    // The selected point whose chart highlight is to be redrawn when the selection moves.
    const Track* highlighted_ = nullptr;
};

} // namespace marlix
