#pragma once

// The waypoint labels' text kept as pixels: each name drawn once, at its place within a device
// pixel, into a small premultiplied image that later frames copy in with one drawImage instead
// of blending its glyphs one by one (NSChartAnnotateViewLists.cpp decides where that applies).

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPoint>

#include <functional>
#include <memory>

namespace marlix {

class WaypointTextImages {
public:
    // One name's image, kept with the name's layout (the owner's table holds the slots). An
    // image is for one place within a pixel; another place draws it again.
    struct Slot {
        QImage image;          // null with a place set: the text has no pixels (spaces)
        QPoint offset;         // of the image's top-left from the origin's whole pixel
        int phaseX = -1;       // the origin's place past its whole pixel, in 64ths
        int phaseY = -1;
        quint64 used = 0;      // the frame that last drew it
        qint64 bytes = 0;      // what it counts against the budget
        bool glyphs = false;   // the text reaches past the scratch image: drawn as glyphs
    };
    using SlotWalk = std::function<void(const std::function<void(Slot&)>&)>;

    // Room for a frame's 10,000 labels of eight-letter names (6.1 MB) twice and more.
    static constexpr qint64 kDefaultBudget = 16ll << 20;

    WaypointTextImages();
    ~WaypointTextImages();
    WaypointTextImages(const WaypointTextImages&) = delete;
    WaypointTextImages& operator=(const WaypointTextImages&) = delete;

    // The time a frame spends making images, on top of drawing the glyphs of the names it does
    // not make: a frame meeting 10,000 names at new places (after a zoom) makes about a thousand.
    static constexpr qint64 kMakingNs = 3'000'000;

    // Bytes the images may take together; 0 keeps none (every text is drawn as glyphs). The
    // time a frame may spend making them.
    void setBudget(qint64 bytes, qint64 makingNs = kMakingNs)
    {
        budget_ = bytes;
        makingLimitNs_ = makingNs;
    }
    qint64 budget() const { return budget_; }
    qint64 bytes() const { return bytes_; }

    // A frame of the layer starts: the pen, font and hints its text is drawn with. Images made
    // with others are no longer right: `walk` visits every slot so they can be dropped.
    void beginFrame(const QFont& font, const QColor& pen, QPainter::RenderHints hints, const SlotWalk& walk);
    // Ends the frame's drawing into the scratch image.
    void endFrame();
    // Every slot was dropped by its owner (the names' table emptied).
    void forgetAll() { bytes_ = 0; }

    // Whether this painter's pixels are what an image's are: the raster engine drawing into a
    // 32-bit image (offscreen, or the window's backing store), the font's glyphs grey-scale
    // there. Subpixel (LCD) text on a window cannot be kept as one alpha.
    bool suits(QPainter& painter, const QFont& font) const;

    // Draws the glyphs whose origin (the glyph runs' (0, 0), plus (0, -ascent) as the layer
    // draws them) is at device point `origin`, with the painter's transform the identity; made
    // into the slot's image first when the slot holds another place. False, drawing nothing,
    // when the text is wider than the scratch image, reaches past it, the frame has spent its
    // time for making images (a frame after a zoom meets every name at a new place: the next
    // frames make the rest) or the budget has no room left this frame: the caller draws the
    // glyphs itself.
    bool draw(QPainter& painter, Slot& slot, const QPointF& origin, qreal ascent, qreal width, qreal lineHeight,
              const QList<QGlyphRun>& runs, const SlotWalk& walk);

private:
    bool make(Slot& slot, int phaseX, int phaseY, qreal ascent, qreal width, qreal lineHeight,
              const QList<QGlyphRun>& runs, const SlotWalk& walk);
    // Frees the least recently drawn images, none drawn in this frame, until `need` more bytes
    // fit in three quarters of the budget; false when they still do not fit.
    bool makeRoom(qint64 need, const SlotWalk& walk);

    qint64 budget_ = kDefaultBudget;
    qint64 bytes_ = 0;
    quint64 frame_ = 0;
    bool full_ = false;  // this frame found no room: it makes no more images
    qint64 makingNs_ = 0;  // spent making images in this frame (at least one is made)
    int madeInFrame_ = 0;
    qint64 makingLimitNs_ = kMakingNs;
    QFont font_;
    bool fontKnown_ = false;  // font_ is a frame's, not the default
    QColor pen_;
    QPainter::RenderHints hints_;
    bool greyText_ = false;  // the font's glyphs are grey-scale on a window too
    QImage scratch_;
    std::unique_ptr<QPainter> scratchPainter_;
};

} // namespace marlix
