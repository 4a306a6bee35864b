#pragma once
// The free NOAA chart districts of the account window: a map of the nine U.S. Coast Guard
// districts, one AreaView each, coloured when the account holds the district and grey when not.
// A click switches the district under the pointer:
//   on  — a free subscription of the district joins the account (one transaction); once it is
//         stored, on the main thread, the district's old folder ("<DOD>/US/PAK<nn>CGD") is
//         removed and the account sync starts with download; when it reports, the installed
//         catalog is loaded into the chart library.
//   off — the subscription leaves the account (one transaction); after it, on the main thread,
//         the catalog installed for it (when there is one) leaves the chart library and its
//         archive and folder are deleted, only inside the chart download folder.
//
// The chart library and the chart index belong to folders the account cannot name: the
// composition root hands their operations in through `setLibrary`.
//
// Along the foot of the view, across its width, the latest download of the account's
// districts: its progress, or why it failed (districts failing for one reason share a line)
// with "Try Again", which makes one download pass over the stored districts and so needs no
// chart-service account. The band spans the width below the help, or, when its text needs
// more height than that leaves, the width beside the help column; it takes the height its
// text needs (wrapped, never cut) and the map of the districts shrinks above it; the texts of
// the left column keep their places. Only a text taller than the whole view scrolls.
//
// Main thread (the transaction's closure runs on the basket's queue while it waits).

#include "account/LayerView.h"
#include "library/downloads/WrappingLabel.h"

class QScrollArea;

#include <functional>
#include <memory>
#include <vector>

namespace marlix {

class AreaView;
class Label;
class Link;
class OldCatalog;
class Sailor;
class Subscription;

class NOAAChartsView : public LayerView {
    Q_OBJECT
public:
    // The district numbers, bottom to top.
    static const std::vector<QString>& areaNumbers();

    struct Library {
        // The chart-library catalog of a package path (Librarian::catalog).
        std::function<std::shared_ptr<OldCatalog>(const QString& path)> catalog;
        // The chart manager loads it.
        std::function<void(const std::shared_ptr<OldCatalog>&)> loadCatalog;
        // The chart manager takes it off its list, then unloads its charts.
        std::function<void(const std::shared_ptr<OldCatalog>&)> removeCatalog;
    };
    static void setLibrary(Library library);
    // The account sync a switch-on starts (Derovoz::syncWithDownload by default).
    using Sync = std::function<void(bool download, std::function<void()> complete)>;
    static void setSync(Sync sync);
    // Runs the account sync through that seam (the account window's actions use it too).
    static void runSync(bool download, std::function<void()> complete);

    explicit NOAAChartsView(QWidget* parent = nullptr);

    RuleView* topLineView() const { return topLineView_; }
    Label* titleLabel() const { return titleLabel_; }
    Label* helpLabel() const { return helpLabel_; }
    double aspect() const { return aspect_; }
    const std::vector<AreaView*>& areaViews() const { return areaViews_; }
    WrappingLabel* downloadLabel() const { return downloadLabel_; }
    // The band's scroll area around the download text.
    QScrollArea* downloadArea() const { return downloadArea_; }
    Link* tryAgainLink() const { return tryAgainLink_; }
    // Shows the latest download of the account's districts (hidden when there is none).
    void refreshDownloadStatus();
    // "Try Again": one download pass.
    void onTryAgain();

    void layout() override;

    // The district's click: flips it, shows its new image, switches it in one transaction.
    void areaClicked(AreaView* area, const std::shared_ptr<Sailor>& account);
    // Inside the transaction: the store change of a click, and the work that follows it on the
    // main thread once the transaction is stored.
    std::vector<std::function<void()>> switchArea(AreaView* area, const std::shared_ptr<Sailor>& account);
    static void removeOldNOAAFolder(const QString& areaNo);
    static void loadInstalledArea(const std::shared_ptr<Subscription>& subscription);
    static void removeInstalledArea(const std::shared_ptr<OldCatalog>& catalog,
                                    const std::shared_ptr<Subscription>& subscription);

    // The topmost district opaque under `point` (this view's coordinates), or none.
    AreaView* areaAt(const QPointF& point) const;

protected:
    // Low Light: the download line's ink follows the palette.
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void inkDownloadLabel();

    RuleView* topLineView_;
    Label* titleLabel_;
    Label* helpLabel_;
    WrappingLabel* downloadLabel_;
    QScrollArea* downloadArea_;
    Link* tryAgainLink_;
    double aspect_ = 1.0;
    std::vector<AreaView*> areaViews_;
    AreaView* pressed_ = nullptr;
};

} // namespace marlix
