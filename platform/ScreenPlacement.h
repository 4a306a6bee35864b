#pragma once
// Where top-level windows go: wholly on the screen they open on. A panel placed beside another
// (a drawer under the GPS panel, the palette beside the chart window) would otherwise open
// past the screen's edge, out of reach without a window manager to drag it back. Main thread.

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

class QObject;
class QScreen;
class QWidget;

namespace marlix {

// `frame` moved as little as possible to lie wholly inside `area`; a frame larger than the area
// keeps its size and its top-left corner at the area's (the title bar and the menus stay
// reachable).
QRect clampedFrame(QRect frame, const QRect& area);

// The screen that holds `point`, or else the primary screen; null without screens.
QScreen* screenAt(QPoint point);

// Moves the top-level `window` so that its frame's top-left corner is `topLeft`, clamped to the
// free area of the screen at that point (the window's own screen when no screen holds it).
void moveWhollyOnScreen(QWidget* window, QPoint topLeft);

// Moves `window` back wholly onto the screen its frame is on (nothing when it is already).
void keepWhollyOnScreen(QWidget* window);

// Where a window that keeps the chart window company (the palette, the account window) goes on a
// first start. `anchor` is the chart window's frame, decoration included; `band` is the part of it
// that must stay in sight (its title bar, menus and toolbar); `spare` are parts better left in
// sight too (the scale bar), given up only when nothing else fits; `others` are the other windows
// shown, covered as little as can be. A place in front must also leave kAnchorInSight of the
// anchor uncovered, by it and the windows `inFront` of the anchor together (other companions):
// the chart is what a first start is for; and it must not meet those windows in front, as a
// companion half hidden by another (or half hiding it) is neither in sight nor out of the way. Of such places clear of band and spare (beside the
// anchor first), the one that covers the fewest pixels of the anchor and the others; else the
// same of those clear of the band only; else `behind` the anchor (the frame then wholly on the
// screen all the same).
constexpr double kAnchorInSight = 0.6;
struct CompanionPlace {
    QRect frame;
    bool behind = false;
};
CompanionPlace companionFrame(const QRect& anchor, const QRect& band, const QList<QRect>& spare, QSize size,
                              const QRect& area, const QList<QRect>& others = {}, const QList<QRect>& inFront = {});

// Where a window the program opens goes when it first shows (a panel chosen from a menu, a window
// a hand-over or a message opens): the companions' places without their share of the anchor to
// leave uncovered, as such a window was asked for. Beside the anchor where there is room (no
// pixel of it covered), else over it where it covers the least of it and of the others, clear of
// `band` (its menus and toolbar) and, where it can, of `spare`; wholly inside `area`. Only a
// window taller than the area under the band lies over the band, its top as low as it can.
QRect panelFrame(const QRect& anchor, const QRect& band, const QList<QRect>& spare, QSize size, const QRect& area,
                 const QList<QRect>& others = {});

// The share of `anchor` (0 to 1) that none of `over` covers.
double uncoveredShare(const QRect& anchor, const QList<QRect>& over);

// Where a panel that belongs to another (a drawer of the GPS panel) goes: beside `anchor` on the
// `preferred` side first, then below, right, left and above it, on each side aligned with either
// end of the anchor, then slid along it to an edge of the area or of another window (keeping a
// third of it in line with the anchor): of the places wholly inside `area` that do not cover the
// anchor, the first that covers the fewest pixels of `others` (the other windows shown). Without
// such a place, the preferred side moved wholly inside the area (over the anchor, the least it can).
enum class Side { below, right, left, above };
QRect besideFrame(const QRect& anchor, QSize size, const QRect& area, Side preferred, const QList<QRect>& others = {});

// Moves the top-level `window` beside `anchor` (a top-level too) on the anchor's screen, as
// besideFrame places it among the other windows shown (but those the anchor lies over).
void placeBeside(QWidget* window, const QWidget* anchor, Side preferred);
// Keeps `window` beside `anchor` from now on: placed again whenever it shows and, while it shows,
// whenever the anchor shows, moves or changes size (a window manager places a panel after it was
// shown, and a drawer placed before that hung from where the panel was not).
void keepBeside(QWidget* window, QWidget* anchor, Side preferred);
// The panel `window` is kept beside (keepBeside), or null: the window it belongs to.
QWidget* besideAnchorOf(const QWidget* window);

// The width a window manager's title bar needs to show the title of `window` whole: the title in
// the application's font made bold (title bars set it so, smaller), with room for the bar's icon
// and buttons.
int titleBarWidth(const QWidget* window);

// The decoration a window manager gives `window` (frame minus geometry), or that of `like` while
// `window` has not been framed yet: windows of one program get the same title bar.
QMargins frameMarginsOf(const QWidget* window, const QWidget* like);

// The parts of a window that companions leave in sight, in global coordinates: `band` never
// covered, `spare` covered only when nothing else fits.
struct InSightParts {
    QRect band;
    QList<QRect> spare;
};

// Says which parts of `window` are to stay in sight (its menus and toolbar, its scale bar). A
// window without one keeps its title bar and menu bar in sight.
void setInSightParts(QWidget* window, std::function<InSightParts()> parts);
InSightParts inSightPartsOf(QWidget* window);

// Moves the top-level `window` to its companion place beside `anchor` on the anchor's screen
// (see companionFrame), also covering as little as it can of the other windows shown; the
// companions it placed in front before (and that still show) count as in front of the anchor.
// Answers true when it belongs behind the anchor: the caller lowers it once it is shown.
bool placeCompanion(QWidget* window, QWidget* anchor);

// Gives the top-level `window`, showing for the first time, its first place on the anchor's screen
// (see panelFrame), covering as little as it can of the other windows shown; call it from the
// window's Show event, before it is mapped. Once only: a window shown again keeps the place it was
// left at (a user moved it), and so does one that had a place before it showed (a stored frame,
// a companion's or a drawer's place). `keepWhereClear`: a window that has a place of its own
// choosing (a dialog centred over the window it asks for) keeps it unless that covers the band or
// reaches past the screen. Without a shown anchor the window is only kept wholly on its screen.
// Answers whether it moved the window.
bool placeFirst(QWidget* window, QWidget* anchor, bool keepWhereClear = false);
// Says that `window` has its place: placeFirst leaves it where it is.
void markPlaced(QWidget* window);
// True when `window` has a place: one the rules gave it, or a stored frame it was moved to.
bool hasPlace(const QWidget* window);
// Says that `window` is a companion still to get its place from placeCompanion (the set a start
// shows beside the chart window, placed in one order once the chart window is framed): until it
// has one, the others' places do not keep clear of where it happens to lie.
void awaitCompanionPlace(QWidget* window);
bool awaitsCompanionPlace(const QWidget* window);

// Runs `then` once `window` shows on the screen with its real frame: at its first expose, by which
// time a window manager has framed and placed it (the frame before that is the program's guess).
// At once when it is already exposed. `then` is dropped with `context`.
void whenFramed(QWidget* window, QObject* context, std::function<void()> then);

} // namespace marlix
