/*
 * Builds the account window on demand, answers its outline's questions and keeps the switch and
 * button in step with downloads. window() makes the widgets first and then calls windowDidLoad(),
 * which fills them and subscribes to the delivery reports. The outline's model holds no data and
 * comes back here through numberOfChildrenOfItem(), child() and objectValue(). Rows come from the
 * account given to the controller, while the e-mail and the automatic-download state come from the
 * facade, so the two sources must not be mixed up.
 */
#include "account/AccountManagerController.h"

#include "account/AccountManagerOutlineModel.h"
#include "account/AccountManagerTableView.h"
#include "account/DeliveryReports.h"
#include "account/Derovoz.h"
#include "account/Sailor.h"
#include "account/Subscription.h"
#include "store/ui/Text.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTimeZone>
#include <QVBoxLayout>

namespace marlix {

namespace {

// The short date style of the POSIX English locale ("3/5/24"), in UTC.
DateFormatter shortUtcDates()
{
    // UTC keeps the day the same for every user: an end at midnight UTC on 5 March 2024 reads
    // 3/5/24 in New York too, where it is still the evening of the 4th.
    return DateFormatter(QStringLiteral("M/d/yy"), QLocale::c(), QTimeZone::utc());
}

} // namespace

AccountManagerController::AccountManagerController(std::shared_ptr<Sailor> account, QObject* parent)
    : QObject(parent), chartAccount_(std::move(account)), dateFormatter_(shortUtcDates())
{
}

// Members are destroyed in reverse order of declaration, so the window, with the outline and model
// in it, goes while the account and the formatter they read still exist. Keep the window declared
// after both.
AccountManagerController::~AccountManagerController() = default;

QDialog* AccountManagerController::window()
{
    // Closing the dialog does not destroy it, so a later call gives back the same window without
    // connecting anything twice.
    if (!accountManagerWindow_) {
        buildWindow();
        windowDidLoad();
    }
    return accountManagerWindow_.get();
}

void AccountManagerController::buildWindow()
{
    // The dialog has no parent and belongs to this pointer. The widgets made below are its
    // children, so the raw outlet pointers are valid just as long as it is.
    accountManagerWindow_ = std::make_unique<QDialog>();
    QDialog* w = accountManagerWindow_.get();
    w->setObjectName(QStringLiteral("AccountManagerWindow"));
    w->setWindowTitle(text::localized(QStringLiteral("AccountManagerTitle")));

    chartsOutlineView_ = new AccountManagerTableView(w);
    model_ = new AccountManagerOutlineModel(this, chartsOutlineView_);
    chartsOutlineView_->setModel(model_);
    chartsOutlineView_->header()->setStretchLastSection(true);
    chartsOutlineView_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Must follow setModel(): the view gets its selection model there, and before it there is none
    // to connect to.
    connect(chartsOutlineView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { outlineViewSelectionDidChange(); });

    emailLabel_ = new QLabel(w);
    autoDownloadSwitch_ = new QCheckBox(text::localized(QStringLiteral("AccountManagerAutoDownload")), w);
    downloadNowButton_ = new QPushButton(text::localized(QStringLiteral("AccountManagerDownloadNow")), w);
    // The clicked signal comes from the user's action and not from setChecked(), so followAutoOn()
    // can set the switch without storing the state again.
    connect(autoDownloadSwitch_, &QCheckBox::clicked, this, [this] { onAutoDownloadDidChange(); });
    connect(downloadNowButton_, &QPushButton::clicked, this, [this] { onDownloadNowButton(); });

    auto* controls = new QHBoxLayout;
    controls->addWidget(emailLabel_, 1);
    controls->addWidget(autoDownloadSwitch_);
    controls->addWidget(downloadNowButton_);
    auto* layout = new QVBoxLayout(w);
    layout->addWidget(chartsOutlineView_, 1);
    layout->addLayout(controls);
    w->resize(820, 420);
}

void AccountManagerController::windowDidLoad()
{
    const auto account = Derovoz::sailor();
    emailLabel_->setText(
        text::localized(QStringLiteral("Chart Account: %@")).replace(QLatin1String("%@"), account ? account->email() : QString()));
    followAutoOn();
    // The chart status column follows the downloads as they go.
    connect(DeliveryReports::shared(), &DeliveryReports::changed, this, [this] {
        // A report can also change whether a listed package has failed, and with it the button's
        // visibility, so this runs even when there are no rows.
        followAutoOn();
        const int rows = model_->rowCount();
        if (rows == 0)
            return;
        // The last of the seven columns, index 6, is "chartStatus". With three rows the cells (0,
        // 6) to (2, 6) are redrawn. Another column placed last in kColumns would be refreshed in
        // its stead.
        const int column = int(std::size(kColumns)) - 1;
        Q_EMIT model_->dataChanged(model_->index(0, column), model_->index(rows - 1, column));
    });
}

void AccountManagerController::followAutoOn() { followAutoOn(Derovoz::autoOn()); }

void AccountManagerController::followAutoOn(bool on)
{
    // setChecked() still emits toggled; the blocker keeps this change, which no user made, from
    // any listener.
    const QSignalBlocker quiet(autoDownloadSwitch_);
    autoDownloadSwitch_->setChecked(on);
    // After a failed download of one of the listed packages the button stays, automatic or
    // not: the way to try again.
    QStringList skus;
    if (chartAccount_)
        for (const auto& subscription : chartAccount_->subscriptions())
            skus.append(subscription->sku());
    // Off: shown. On with no listed failure: hidden. On with a failed listed package: shown.
    downloadNowButton_->setHidden(on && !DeliveryReports::shared()->anyFailed(skus));
}

void AccountManagerController::showModal()
{
    // exec() runs its own event loop, so delivery reports and the switch's completion still arrive
    // while this call waits.
    window()->exec();
}

void AccountManagerController::windowWillClose()
{
    if (accountManagerWindow_)
        accountManagerWindow_->reject();
}

void AccountManagerController::onAutoDownloadDidChange()
{
    // Not waited for (a sync's transaction may be running): the switch and the button follow
    // the switch's own state until the account holds it, then the account again.
    const bool on = autoDownloadSwitch_->isChecked();
    // The completion may run after this controller has been destroyed, hence the guarded pointer
    // in place of a plain this.
    Derovoz::switchAutoOnLater(on, [self = QPointer<AccountManagerController>(this)] {
        if (self)
            self->followAutoOn();
    });
    // Without an account in the facade there is nothing to hold the clicked state, so the switch
    // goes straight back to what the facade reports.
    followAutoOn(Derovoz::sailor() ? on : Derovoz::autoOn());
}

void AccountManagerController::onDownloadNowButton()
{
    // The completion can be empty because the window learns of progress through the
    // DeliveryReports connection made in windowDidLoad().
    Derovoz::downloadChartsWithComplete([] {});
}

int AccountManagerController::numberOfChildrenOfItem(const std::shared_ptr<Subscription>& item) const
{
    if (item || !chartAccount_)
        return 0;
    return int(chartAccount_->subscriptions().size());
}

std::shared_ptr<Subscription> AccountManagerController::child(int index, const std::shared_ptr<Subscription>& item) const
{
    // Any non-null item is a subscription, which has no children. The upper bound is checked on
    // every call because the account's list may have become shorter since the view counted its
    // rows: with three subscriptions, index 2 gives the last and index 3 gives null.
    if (item || !chartAccount_ || index < 0)
        return nullptr;
    const auto& subscriptions = chartAccount_->subscriptions();
    return std::size_t(index) < subscriptions.size() ? subscriptions[std::size_t(index)] : nullptr;
}

QString AccountManagerController::dateText(const std::optional<QDateTime>& date) const
{
    return date ? dateFormatter_.string(*date) : QString();
}

QString AccountManagerController::objectValue(const QString& identifier, const std::shared_ptr<Subscription>& item) const
{
    // The identifiers below must match those in kColumns letter for letter; a column added there
    // without a branch here shows empty cells.
    if (!item)
        return {};
    if (identifier == QLatin1String("name"))
        return item->display();
    if (identifier == QLatin1String("sku"))
        return item->sku();
    if (identifier == QLatin1String("subEnd"))
        return dateText(item->expires());
    if (identifier == QLatin1String("subStatus"))
        return stringFromSubscriptionStatus(item->subStatus());
    if (identifier == QLatin1String("statusDate"))
        return dateText(item->updated());
    if (identifier == QLatin1String("installed"))
        return dateText(item->started());
    if (identifier == QLatin1String("chartStatus"))
        return item->chartStatus();
    return {};
}

QString AccountManagerController::stringFromSubscriptionStatus(qint64 status)
{
    switch (status) {
    case 0:
        return text::localized(QStringLiteral("SSPurchased"));
    case 1:
        return text::localized(QStringLiteral("SSProvisioned"));
    case 2:
        return text::localized(QStringLiteral("SSExpired"));
    default:
        return text::localized(QStringLiteral("Unknown"));
    }
}

QAbstractScrollArea* AccountManagerController::chartsScrollView() const { return chartsOutlineView_; }

} // namespace marlix
