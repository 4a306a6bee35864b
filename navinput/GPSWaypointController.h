#pragma once
// The GPS window's active-waypoint drawer: the waypoint the receiver itself navigates to, as
// its RMB, BWC and XTE sentences report it (name, distance, bearing, velocity made good and
// cross-track error, each shown in the user's units), and the goto switch by which the user
// lets the receiver's goto and route drive the system's own. The drawer is a window of its own
// that opens on the lower edge of the GPS panel. The GPS input is its only user (GPSLinks).
//
// The fields hold numbers as the receiver sent them (knots, nautical miles, degrees); a text
// with no number in it shows nothing.
//
// Main thread only, except gotoActive(), which any thread may ask (the GPS reader asks it for
// every route sentence): it reads a copy of the switch kept beside it.

#include "platform/ObserverToken.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QAction;
class QLineEdit;
class QWidget;

namespace marlix {

class NSCogFormatter;
class NSDtwFormatter;
class NSFormatter;
class NSSogFormatter;
class NSXteFormatter;

class GPSWaypointController : public QObject {
    Q_OBJECT
public:
    explicit GPSWaypointController(QObject* parent = nullptr);
    ~GPSWaypointController() override;

    // The GPS panel the drawer hangs from; not owned.
    void setPanel(QWidget* panel);
    QWidget* panel() const { return panel_; }
    // How the application is brought in front of other applications (a new receiver waypoint
    // asks for attention). Empty: the panel's window is activated.
    void setActivateApplication(std::function<void()> activate) { activate_ = std::move(activate); }

    // ---- the drawer ----
    void open();
    void close();
    bool isOpen() const { return open_; }

    // Non-empty: when it differs from the name shown, the application and the panel come to
    // the front and the drawer opens; then the name shows. Empty or null: the name empties and
    // the drawer closes.
    void setName(const QString& name);
    // The number the text begins with, single precision; empty, null or no number: nothing.
    void setDtw(const QString& value);
    void setBtw(const QString& value);
    void setVmg(const QString& value);
    // As setDtw, negated when the direction starts with "R" (steer right: we are left of the
    // track).
    void setXte(const QString& value, const QString& direction);
    // The VMG the field holds, as a number text in knots (empty when none): what a BWC, which
    // carries no VMG, hands back to setVmg, so it must not pass through the units.
    QString vmg() const;
    // The course formatter's variation (degrees, east positive).
    void setVariation(float degrees);
    // Light mode: 1 day, 2 dusk (text background x 0.75), 3 night (x 0.5). "lightNotification"
    // sets it ("duskLight", "nightLight", anything else day).
    void setTime(int mode);
    // Opacity 1.0 for true, 0.7 for false.
    void setTransparent(bool transparent);
    // Closes the drawer and empties every field.
    void clearFields();

    // The goto switch. Any thread.
    bool gotoActive() const { return gotoActive_.load(); }
    void setGotoActive(bool on);

    // ---- views (the drawer's window and its controls) ----
    QWidget* waypointDrawer() const { return drawer_.get(); }
    QLineEdit* nameField() const { return nameField_; }
    QLineEdit* dtwField() const { return dtwField_; }
    QLineEdit* btwField() const { return btwField_; }
    QLineEdit* vmgField() const { return vmgField_; }
    QLineEdit* xteField() const { return xteField_; }
    QAbstractButton* gotoButton() const { return gotoButton_; }
    // The GPS menu's entry: brings the GPS panel forward and opens the drawer.
    QAction* gpsWaypointMenuItem() const { return gpsWaypointMenuItem_; }
    // The number a field holds (knots, nautical miles, degrees); none when it shows nothing.
    std::optional<float> dtwValue() const { return dtw_; }
    std::optional<float> btwValue() const { return btw_; }
    std::optional<float> vmgValue() const { return vmg_; }
    std::optional<float> xteValue() const { return xte_; }

    // The number a text begins with (blanks before it allowed), or none.
    static std::optional<float> numberOf(const QString& text);

private:
    void show(QLineEdit* field, const NSFormatter& formatter, std::optional<float>& store, std::optional<float> value);
    void placeDrawer();

    std::unique_ptr<QWidget> drawer_;
    QPointer<QWidget> panel_;
    std::function<void()> activate_;
    QLineEdit* nameField_ = nullptr;
    QLineEdit* vmgField_ = nullptr;
    QLineEdit* btwField_ = nullptr;
    QLineEdit* dtwField_ = nullptr;
    QLineEdit* xteField_ = nullptr;
    QAbstractButton* gotoButton_ = nullptr;
    QAction* gpsWaypointMenuItem_ = nullptr;
    std::unique_ptr<NSSogFormatter> vmgFormatter_;
    std::unique_ptr<NSDtwFormatter> dtwFormatter_;
    std::unique_ptr<NSXteFormatter> xteFormatter_;
    std::unique_ptr<NSCogFormatter> cogFormatter_;
    std::optional<float> dtw_, btw_, vmg_, xte_;
    std::atomic<bool> gotoActive_{false};
    bool open_ = false;
    ObserverToken lightObserver_;
};

} // namespace marlix
