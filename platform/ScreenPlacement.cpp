#include "platform/ScreenPlacement.h"

#include "platform/Log.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <optional>

namespace marlix {

QRect clampedFrame(QRect frame, const QRect& area)
{
    if (area.isEmpty())
        return frame;
    if (frame.right() > area.right())
        frame.moveRight(area.right());
    if (frame.bottom() > area.bottom())
        frame.moveBottom(area.bottom());
    if (frame.left() < area.left())
        frame.moveLeft(area.left());
    if (frame.top() < area.top())
        frame.moveTop(area.top());
    return frame;
}

QScreen* screenAt(QPoint point)
{
    if (QScreen* screen = QGuiApplication::screenAt(point))
        return screen;
    return QGuiApplication::primaryScreen();
}

namespace {

// The frame of a window that has not been shown yet is its geometry: the decoration is not
// known until the window manager has framed it once.
QRect frameOf(const QWidget* window) { return window->frameGeometry(); }

const char* const kPlaced = "marlixPlaced";
const char* const kAwaitsCompanionPlace = "marlixAwaitsCompanionPlace";

} // namespace

bool awaitsCompanionPlace(const QWidget* window)
{
    return window && window->property(kAwaitsCompanionPlace).toBool() && !window->property(kPlaced).toBool();
}

namespace {

// The frames of the windows a placed window should keep clear of: those shown, other than it and
// its anchor, that a user sees as windows (menus, tool tips and frameless marks pass). A companion
// still to be placed does not count: where it lies now is not where it will be.
QList<QWidget*> shownWindowsBeside(const QWidget* window, const QWidget* anchor)
{
    QList<QWidget*> shown;
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || other == anchor || !other->isVisible() || other->isMinimized()
            || awaitsCompanionPlace(other))
            continue;
        const Qt::WindowType type = other->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop
            || other->windowFlags().testFlag(Qt::FramelessWindowHint))
            continue;
        shown.append(other);
    }
    return shown;
}

QList<QRect> shownFramesBeside(const QWidget* window, const QWidget* anchor)
{
    QList<QRect> frames;
    for (const QWidget* other : shownWindowsBeside(window, anchor))
        frames.append(other->frameGeometry());
    return frames;
}

} // namespace

void moveWhollyOnScreen(QWidget* window, QPoint topLeft)
{
    if (!window)
        return;
    QRect frame = frameOf(window);
    frame.moveTopLeft(topLeft);
    const QScreen* screen = QGuiApplication::screenAt(topLeft);
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen)
        frame = clampedFrame(frame, screen->availableGeometry());
    window->move(frame.topLeft());
}

void keepWhollyOnScreen(QWidget* window)
{
    if (!window)
        return;
    const QRect frame = frameOf(window);
    const QScreen* screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect placed = clampedFrame(frame, screen->availableGeometry());
    if (placed.topLeft() != frame.topLeft())
        window->move(placed.topLeft());
}

double uncoveredShare(const QRect& anchor, const QList<QRect>& over)
{
    if (anchor.isEmpty())
        return 1.0;
    QRegion left(anchor);
    for (const QRect& r : over)
        left -= r;
    qint64 pixels = 0;
    for (const QRect& r : left)
        pixels += qint64(r.width()) * r.height();
    return double(pixels) / (double(anchor.width()) * anchor.height());
}

