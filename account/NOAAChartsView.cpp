#include "account/NOAAChartsView.h"

#include "account/AccountPalette.h"
#include "account/AreaView.h"
#include "account/ChartDelivery.h"
#include "account/DeliveryReports.h"
#include "account/Derovoz.h"
#include "account/ImageView.h"
#include "account/NOAAChart.h"
#include "account/Sailor.h"
#include "account/Subscription.h"
#include "library/downloads/WrappingLabel.h"
#include "platform/DimImages.h"
#include "platform/Fonts.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "store/ui/Label.h"
#include "store/ui/Link.h"
#include "store/ui/Placement.h"
#include "store/ui/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace marlix {

namespace {

struct Hooks {
    std::mutex mutex;
    NOAAChartsView::Library library;
    NOAAChartsView::Sync sync;
};

Hooks& hooks()
{
    static auto* h = new Hooks;
    return *h;
}

NOAAChartsView::Library library()
{
    std::lock_guard lock(hooks().mutex);
    return hooks().library;
}

NOAAChartsView::Sync sync()
{
    std::lock_guard lock(hooks().mutex);
    if (hooks().sync)
        return hooks().sync;
    return [](bool download, std::function<void()> complete) { Derovoz::syncWithDownload(download, std::move(complete)); };
}

// Removes a file or a folder with what it holds; false with the reason otherwise.
bool removeItem(const QString& path, QString* error)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        *error = QStringLiteral("“%1” couldn’t be removed because it doesn’t exist.").arg(info.fileName());
        return false;
    }
    const bool removed = info.isDir() && !info.isSymLink() ? QDir(path).removeRecursively() : QFile::remove(path);
    if (!removed)
        *error = QStringLiteral("“%1” couldn’t be removed.").arg(info.fileName());
    return removed;
}

// Whether the item at `path` lies inside the chart download folder (not the folder itself):
// the folder that holds it, resolved through its links, is the download folder or below it.
// The device path comes from the store and a name the backend controls; a deletion must never
// leave that folder. A link inside it is removed as a link, never followed.
bool insideDownloadFolder(const QString& path, QString* error)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString folder = QFileInfo(Paths::dodFolderPath()).canonicalFilePath();
    const QString holder = QFileInfo(info.absolutePath()).canonicalFilePath();
    const bool inside = !folder.isEmpty() && !holder.isEmpty() && !name.isEmpty() && name != QLatin1String(".") &&
                        name != QLatin1String("..") &&
                        (holder == folder || holder.startsWith(folder + QLatin1Char('/')));
    if (!inside)
        *error = QStringLiteral("[%1] is not inside the chart download folder").arg(path);
    return inside;
}

// The path less the extension of its last component ("…/01CGD_ENCs.zip" → "…/01CGD_ENCs").
QString withoutExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > slash + 1 ? path.left(dot) : path;
}

} // namespace

const std::vector<QString>& NOAAChartsView::areaNumbers()
{
    static const std::vector<QString> numbers = {
        QStringLiteral("01"), QStringLiteral("05"), QStringLiteral("07"), QStringLiteral("08"), QStringLiteral("09"),
        QStringLiteral("11"), QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("17")};
    return numbers;
}

void NOAAChartsView::setLibrary(Library library)
{
    std::lock_guard lock(hooks().mutex);
    hooks().library = std::move(library);
}

void NOAAChartsView::setSync(Sync sync)
{
    std::lock_guard lock(hooks().mutex);
    hooks().sync = std::move(sync);
}

void NOAAChartsView::inkDownloadLabel()
{
    QPalette ink = downloadLabel_->palette();
    ink.setColor(QPalette::WindowText, inPalette(AccountPalette::color(AccountColor::greyText), palette()));
    downloadLabel_->setPalette(ink);
}

void NOAAChartsView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        inkDownloadLabel();
    LayerView::changeEvent(event);
}

