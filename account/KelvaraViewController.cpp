/*
 * Builds the account view and switches it between an account that has the `has` status, with its
 * e-mail panel, and one that has not, with the marketing view over the table and a link to join an
 * account. The constructor makes the widgets hidden, viewDidLoad fills and shows those the account
 * calls for, and later changes mostly show and hide them. Their places come from viewDidLayout,
 * run on each resize of the view and after switches, and hang on the background picture's
 * proportions. Handlers ask Derovoz for the account afresh, and leave changes of its settings to
 * be written later.
 */
#include "account/KelvaraViewController.h"

#include "account/AccountImages.h"
#include "account/AccountLinkPrompt.h"
#include "account/AccountPalette.h"
#include "account/BackendConfig.h"
#include "account/DeliveryReports.h"
#include "account/Derovoz.h"
#include "account/ImageView.h"
#include "account/InfoPanel.h"
#include "account/LayerView.h"
#include "account/MarketingView.h"
#include "account/NOAAChartsView.h"
#include "account/PitchPanel.h"
#include "account/Sailor.h"
#include "account/SubscriptionDelegate.h"
#include "account/SubscriptionFooter.h"
#include "account/SubscriptionHeader.h"
#include "account/SubscriptionListModel.h"
#include "account/TitleLink.h"
#include "account/Toggle.h"
#include "core/OldSettings.h"
#include "platform/DimImages.h"
#include "platform/Fonts.h"
#include "store/ui/Label.h"
#include "store/ui/Link.h"
#include "store/ui/Placement.h"
#include "store/ui/Text.h"

#include <QDesktopServices>
#include <QEvent>
#include <QListView>
#include <QUrl>

#include <cmath>