namespace {

// Of the frames of `size` beside `anchor` and over it (at the corners of the anchor and of the
// screen, just under the band or at the foot) wholly inside `area`, clear of `band` and taken by
// `fits`: the one that covers the fewest pixels of the anchor and the others, first of those
// clear of `spare` too. Right of the anchor first, then left: the first of the fewest wins.
std::optional<QRect> leastCovering(const QRect& anchor, const QRect& band, const QList<QRect>& spare, QSize size,
                                   const QRect& area, const QList<QRect>& others,
                                   const std::function<bool(const QRect&)>& fits)
{
    const int w = size.width(), h = size.height();
    const int xs[] = {anchor.right() + 1, anchor.left() - w, area.right() + 1 - w, anchor.right() + 1 - w,
                      area.left(), anchor.left()};
    const int ys[] = {anchor.top(), band.bottom() + 1, area.top(), area.bottom() + 1 - h, anchor.bottom() + 1 - h,
                      anchor.bottom() + 1, anchor.top() - h};
    auto pixels = [](const QRect& a, const QRect& b) {
        const QRect common = a.intersected(b);
        return qint64(common.width()) * common.height();
    };
    auto covered = [&](const QRect& frame) {
        qint64 sum = pixels(frame, anchor);
        for (const QRect& other : others)
            sum += pixels(frame, other);
        return sum;
    };
    std::optional<QRect> best[2];
    qint64 least[2] = {0, 0};
    for (int x : xs) {
        for (int y : ys) {
            const QRect frame = clampedFrame(QRect(x, y, w, h), area);
            if (!area.isEmpty() && !area.contains(frame))
                continue;  // larger than the screen: nowhere is clear
            if (band.isValid() && frame.intersects(band))
                continue;
            if (!fits(frame))
                continue;
            const bool clearOfSpare =
                std::none_of(spare.cbegin(), spare.cend(), [&frame](const QRect& r) { return frame.intersects(r); });
            const qint64 cost = covered(frame);
            for (int tier = clearOfSpare ? 0 : 1; tier < 2; ++tier) {
                if (!best[tier] || cost < least[tier]) {
                    best[tier] = frame;
                    least[tier] = cost;
                }
            }
        }
    }
    return best[0] ? best[0] : best[1];
}

} // namespace

CompanionPlace companionFrame(const QRect& anchor, const QRect& band, const QList<QRect>& spare, QSize size,
                              const QRect& area, const QList<QRect>& others, const QList<QRect>& inFront)
{
    const auto best = leastCovering(anchor, band, spare, size, area, others, [&](const QRect& frame) {
        // A companion in front that met another would hide part of it, or be half hidden by it.
        return std::none_of(inFront.cbegin(), inFront.cend(), [&frame](const QRect& r) { return frame.intersects(r); })
               && uncoveredShare(anchor, QList<QRect>(inFront) << frame) >= kAnchorInSight;
    });
    if (best)
        return {*best, false};
    // Nowhere in front leaves the chart window's menus and toolbar in sight.
    return {clampedFrame(QRect(anchor.right() + 1 - size.width(), band.bottom() + 1, size.width(), size.height()), area),
            true};
}

QRect panelFrame(const QRect& anchor, const QRect& band, const QList<QRect>& spare, QSize size, const QRect& area,
                 const QList<QRect>& others)
{
    if (const auto best = leastCovering(anchor, band, spare, size, area, others, [](const QRect&) { return true; }))
        return *best;
    // Taller than the screen below the band: its top just under the band, moved onto the screen.
    return clampedFrame(QRect(anchor.right() + 1 - size.width(), band.bottom() + 1, size.width(), size.height()), area);
}

QRect besideFrame(const QRect& anchor, QSize size, const QRect& area, Side preferred, const QList<QRect>& others)
{
    const int w = size.width(), h = size.height();
    // Along a side the frame is aligned with either end of the anchor first, then slid to an edge
    // of the screen or of another window, so that a place clear of the others is found where one
    // exists; it keeps a third of the shorter of the two in line with the anchor.
    auto at = [&](Side side) -> QList<QRect> {
        const bool across = side == Side::below || side == Side::above;
        const int length = across ? w : h;
        const int low = across ? anchor.left() : anchor.top(), high = across ? anchor.right() : anchor.bottom();
        const int overlap = std::max(1, std::min(length, high - low + 1) / 3);
        QList<int> starts = {low, high + 1 - length};
        if (!area.isEmpty())
            starts << (across ? area.left() : area.top()) << (across ? area.right() + 1 - w : area.bottom() + 1 - h);
        for (const QRect& other : others)
            starts << (across ? other.right() + 1 : other.bottom() + 1) << (across ? other.left() - w : other.top() - h);
        QList<QRect> frames;
        for (int start : starts) {
            if (start > high + 1 - overlap || start + length - 1 < low + overlap - 1)
                continue;
            switch (side) {
            case Side::below: frames << QRect(start, anchor.bottom() + 1, w, h); break;
            case Side::above: frames << QRect(start, anchor.top() - h, w, h); break;
            case Side::right: frames << QRect(anchor.right() + 1, start, w, h); break;
            case Side::left: frames << QRect(anchor.left() - w, start, w, h); break;
            }
        }
        return frames;
    };
    QList<QRect> candidates = at(preferred);
    for (Side side : {Side::below, Side::right, Side::left, Side::above})
        if (side != preferred)
            candidates += at(side);
    std::optional<QRect> best;
    qint64 least = 0;
    for (const QRect& frame : candidates) {
        if (!area.isEmpty() && !area.contains(frame))
            continue;
        if (frame.intersects(anchor))
            continue;
        qint64 cost = 0;
        for (const QRect& other : others) {
            const QRect common = frame.intersected(other);
            cost += qint64(common.width()) * common.height();
        }
        if (!best || cost < least) {
            best = frame;
            least = cost;
        }
    }
    return best ? *best : clampedFrame(candidates.front(), area);
}