void NOAAChartsView::runSync(bool download, std::function<void()> complete)
{
    sync()(download, std::move(complete));
}

NOAAChartsView::NOAAChartsView(QWidget* parent)
    : LayerView(parent), topLineView_(new RuleView(AccountPalette::color(AccountColor::darkRule), this)),
      titleLabel_(Label::withText(QString(), this)), helpLabel_(Label::withText(QString(), this)),
      downloadLabel_(new WrappingLabel), downloadArea_(new QScrollArea(this)), tryAgainLink_(new Link(this))
{
    downloadLabel_->setObjectName(QStringLiteral("districtDownloadLabel"));
    inkDownloadLabel();
    downloadLabel_->setFont(Fonts::named(QStringLiteral("American Typewriter"), 14));
    downloadLabel_->hide();
    // Scrolls only when the band would otherwise reach into the help.
    downloadArea_->setObjectName(QStringLiteral("districtDownloadArea"));
    downloadArea_->setFrameShape(QFrame::NoFrame);
    downloadArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    downloadArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    downloadArea_->setWidgetResizable(true);
    downloadArea_->setWidget(downloadLabel_);
    // On the view's own white: the scroll area paints no ground of its own (setWidget turned the
    // label's on).
    downloadArea_->setAutoFillBackground(false);
    downloadArea_->viewport()->setAutoFillBackground(false);
    downloadLabel_->setAutoFillBackground(false);
    downloadArea_->hide();
    tryAgainLink_->setObjectName(QStringLiteral("districtTryAgainLink"));
    tryAgainLink_->label()->setText(text::localized(QStringLiteral("Try Again")));
    tryAgainLink_->label()->setFont(Fonts::named(QStringLiteral("Kodchasan"), 17));
    tryAgainLink_->onClick = [this] { onTryAgain(); };
    tryAgainLink_->hide();
    connect(DeliveryReports::shared(), &DeliveryReports::changed, this, [this] { refreshDownloadStatus(); });
    for (const QString& number : areaNumbers())
        areaViews_.push_back(new AreaView(number, this));
    setBackground(Qt::white);
    const auto account = Derovoz::sailor();
    if (!account) {
        // Without an account the view stays white and empty.
        for (QWidget* child : {static_cast<QWidget*>(topLineView_), static_cast<QWidget*>(titleLabel_),
                               static_cast<QWidget*>(helpLabel_)})
            child->hide();
        for (AreaView* area : areaViews_)
            area->hide();
        return;
    }
    const std::weak_ptr<Sailor> weakAccount = account;
    for (AreaView* area : areaViews_) {
        area->isOn = account->firstSubscription(area->sku()) != nullptr;
        area->refreshImage();
        area->onClick = [this, area, weakAccount] {
            if (const auto held = weakAccount.lock())
                areaClicked(area, held);
        };
    }
    titleLabel_->setText(text::localized(QStringLiteral("U.S. COAST GUARD AUXILIARY AREAS, DISTRICTS AND REGIONS")));
    titleLabel_->setFont(Fonts::named(QStringLiteral("American Typewriter"), 22));
    titleLabel_->setTextColor(AccountPalette::color(AccountColor::greyText));
    titleLabel_->setWordWrap(true);
    titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    helpLabel_->setText(text::localized(QStringLiteral("NOAAChart-help")));
    helpLabel_->setFont(Fonts::named(QStringLiteral("American Typewriter"), 16));
    helpLabel_->setTextColor(AccountPalette::color(AccountColor::greyText));
    helpLabel_->setWordWrap(true);
    helpLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    aspect_ = areaViews_.front()->aspect();
    refreshDownloadStatus();
}

