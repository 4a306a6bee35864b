#pragma once
// The account manager window: a simpler view of the chart account than the chart-account
// window, opened modally by the chart manager's account button (AccountChartManagerPeers). It
// lists the account's subscriptions in an outline of seven columns, shows the account's e-mail,
// the automatic-download switch and a download-now button, hidden while downloads are
// automatic. It reaches the account only through the facade (Derovoz) and the documents'
// getters.
//
// The rows are those of the account handed over at creation, read whenever the outline asks and
// never reloaded while the window is open. Dates show in the short date style of POSIX English
// in UTC (3/5/24), whatever the local zone. The window is made in code on first use (`window`),
// which then wakes the controller once (`windowDidLoad`).
//
// The facade keeps the newest controller alive (Derovoz::setAccountManagerController); it is a
// parentless object. Main thread only.

#include "store/ui/DateFormatter.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QAbstractScrollArea;
class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;

namespace marlix {

class AccountManagerOutlineModel;
class AccountManagerTableView;
class Sailor;
class Subscription;

class AccountManagerController : public QObject {
    Q_OBJECT
public:
    // The outline's columns, in order: identifier and the string-table key of its title.
    struct Column {
        const char* identifier;
        const char* titleKey;
    };
    static constexpr Column kColumns[] = {
        {"name", "AccountManagerColumnName"},
        {"sku", "AccountManagerColumnSKU"},
        {"subEnd", "AccountManagerColumnEnds"},
        {"subStatus", "AccountManagerColumnStatus"},
        {"statusDate", "AccountManagerColumnStatusDate"},
        // Shows the subscription's start, not its installation: titled for what it shows.
        {"installed", "AccountManagerColumnStarted"},
        {"chartStatus", "AccountManagerColumnChartStatus"},
    };

    // For `account` (none: an empty outline).
    explicit AccountManagerController(std::shared_ptr<Sailor> account, QObject* parent = nullptr);
    ~AccountManagerController() override;

    // The window, made and woken on first use.
    QDialog* window();
    // Fills the e-mail text (the facade's account), the switch and the button's visibility.
    void windowDidLoad();
    // Shows the window modally; returns once it has closed.
    void showModal();
    // Closes the window, which ends showModal.
    void windowWillClose();

    // The switch's action: Derovoz::switchAutoOnLater with the switch's state; the switch and
    // the button follow that state, then Derovoz::autoOn once it is stored (without an account
    // the switch stays on).
    void onAutoDownloadDidChange();
    // The button's action: one download pass with a completion that does nothing.
    void onDownloadNowButton();

    // The outline's questions; a null item is the root.
    int numberOfChildrenOfItem(const std::shared_ptr<Subscription>& item) const;
    std::shared_ptr<Subscription> child(int index, const std::shared_ptr<Subscription>& item) const;
    bool isItemExpandable(const std::shared_ptr<Subscription>&) const { return false; }
    // The text of the column `identifier` for `item`; empty for an unknown column or no item.
    QString objectValue(const QString& identifier, const std::shared_ptr<Subscription>& item) const;
    void outlineViewSelectionDidChange() {}

    // The localized "SSPurchased" (0), "SSProvisioned" (1), "SSExpired" (2); "Unknown" for any
    // other value, negative ones included.
    static QString stringFromSubscriptionStatus(qint64 status);

    const std::shared_ptr<Sailor>& chartAccount() const { return chartAccount_; }
    void setChartAccount(std::shared_ptr<Sailor> account) { chartAccount_ = std::move(account); }
    const DateFormatter& dateFormatter() const { return dateFormatter_; }
    void setDateFormatter(const DateFormatter& formatter) { dateFormatter_ = formatter; }

    // The outlets; none before the window is made.
    QDialog* accountManagerWindow() const { return accountManagerWindow_.get(); }
    // The outline scrolls itself: its scroll area is the outline.
    QAbstractScrollArea* chartsScrollView() const;
    AccountManagerTableView* chartsOutlineView() const { return chartsOutlineView_; }
    AccountManagerTableView* chartsView() const { return chartsOutlineView_; }
    QLabel* emailLabel() const { return emailLabel_; }
    QCheckBox* autoDownloadSwitch() const { return autoDownloadSwitch_; }
    QPushButton* downloadNowButton() const { return downloadNowButton_; }

private:
    void buildWindow();
    void followAutoOn();
    void followAutoOn(bool on);
    QString dateText(const std::optional<QDateTime>& date) const;

    std::shared_ptr<Sailor> chartAccount_;
    DateFormatter dateFormatter_;
    std::unique_ptr<QDialog> accountManagerWindow_;
    AccountManagerOutlineModel* model_ = nullptr;
    AccountManagerTableView* chartsOutlineView_ = nullptr;
    QLabel* emailLabel_ = nullptr;
    QCheckBox* autoDownloadSwitch_ = nullptr;
    QPushButton* downloadNowButton_ = nullptr;
};

} // namespace marlix