namespace {

// The decoration `window` has, or, before a window manager framed it, the one it will get: that
// of another window of the program already framed (they get the same title bar). Nothing
// without a window manager.
QMargins decorationOf(const QWidget* window)
{
    const QMargins own = frameMarginsOf(window, nullptr);
    if (!own.isNull())
        return own;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window || !other->isVisible() || other->windowType() == Qt::Popup
            || other->windowType() == Qt::ToolTip || other->windowFlags().testFlag(Qt::FramelessWindowHint))
            continue;
        if (const QMargins margins = frameMarginsOf(other, nullptr); !margins.isNull())
            return margins;
    }
    return {};
}

} // namespace

void placeBeside(QWidget* window, const QWidget* anchor, Side preferred)
{
    if (!window || !anchor)
        return;
    // Where the anchor's frame is, or will be once framed (the anchor may have been shown a moment
    // ago, and a drawer placed by its inside alone met the title bar it got).
    const QRect anchorFrame = anchor->geometry().marginsAdded(decorationOf(anchor));
    const QScreen* screen = QGuiApplication::screenAt(anchorFrame.center());
    if (!screen)
        screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    QList<QRect> others;
    for (QWidget* other : shownWindowsBeside(window, anchor)) {
        // A window the anchor lies over (the chart window under the GPS panel) is the ground
        // panels stand on, not one they keep clear of, but for the parts of it that stay in
        // sight (its title bar, menus and toolbar).
        const QRect frame = other->frameGeometry();
        if (!frame.intersects(anchorFrame))
            others.append(frame);
        else if (const QRect band = inSightPartsOf(other).band; band.isValid())
            others.append(band);
    }
    const QMargins decoration = decorationOf(window);
    const QSize size = window->geometry().size().grownBy(decoration);
    const QRect frame = besideFrame(anchorFrame, size, screen ? screen->availableGeometry() : QRect(), preferred, others);
    markPlaced(window);
    // A window not framed yet is moved by its inside: a window manager frames it around that.
    const bool framed = !frameMarginsOf(window, nullptr).isNull();
    window->move(frame.topLeft() + (framed ? QPoint() : QPoint(decoration.left(), decoration.top())));
    auto text = [](const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
    qCDebug(lcPlatform).noquote() << "placed" << window->windowTitle() << "at" << text(frame) << "beside"
                                  << anchor->windowTitle() << text(anchorFrame);
}

namespace {

// Held as a child of the window it places, so it goes with it.
class BesideKeeper : public QObject {
public:
    BesideKeeper(QWidget* window, QWidget* anchor, Side side) : QObject(window), window_(window), anchor_(anchor), side_(side)
    {
        window->installEventFilter(this);
        anchor->installEventFilter(this);
    }

    QWidget* anchor() const { return anchor_; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        const bool fromAnchor = watched == anchor_
                                && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show);
        const bool shown = watched == window_ && type == QEvent::Show;
        if ((fromAnchor || shown) && bothShow()) {
            place();
            // Once more when what just showed is framed: the frame a window manager gives it is
            // the one to hang beside, or to hang by.
            // (Asked after this event: a filter installed on the window while its filters run
            // is run again by the same event, and would ask again.)
            if (type == QEvent::Show) {
                QPointer<QWidget> framed(static_cast<QWidget*>(watched));
                QMetaObject::invokeMethod(
                    this,
                    [this, framed] {
                        if (framed)
                            whenFramed(framed, this, [this] {
                                if (bothShow())
                                    place();
                            });
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    bool bothShow() const { return window_ && anchor_ && window_->isVisible() && anchor_->isVisible(); }
    void place() { placeBeside(window_, anchor_, side_); }

    QPointer<QWidget> window_;
    QPointer<QWidget> anchor_;
    const Side side_;
};

} // namespace

void keepBeside(QWidget* window, QWidget* anchor, Side preferred)
{
    if (!window || !anchor)
        return;
    for (QObject* child : window->children())
        if (auto* keeper = dynamic_cast<BesideKeeper*>(child))
            delete keeper;
    markPlaced(window);
    new BesideKeeper(window, anchor, preferred);
}

QWidget* besideAnchorOf(const QWidget* window)
{
    if (!window)
        return nullptr;
    for (QObject* child : window->children())
        if (auto* keeper = dynamic_cast<BesideKeeper*>(child))
            return keeper->anchor();
    return nullptr;
}

int titleBarWidth(const QWidget* window)
{
    if (!window)
        return 0;
    // openbox's bar: the icon, the title, then iconify, maximise and close, each about a title
    // bar's height square, with a few points between them.
    constexpr int kIconAndButtons = 4 * 22 + 24;
    QFont font = QApplication::font();
    font.setBold(true);
    // As shown: Qt replaces the "[*]" mark of a changed document.
    const QString title = window->windowHandle() ? window->windowHandle()->title() : window->windowTitle();
    return QFontMetrics(font).horizontalAdvance(title) + kIconAndButtons;
}

QMargins frameMarginsOf(const QWidget* window, const QWidget* like)
{
    auto margins = [](const QWidget* w) {
        const QRect frame = w->frameGeometry(), inner = w->geometry();
        return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                        frame.bottom() - inner.bottom());
    };
    if (window) {
        const QMargins own = margins(window);
        if (!own.isNull() || !like)
            return own;
    }
    return like ? margins(like) : QMargins();
}

namespace {

// Waits on the window's first expose (a QWindow event; the widget never sees it).
class FramedWatch : public QObject {
public:
    FramedWatch(QWidget* window, QObject* context, std::function<void()> then)
        : QObject(context), window_(window), then_(std::move(then))
    {
        window->installEventFilter(this);
        watchHandle();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Show)
            watchHandle();
        else if (watched == handle_ && event->type() == QEvent::Expose && handle_->isExposed())
            // After the expose is handled: the frame the window manager set is read by then.
            QMetaObject::invokeMethod(this, [this] { fire(); }, Qt::QueuedConnection);
        return false;
    }

    void fire()
    {
        if (fired_)
            return;
        fired_ = true;
        if (window_)
            window_->removeEventFilter(this);
        if (handle_)
            handle_->removeEventFilter(this);
        auto then = std::move(then_);
        deleteLater();
        if (then)
            then();
    }

private:
    void watchHandle()
    {
        if (!window_ || handle_ || !window_->windowHandle())
            return;
        handle_ = window_->windowHandle();
        handle_->installEventFilter(this);
    }

    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    std::function<void()> then_;
    bool fired_ = false;
};

} // namespace

namespace {

const char* const kInSightParts = "marlixInSightParts";

// Held as a child of the window it speaks for, so it goes with it.
class InSightHolder : public QObject {
public:
    explicit InSightHolder(QWidget* window) : QObject(window) { setObjectName(QLatin1String(kInSightParts)); }
    std::function<InSightParts()> parts;
};

InSightHolder* holderOf(const QWidget* window)
{
    for (QObject* child : window->children())
        if (auto* holder = dynamic_cast<InSightHolder*>(child))
            return holder;
    return nullptr;
}

} // namespace

void setInSightParts(QWidget* window, std::function<InSightParts()> parts)
{
    if (!window)
        return;
    InSightHolder* holder = holderOf(window);
    if (!holder)
        holder = new InSightHolder(window);
    holder->parts = std::move(parts);
}

InSightParts inSightPartsOf(QWidget* window)
{
    if (!window)
        return {};
    if (const InSightHolder* holder = holderOf(window); holder && holder->parts)
        return holder->parts();
    const QRect frame = window->frameGeometry();
    int bottom = window->geometry().top();
    if (const auto* bar = window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
        bottom = std::max(bottom, bar->mapToGlobal(QPoint(0, bar->height())).y());
    return {QRect(QPoint(frame.left(), frame.top()), QPoint(frame.right(), bottom - 1)), {}};
}

bool placeCompanion(QWidget* window, QWidget* anchor)
{
    if (!window || !anchor)
        return false;
    const QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const InSightParts parts = inSightPartsOf(anchor);
    const QList<QRect> others = shownFramesBeside(window, anchor);
    // The companions placed in front of it before: with this one, they must leave the anchor in
    // sight. (Other windows may lie behind it: only the cost counts them.)
    static QList<QPointer<QWidget>> placedInFront;
    QList<QRect> inFront;
    placedInFront.removeIf([](const QPointer<QWidget>& w) { return !w; });
    for (const QPointer<QWidget>& companion : placedInFront)
        if (companion != window && companion->isVisible() && !companion->isMinimized())
            inFront.append(companion->frameGeometry());
    const QSize size = window->geometry().size().grownBy(frameMarginsOf(window, anchor));
    const CompanionPlace place = companionFrame(anchor->frameGeometry(), parts.band, parts.spare, size,
                                                screen->availableGeometry(), others, inFront);
    if (!place.behind && !placedInFront.contains(window))
        placedInFront.append(window);
    markPlaced(window);
    window->move(place.frame.topLeft());
    auto text = [](const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
    qCDebug(lcPlatform).noquote() << "placed" << window->windowTitle() << "at" << text(place.frame)
                                  << (place.behind ? "behind" : "in front") << "beside" << text(anchor->frameGeometry())
                                  << "in sight" << text(parts.band);
    return place.behind;
}

void markPlaced(QWidget* window)
{
    if (window)
        window->setProperty(kPlaced, true);
}

bool hasPlace(const QWidget* window)
{
    return window && (window->property(kPlaced).toBool() || window->testAttribute(Qt::WA_Moved));
}

void awaitCompanionPlace(QWidget* window)
{
    if (window)
        window->setProperty(kAwaitsCompanionPlace, true);
}

bool placeFirst(QWidget* window, QWidget* anchor, bool keepWhereClear)
{
    if (!window || window->property(kPlaced).toBool())
        return false;
    markPlaced(window);
    // Moved before it showed: a stored frame or a place the program chose for it.
    if (window->testAttribute(Qt::WA_Moved) && !keepWhereClear)
        return false;
    if (!anchor || window == anchor || !anchor->isVisible() || anchor->isMinimized()) {
        keepWhollyOnScreen(window);
        return false;
    }
    const QScreen* screen = QGuiApplication::screenAt(anchor->frameGeometry().center());
    if (!screen)
        screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return false;
    const QRect area = screen->availableGeometry();
    const InSightParts parts = inSightPartsOf(anchor);
    const QSize size = window->geometry().size().grownBy(frameMarginsOf(window, anchor));
    if (keepWhereClear) {
        const QRect here(window->frameGeometry().topLeft(), size);
        const QScreen* own = QGuiApplication::screenAt(here.center());
        if ((!parts.band.isValid() || !here.intersects(parts.band)) && own && own->availableGeometry().contains(here))
            return false;
    }
    const QList<QRect> others = shownFramesBeside(window, anchor);
    const QRect frame = panelFrame(anchor->frameGeometry(), parts.band, parts.spare, size, area, others);
    // A window not framed yet is placed by its inside: openbox put the frame of a panel moved to
    // the frame's corner a title bar higher, over the chart window's toolbar.
    const QMargins own = frameMarginsOf(window, nullptr);
    const QMargins framed = frameMarginsOf(window, anchor);
    window->move(frame.topLeft() + (own.isNull() ? QPoint(framed.left(), framed.top()) : QPoint()));
    auto text = [](const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); };
    qCDebug(lcPlatform).noquote() << "first place of" << window->windowTitle() << "at" << text(frame) << "beside"
                                  << text(anchor->frameGeometry()) << "in sight" << text(parts.band);
    return true;
}

void whenFramed(QWidget* window, QObject* context, std::function<void()> then)
{
    if (!window || !then)
        return;
    if (window->isVisible() && window->windowHandle() && window->windowHandle()->isExposed()) {
        then();
        return;
    }
    new FramedWatch(window, context, std::move(then));
}

} // namespace marlix