void NOAAChartsView::refreshDownloadStatus()
{
    const auto account = Derovoz::sailor();
    // One line per distinct state: districts that failed for one reason share it.
    QStringList order;
    std::map<QString, QStringList> districts;
    bool failed = false, running = false;
    if (account) {
        for (const AreaView* area : areaViews_) {
            if (!account->firstSubscription(area->sku()))
                continue;
            const DeliveryReports::State state = DeliveryReports::shared()->state(area->sku());
            const bool isFailed = state.phase == DeliveryReports::State::Phase::failed;
            const bool isRunning = state.phase == DeliveryReports::State::Phase::downloading ||
                                   state.phase == DeliveryReports::State::Phase::installing;
            if (!isFailed && !isRunning)
                continue;
            failed = failed || isFailed;
            running = running || isRunning;
            const QString said = DeliveryReports::describe(state);
            // Running lines first, then the failures.
            if (!districts.count(said))
                order.insert(isRunning ? 0 : order.size(), said);
            districts[said].append(text::localized(QStringLiteral("District %@")).replace(QLatin1String("%@"), area->areaNo()));
        }
    }
    QStringList lines;
    for (const QString& said : order)
        lines.append(districts[said].join(QStringLiteral(", ")) + QStringLiteral(" — ") + said);
    downloadLabel_->setText(lines.join(QLatin1Char('\n')));
    downloadLabel_->setVisible(!lines.isEmpty());
    downloadArea_->setVisible(!lines.isEmpty());
    // While a download runs its pass ends with a report of its own; a retry waits for it.
    tryAgainLink_->setVisible(failed && !running);
    layout();
}

void NOAAChartsView::onTryAgain()
{
    tryAgainLink_->hide();
    ChartDelivery::downloadCharts({});
}

void NOAAChartsView::layout()
{
    const double W = width();
    const double H = height();
    placeLeftTop(topLineView_, 0, 0, W, 2);
    placeLeftTop(titleLabel_, 5, 5, 200, 200);
    // The help as high as its text, so the band below may come up to it.
    const double helpHeight = helpLabel_->text().isEmpty() ? 0 : std::min(200, helpLabel_->heightForWidth(270));
    placeLeftTop(helpLabel_, 15, 210, 270, helpHeight);

    // The band of the download status at the foot: across the width below the help, or, when
    // its text needs more height than there is below the help, beside the help column.
    double band = 0;
    if (!downloadArea_->isHidden()) {
        constexpr double kMargin = 6, kLinkWidth = 160, kLinkHeight = 32;
        const bool link = !tryAgainLink_->isHidden();
        const double linkSpace = link ? kLinkWidth + 10 : 0;
        double x = 15;
        double textWidth = W - 2 * 15 - linkSpace;
        double room = std::max(0.0, H - (210 + helpHeight) - 3 * kMargin);
        double textHeight = downloadLabel_->heightForWidth(int(textWidth));
        if (textHeight > room) {
            x = 15 + 270 + 15;
            textWidth = std::max(1.0, W - x - 15 - linkSpace);
            room = std::max(0.0, H - 2 - 3 * kMargin);
            textHeight = downloadLabel_->heightForWidth(int(textWidth));
        }
        if (textHeight > room) {
            // More than the view can hold: it scrolls within the room there is, over nothing.
            const int bar = downloadArea_->verticalScrollBar()->sizeHint().width();
            textHeight = std::min<double>(room, downloadLabel_->heightForWidth(int(textWidth) - bar));
        }
        const double bandText = std::max(textHeight, link ? kLinkHeight : 0.0);
        band = bandText + 2 * kMargin;
        placeFrame(downloadArea_, x, kMargin + bandText - textHeight, textWidth, textHeight);
        placeFrame(tryAgainLink_, W - 15 - kLinkWidth, kMargin, kLinkWidth, kLinkHeight);
    } else {
        placeFrame(tryAgainLink_, W - 175, 6, 160, 32);
    }

    // The districts above the band, shifted right of the centre to leave room for the texts.
    const double h = std::min(460.0, H - band);
    const double w = aspect_ * h;
    for (AreaView* area : areaViews_)
        placeFrame(area, (W - w) / 2 + 100, band + (H - band - h) / 2, w, h);
}

