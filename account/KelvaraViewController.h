#pragma once
// The content of the chart-account window: the account's subscriptions as a table between a
// header and a footer, the account panel and the chart store link over the chart picture
// "Kelvara3"; while the account status is not "has", the marketing view in place of the table.
// The NOAA areas view replaces the table (footer link "NOAA Charts" ↔ "All Charts") or covers
// the marketing view (its link "NOAA Charts" ↔ "Back"); the link's own text holds the mode.
//
// Frames are laid out with the origin at the view's bottom left (y up) and set once in Qt's
// geometry. W, H the view's size; r the picture's height / width; d = 1.2·W·r − 0.95·W, the
// distance from the top to the header (0 without the picture):
//   picture x −0.1·W, 1.2·W wide, 1.2·W·r high, its top 0.91·W above the view's top
//   store link 470 × 48 at x W − 478, 8 below the top; account panel 470 × 80 6 below it
//   header 0, d below the top, W × 42; table below it down to the footer (H − d − 84)
//   footer 0, 0, W × 42; marketing view d below the top down to the bottom (H − d)
//   NOAA areas d below the top down to the footer (H − d − 42)
// "Link Account" (marketing mode, with an account document): 190 × 30 below the invitation
// panel at x W − 265, y 8, where it covers nothing; it opens AccountLinkPrompt.
//
// Without a configured chart service (Derovoz::chartServiceConfigured, asked again each time
// the window shows) nothing can be bought or linked: no store link, the invitation panel says
// that no chart service is configured and points at the free NOAA charts ("PITCH-no-service"
// in place of "PITCH"), and "Link Account" says so in its tool tip and, before anything can be
// typed, in its prompt.
//
// Removing a view from the content hides it; adding shows it on top. Main thread only.

#include "account/AccountLinkPrompt.h"
#include "account/LayerView.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QUrl>

#include <memory>

class QListView;
class QWidget;

namespace marlix {


class ImageView;
class InfoPanel;

class Link;
class MarketingView;
class NOAAChartsView;
class Sailor;
class SubscriptionDelegate;
class SubscriptionFooter;
class SubscriptionHeader;
class SubscriptionListModel;
class TitleLink;

class KelvaraViewController : public QObject {
    Q_OBJECT
public:
    explicit KelvaraViewController(QObject* parent = nullptr);
    ~KelvaraViewController() override;

    // The content view, made by loadView and built by viewDidLoad on first use.
    QWidget* view();

    ImageView* backImageView() const { return backImageView_; }
    TitleLink* storeLink() const { return storeLink_; }
    InfoPanel* infoPanel() const { return infoPanel_; }
    SubscriptionHeader* subscriptionHeader() const { return subscriptionHeader_; }
    SubscriptionFooter* subscriptionFooter() const { return subscriptionFooter_; }
    // The table is its own scroll view.
    QListView* tableView() const { return tableView_; }
    QListView* scrollView() const { return tableView_; }
    SubscriptionListModel* model() const { return model_; }
    MarketingView* marketingView() const { return marketingView_; }
    NOAAChartsView* noaaChartsView() const { return noaaChartsView_; }
    Link* linkAccountLink() const { return linkAccountLink_; }
    AccountLinkPrompt* linkPrompt() const { return linkPrompt_; }

    // The table's rows: a new snapshot of the subscriptions.
    void reloadData();

    void viewDidLayout();
    // d: from the view's top to the header's top edge.
    double headerInset() const;
    // The size of the background picture's view in a view `width` wide, for a picture of
    // `image` (empty without one): what the window's first paint scales it to.
    static QSize backImageViewSize(QSize image, double width);
    // The part of that view the window shows (the view's coordinates): the strip below the
    // window's top edge, the rest of the picture lying above the window.
    static QRect backImageShownPart(QSize image, double width);

    void onClickStore();
    // The chart store's page for an account with (`has`) or without a registered chart-service
    // account; empty while "chartServiceSiteURL" names no http(s) site.
    static QUrl storePage(bool has);
    void onDownloadNow();
    void onSyncNow();
    void onNOAACharts() { toggleNOAACharts(); }
    virtual void showOnLaunchChanged();
    virtual void toggleNOAACharts();
    virtual void refreshForAccountStatus();
    void autoDownloadChanged();
    void onLinkAccount();
    // Shows what the window offers with or without a chart service (see above).
    void applyChartService();

    // Whether `widget` is in the content now.
    static bool isShown(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadView();
    void viewDidLoad();
    static bool hasStatus(const std::shared_ptr<Sailor>& account);
    void add(QWidget* widget);
    static void remove(QWidget* widget);
    void keepTitlesInSight();
    // The list's paper (the ground below its rows), in the view's palette (Low Light turns it).
    void paperTable();

    QPointer<LayerView> view_;
    QObject* viewObject_ = nullptr;  // compared only, never used: events come during destruction
    ImageView* backImageView_ = nullptr;
    TitleLink* storeLink_ = nullptr;
    InfoPanel* infoPanel_ = nullptr;
    SubscriptionHeader* subscriptionHeader_ = nullptr;
    SubscriptionFooter* subscriptionFooter_ = nullptr;
    QListView* tableView_ = nullptr;
    SubscriptionListModel* model_ = nullptr;
    SubscriptionDelegate* delegate_ = nullptr;
    MarketingView* marketingView_ = nullptr;
    NOAAChartsView* noaaChartsView_ = nullptr;
    Link* linkAccountLink_ = nullptr;
    QPointer<AccountLinkPrompt> linkPrompt_;
    bool laidOut_ = false;
};

} // namespace marlix