namespace marlix {

namespace {

QString localized(const char* key) { return text::localized(QString::fromLatin1(key)); }

} // namespace

KelvaraViewController::KelvaraViewController(QObject* parent) : QObject(parent)
{
    // The view comes first because every widget below takes it as parent.
    loadView();
    backImageView_ = new ImageView(view_);
    // Decoded once for the strip the window shows of it, then let go (3.6 MB).
    backImageView_->setImageSource([] { return AccountImages::take(QStringLiteral("Kelvara3")); });
    storeLink_ = new TitleLink(view_);
    infoPanel_ = new InfoPanel(view_);
    subscriptionHeader_ = new SubscriptionHeader(view_);
    subscriptionFooter_ = new SubscriptionFooter(view_);
    tableView_ = new QListView(view_);
    // A QListView owns neither its model nor its delegate, so both are children of the controller.
    model_ = new SubscriptionListModel(this);
    delegate_ = new SubscriptionDelegate(this);
    marketingView_ = new MarketingView(view_);
    noaaChartsView_ = new NOAAChartsView(view_);
    linkAccountLink_ = new Link(view_);
    // Without this, children never hidden would all appear with the view. Only the direct children
    // are hidden: what lies inside them keeps its own state.
    for (QWidget* child : view_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->hide();
    viewDidLoad();
    // The rows' chart status follows the downloads as they go.
    connect(DeliveryReports::shared(), &DeliveryReports::changed, this, [this] { reloadData(); });
}

KelvaraViewController::~KelvaraViewController()
{
    // The prompt's parent is a window, not this controller, so it would not go with the controller
    // by itself.
    delete linkPrompt_;
    if (view_)
        view_->removeEventFilter(this);
    // The window holds the view once it shows it; a controller made alone owns it.
    if (view_ && !view_->parentWidget())
        delete view_;
}

QWidget* KelvaraViewController::view() { return view_; }

void KelvaraViewController::loadView()
{
    view_ = new LayerView;
    viewObject_ = view_;
    view_->installEventFilter(this);
}

bool KelvaraViewController::hasStatus(const std::shared_ptr<Sailor>& account)
{
    // A null account counts as not having the status, so toggleNOAACharts can pass what Derovoz
    // gives without a test.
    return account && account->accountStatus() == Sailor::AccountStatus::has;
}

void KelvaraViewController::add(QWidget* widget)
{
    // Raising puts the widget above its siblings, so the order of the `add` calls decides what
    // covers what.
    widget->show();
    widget->raise();
}

void KelvaraViewController::remove(QWidget* widget) { widget->hide(); }

void KelvaraViewController::keepTitlesInSight()
{
    // With the picture's r of 0.9 the header starts 117 points down, inside the account panel
    // (62 to 142): the column titles stay above the panel, whose one line of text is higher up.
    // Only the panel moves, under the header: the marketing view stays above both.
    infoPanel_->stackUnder(subscriptionHeader_);
}

void KelvaraViewController::paperTable()
{
    // Colours set in the table's own palette no longer follow the view's, so eventFilter runs this
    // again when the view's palette changes.
    const QColor shown = inPalette(AccountPalette::color(AccountColor::paper), view_->palette());
    QPalette paper = tableView_->palette();
    paper.setColor(QPalette::Base, shown);
    paper.setColor(QPalette::Window, shown);
    tableView_->setPalette(paper);
}

bool KelvaraViewController::isShown(const QWidget* widget)
{
    // Asks about visibility relative to the parent, so the answer is the same before the window is
    // opened. A null widget or one without a parent counts as not shown.
    return widget && widget->parentWidget() && widget->isVisibleTo(widget->parentWidget());
}

void KelvaraViewController::viewDidLoad()
{
    view_->setBackground(AccountPalette::color(AccountColor::paper));
    add(backImageView_);
    const auto account = Derovoz::sailor();
    if (!account)
        return;  // only the background
    const bool has = hasStatus(account);
    storeLink_->setText(localized(has ? "VISIT CHARTSTORE" : "EXPLORE CHARTSTORE"));
    storeLink_->label()->setFont(Fonts::named(QStringLiteral("Kodchasan"), 24));
    storeLink_->layout();
    storeLink_->onClick = [this] { onClickStore(); };
    add(subscriptionHeader_);
    add(subscriptionFooter_);

    SubscriptionFooter* footer = subscriptionFooter_;
    footer->autoDownloadToggle()->onSwitch = [this] { autoDownloadChanged(); };
    footer->noaaCharts()->onClick = [this] { toggleNOAACharts(); };
    footer->downloadNow()->onClick = [this] { onDownloadNow(); };
    footer->syncNow()->onClick = [this] { onSyncNow(); };

    // No selection highlight; the rows paint their own colours over the paper.
    tableView_->setModel(model_);
    tableView_->setItemDelegate(delegate_);
    tableView_->setSelectionMode(QAbstractItemView::NoSelection);
    tableView_->setFocusPolicy(Qt::NoFocus);
    tableView_->setFrameShape(QFrame::NoFrame);
    // The list then takes one row's size for all, so the delegate must give every row the same
    // height.
    tableView_->setUniformItemSizes(true);
    tableView_->setSpacing(0);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    paperTable();
    tableView_->viewport()->setAutoFillBackground(true);
    model_->reload();
    add(tableView_);

    // The marketing view is raised over the header and the table, which stay shown beneath it. The
    // account panel needs the next call, since raising it puts it above the column titles.
    add(has ? static_cast<QWidget*>(infoPanel_) : static_cast<QWidget*>(marketingView_));
    keepTitlesInSight();
    marketingView_->showToggle()->setOn(account->accountStatus() == Sailor::AccountStatus::ask);
    footer->autoDownloadToggle()->setOn(account->autoOn());
    // The button is offered only while automatic download is off, the rule autoDownloadChanged
    // keeps afterwards.
    footer->downloadNow()->setVisible(!account->autoOn());
    marketingView_->showToggle()->onSwitch = [this] { showOnLaunchChanged(); };
    marketingView_->noaaCharts()->onClick = [this] { toggleNOAACharts(); };

    linkAccountLink_->label()->setText(localized("Link Account"));
    linkAccountLink_->label()->setFont(Fonts::named(QStringLiteral("Kodchasan"), 17));
    linkAccountLink_->onClick = [this] { onLinkAccount(); };
    // Added after the marketing view, so it lies above it where they meet; refreshForAccountStatus
    // keeps the same order.
    if (!has)
        add(linkAccountLink_);
    applyChartService();
}

// Runs at loading, at each show of the view and after a status change, so it must set both
// outcomes each time: the link is removed or added, the tooltip filled or emptied.
void KelvaraViewController::applyChartService()
{
    const auto account = Derovoz::sailor();
    if (!account)
        return;
    const bool has = hasStatus(account);
    const bool service = Derovoz::chartServiceConfigured();
    // No store address, no store: a link that opens nothing is not offered; nor, without a
    // chart service, a store whose packages could never reach this program.
    if (storePage(has).isEmpty() || (!service && !has))
        remove(storeLink_);
    else
        add(storeLink_);
    marketingView_->pitchPanel()->pitchLabel()->setText(localized(service ? "PITCH" : "PITCH-no-service"));
    linkAccountLink_->setToolTip(service ? QString() : localized("NoChartService"));
    if (linkPrompt_)
        linkPrompt_->setChartServiceConfigured(service);
}

QSize KelvaraViewController::backImageViewSize(QSize image, double width)
{
    // As viewDidLayout places the view (the placement rounds each side).
    if (image.isEmpty())
        return {};
    // A picture with r = 0.9 in a window 900 wide gives 1080 by 972.
    const double r = double(image.height()) / image.width();
    return {int(std::lround(1.2 * width)), int(std::lround(1.2 * width * r))};
}

QRect KelvaraViewController::backImageShownPart(QSize image, double width)
{
    // As viewDidLayout places the view: 0.1 W left of the window and 0.91 W above it; the window
    // (at least its minimum height) reaches below the view's bottom.
    const QSize view = backImageViewSize(image, width);
    if (view.isEmpty())
        return {};
    // For r = 0.9 and a width of 900 the corner is (90, 819), and the cut leaves 900 by 153 of the
    // view's 1080 by 972. If the result is given to ImageView::prepare, it must match what the
    // paint works out, or the picture scaled ahead is not taken.
    const QPoint windowCorner(int(std::lround(0.1 * width)), int(std::lround(0.91 * width)));
    return QRect(windowCorner, QSize(int(std::lround(width)), view.height())) & QRect(QPoint(0, 0), view);
}

double KelvaraViewController::headerInset() const
{
    const QSize image = backImageView_->imageSize();
    // Without a picture the header starts at the window's top.
    if (image.isEmpty())
        return 0;
    const double W = view_->width();
    const double r = double(image.height()) / image.width();
    // The picture's lower edge lies at 1.2 W r - 0.91 W, and the header starts 0.04 W above it,
    // over the picture's last strip. With r = 0.9 and W = 900 the edge is at 153 and the header at
    // 972 - 855 = 117. A picture with r below about 0.79 would give a negative inset.
    return 1.2 * W * r - 0.95 * W;
}

void KelvaraViewController::viewDidLayout()
{
    const double W = view_->width();
    const double H = view_->height();
    const QSize image = backImageView_->imageSize();
    if (!image.isEmpty()) {
        const double r = double(image.height()) / image.width();
        // backImageViewSize says the size this gives.
        placeLeftTop(backImageView_, -0.1 * W, -0.91 * W, 1.2 * W, 1.2 * W * r);
    }
    const double d = headerInset();
    placeLeftTop(storeLink_, W - 478, 8, 470, 48);
    // The link is placed even while hidden, so the panel keeps its top at 8 + 48 + 6 = 62.
    placeLeftTop(infoPanel_, W - 478, bottomFromTop(storeLink_) + 6, 470, 80);
    placeLeftTop(subscriptionHeader_, 0, d, W, 42);
    // The 84 is the header's 42 and the footer's 42. With H = 700 and d = 117 the table starts at
    // 159 and is 499 high, ending at 658.
    placeLeftTop(tableView_, 0, d + 42, W, H - d - 84);
    placeFrame(subscriptionFooter_, 0, 0, W, 42);
    placeLeftTop(marketingView_, 0, d, W, H - d);
    // Unlike the marketing view it stops 42 short of the bottom, so what lies in that strip stays
    // in reach.
    placeLeftTop(noaaChartsView_, 0, d, W, H - d - 42);
    placeFrame(linkAccountLink_, W - 265, 8, 190, 30);
    laidOut_ = true;
}

bool KelvaraViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends the resize event after the new size is set, so the layout reads the new width and
    // height.
    if (event->type() == QEvent::Resize && watched == viewObject_)
        viewDidLayout();
    // The chart service may have been set up (or found without its keys) since the last time.
    if (event->type() == QEvent::Show && watched == viewObject_)
        applyChartService();
    // The filter is installed in loadView, before the table is made, so the table is tested as
    // well.
    if (event->type() == QEvent::PaletteChange && watched == viewObject_ && view_ && tableView_)
        paperTable();
    // The base returns false, so the view still handles the event itself.
    return QObject::eventFilter(watched, event);
}

void KelvaraViewController::reloadData() { model_->reload(); }

void KelvaraViewController::onClickStore()
{
    const auto account = Derovoz::sailor();
    if (!account)
        return;
    // The address is worked out again at the click, as the setting may have changed since the link
    // was shown.
    const QUrl url = storePage(hasStatus(account));
    if (!url.isEmpty())
        QDesktopServices::openUrl(url);
}

QUrl KelvaraViewController::storePage(bool has)
{
    QString site = OldSettings::stringItem(QString::fromLatin1(BackendConfig::kSiteSetting));
    // All trailing slashes go, since each path below brings its own; an address of slashes alone
    // ends up empty and gives no page.
    while (site.endsWith(QLatin1Char('/')))
        site.chop(1);
    const QString path = has ? QStringLiteral("/chartstore/") : QStringLiteral("/chart-store-overview/");
    // Strict parsing refuses a malformed address instead of mending it. An address written without
    // a scheme has no host for QUrl, so it gives no page either.
    const QUrl url(site + path, QUrl::StrictMode);
    // A page of the chart service's web site, over http(s) only.
    if (site.isEmpty() || !url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return {};
    return url;
}

void KelvaraViewController::onDownloadNow()
{
    text::printLine(QStringLiteral("Downloading..."));
    // Passes true whatever the account's switch says, where onSyncNow passes the switch's state.
    NOAAChartsView::runSync(true, nullptr);
}

void KelvaraViewController::onSyncNow()
{
    const auto account = Derovoz::sailor();
    if (!account)
        return;
    text::printLine(QStringLiteral("Syncing ..."));
    NOAAChartsView::runSync(account->autoOn(), nullptr);
}

void KelvaraViewController::toggleNOAACharts()
{
    const auto account = Derovoz::sailor();
    const double W = view_->width();
    const double H = view_->height();
    const double d = headerInset();
    if (hasStatus(account)) {
        Link* link = subscriptionFooter_->noaaCharts();
        // The link's text is the only record of which view is showing, so it must be set from the
        // same localized keys that are compared here.
        if (link->label()->text() == localized("NOAA Charts")) {
            setLinkText(link, localized("All Charts"));
            remove(subscriptionHeader_);
            remove(tableView_);
            add(noaaChartsView_);
            placeLeftTop(noaaChartsView_, 0, d, W, H - d - 42);
        } else {
            // The rows are read again before the table returns to sight.
            reloadData();
            setLinkText(link, localized("NOAA Charts"));
            remove(noaaChartsView_);
            add(subscriptionHeader_);
            keepTitlesInSight();
            add(tableView_);
            viewDidLayout();
        }
        return;
    }
    Link* link = marketingView_->noaaCharts();
    if (link->label()->text() == localized("NOAA Charts")) {
        setLinkText(link, localized("Back"));
        // The marketing view stays shown beneath, because its own link, now reading "Back", leads
        // back.
        add(noaaChartsView_);
        placeLeftTop(noaaChartsView_, 0, d, W, H - d - 42);
        remove(marketingView_->showToggle());
        if (account)
            remove(marketingView_->pitchPanel());
    } else {
        setLinkText(link, localized("NOAA Charts"));
        remove(noaaChartsView_);
        add(marketingView_->showToggle());
        if (account)
            add(marketingView_->pitchPanel());
        viewDidLayout();
    }
}

void KelvaraViewController::showOnLaunchChanged()
{
    const auto account = Derovoz::sailor();
    if (!account)
        return;
    // Read now and copied into the transaction, so the write keeps the state of this click even if
    // the switch moves before it runs.
    const bool on = marketingView_->showToggle()->isOn();
    // Not waited for: the switch shows its state at once, and a sync's transaction may be
    // running.
    Derovoz::transactLater([account, on] {
        account->setAccountStatusToken(Sailor::accountStatusName(on ? Sailor::AccountStatus::ask : Sailor::AccountStatus::dontAsk));
    });
}

void KelvaraViewController::autoDownloadChanged()
{
    const bool on = subscriptionFooter_->autoDownloadToggle()->isOn();
    if (on) {
        remove(subscriptionFooter_->downloadNow());
    } else {
        add(subscriptionFooter_->downloadNow());
        // The button was hidden until now, so the footer places its parts again with it.
        subscriptionFooter_->layout();
    }
    // Without an account the button has followed the switch, but nothing is stored.
    const auto account = Derovoz::sailor();
    if (!account)
        return;
    Derovoz::switchAutoOnLater(on);
}

void KelvaraViewController::refreshForAccountStatus()
{
    const auto account = Derovoz::sailor();
    if (!account)
        return;
    if (!hasStatus(account)) {
        storeLink_->setText(localized("EXPLORE CHARTSTORE"));
        add(marketingView_);
        add(linkAccountLink_);
        remove(infoPanel_);
    } else {
        storeLink_->setText(localized("VISIT CHARTSTORE"));
        remove(marketingView_);
        remove(linkAccountLink_);
        // The panel still holds the e-mail known when it was made, so it is filled before it is
        // shown.
        infoPanel_->update();
        add(infoPanel_);
        // `add` has just raised the panel above the column titles, so this must follow it.
        keepTitlesInSight();
        reloadData();
    }
    applyChartService();
    // Comes last, when the widgets shown and the link's text are settled.
    viewDidLayout();
}

void KelvaraViewController::onLinkAccount()
{
    // Made at the first click and kept, so `linked` is connected once and one linking starts one
    // sync. By then `window()` is the window the view really sits in.
    if (!linkPrompt_) {
        linkPrompt_ = new AccountLinkPrompt(view_->window());
        connect(linkPrompt_, &AccountLinkPrompt::linked, this, [this] {
            refreshForAccountStatus();
            NOAAChartsView::runSync(Derovoz::autoOn(), nullptr);
        });
    }
    // Told at every opening, since a kept prompt may hold an older answer.
    linkPrompt_->setChartServiceConfigured(Derovoz::chartServiceConfigured());
    linkPrompt_->show();
    // An already open prompt would otherwise stay behind other windows.
    linkPrompt_->raise();
    linkPrompt_->activateWindow();
}

} // namespace marlix