AreaView* NOAAChartsView::areaAt(const QPointF& point) const
{
    for (auto it = areaViews_.rbegin(); it != areaViews_.rend(); ++it) {
        if ((*it)->isVisible() && (*it)->onClick) {
            if (AreaView* hit = (*it)->hitTest(point))
                return hit;
        }
    }
    return nullptr;
}

void NOAAChartsView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return LayerView::mousePressEvent(event);
    pressed_ = areaAt(event->position());
    if (pressed_)
        pressed_->mouseDown();
}

void NOAAChartsView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return LayerView::mouseReleaseEvent(event);
    // No tracking while dragging: the district pressed is the district clicked.
    AreaView* area = std::exchange(pressed_, nullptr);
    if (area)
        area->mouseUp();
}

void NOAAChartsView::areaClicked(AreaView* area, const std::shared_ptr<Sailor>& account)
{
    // A district without its NOAAChart document cannot become a subscription: it stays grey
    // rather than showing a colour the account does not have.
    if (!area->isOn && !area->noaaChart())
        return;
    area->isOn = !area->isOn;
    area->refreshImage();
    std::vector<std::function<void()>> after;
    Derovoz::transactWithClosure([&] { after = switchArea(area, account); });
    // Queued once the transaction has stored the change: the main thread serves queued work
    // while it waits for a transaction, so work queued from inside it could start before the
    // commit.
    for (auto& work : after)
        MainQueue::async(std::move(work));
}

std::vector<std::function<void()>> NOAAChartsView::switchArea(AreaView* area, const std::shared_ptr<Sailor>& account)
{
    if (area->isOn) {
        const auto& chart = area->noaaChart();
        const auto subscription = chart ? chart->switchOn(account) : nullptr;
        if (!subscription)
            return {};
        const QString areaNo = area->areaNo();
        return {[areaNo] { removeOldNOAAFolder(areaNo); },
                [subscription] { sync()(true, [subscription] { loadInstalledArea(subscription); }); }};
    }
    const auto subscription = account->firstSubscription(area->sku());
    if (!subscription)
        return {};
    // The chart library is the main thread's: its catalog is looked up there, after the
    // transaction, from the path as it was when the district was switched off.
    const QString devicePath = subscription->devicePath();
    account->removeSubscription(subscription);
    return {[subscription, devicePath] {
        const auto find = library().catalog;
        if (const auto catalog = find ? find(devicePath) : nullptr)
            removeInstalledArea(catalog, subscription);
    }};
}

void NOAAChartsView::removeOldNOAAFolder(const QString& areaNo)
{
    QString ignored;
    removeItem(Paths::dodFolderPath() + QStringLiteral("/US/PAK") + areaNo + QStringLiteral("CGD"), &ignored);
}

void NOAAChartsView::loadInstalledArea(const std::shared_ptr<Subscription>& subscription)
{
    const QString devicePath = subscription->devicePath();
    MainQueue::async([devicePath] {
        const Library hooked = library();
        if (!hooked.catalog || !hooked.loadCatalog)
            return;
        if (const auto catalog = hooked.catalog(devicePath))
            hooked.loadCatalog(catalog);
    });
}

void NOAAChartsView::removeInstalledArea(const std::shared_ptr<OldCatalog>& catalog,
                                         const std::shared_ptr<Subscription>& subscription)
{
    if (const auto remove = library().removeCatalog)
        remove(catalog);
    const QString devicePath = subscription->devicePath();
    text::printLine(QStringLiteral("deleting [") + devicePath + QLatin1Char(']'));
    const QString folder = withoutExtension(devicePath);
    QString error;
    bool removed = insideDownloadFolder(devicePath, &error) && removeItem(devicePath, &error);
    if (removed && folder != devicePath)
        removed = insideDownloadFolder(folder, &error) && removeItem(folder, &error);
    if (!removed)
        text::printLine(QStringLiteral("Error Removing Free Chart: ") + error);
}

} // namespace marlix
