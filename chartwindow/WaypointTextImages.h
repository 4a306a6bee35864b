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
        // The place a frame drew the glyphs at for want of an image there, to be made after
        // the frame (`makeWanted`); `wanted` is that frame, 0 for none.
        int wantX = -1;
        int wantY = -1;
        quint64 wanted = 0;
    };
    using SlotWalk = std::function<void(const std::function<void(Slot&)>&)>;

    // Room for a frame's 10,000 labels of eight-letter names (6.1 MB) twice and more.
    static constexpr qint64 kDefaultBudget = 16ll << 20;

    WaypointTextImages();
    ~WaypointTextImages();
    WaypointTextImages(const WaypointTextImages&) = delete;
    WaypointTextImages& operator=(const WaypointTextImages&) = delete;

    // The time a frame spends making images itself, on top of drawing the glyphs of the names
    // it does not make. None: a frame meeting 10,000 names at new places (after a zoom) draws
    // their glyphs, as it would without images, and notes the places; the turns after it make
    // the images (`makeWanted`), as the glyphs drawn are those pixels already.
    static constexpr qint64 kMakingNs = 0;

    // Bytes the images may take together; 0 keeps none (every text is drawn as glyphs). The
    // time a frame may spend making them (above 0, at least one is made).
    void setBudget(qint64 bytes, qint64 makingNs = kMakingNs)
    {
        budget_ = bytes;
        makingLimitNs_ = makingNs;
        short_ = false;
    }
    qint64 budget() const { return budget_; }
    qint64 bytes() const { return bytes_; }

    // A frame of the layer starts: the pen, font and hints its text is drawn with. Images made
    // with others are no longer right: `walk` visits every slot so they can be dropped.
    void beginFrame(const QFont& font, const QColor& pen, QPainter::RenderHints hints, const SlotWalk& walk);
    // Ends the frame's (or a turn's) drawing into the scratch image.
    void endFrame();
    // Every slot was dropped by its owner (the names' table emptied).
    void forgetAll()
    {
        bytes_ = 0;
        short_ = false;
        ++generation_;
    }
    // Changes whenever the slots are dropped or the pen, font or hints change: a place noted
    // for a text not laid out yet is made only while it is the same.
    quint64 generation() const { return generation_; }

    // Whether this painter's pixels are what an image's are: the raster engine drawing into a
    // 32-bit image (offscreen, or the window's backing store), the font's glyphs grey-scale
    // there. Subpixel (LCD) text on a window cannot be kept as one alpha.
    bool suits(QPainter& painter, const QFont& font) const;

    // Draws the glyphs whose origin (the glyph runs' (0, 0), plus (0, -ascent) as the layer
    // draws them) is at device point `origin`, with the painter's transform the identity
    // (Copied); made into the slot's image first when the slot holds another place and the
    // frame has making time left. Otherwise it draws nothing and the caller draws the glyphs:
    // Later when the place is noted in the slot for `makeWanted` after the frame (the caller
    // hands the slot's owner to a later turn), Glyphs when no image will be made for it: the
    // text is wider than the scratch image or reaches past it, the budget had no room left
    // this frame, the slot was drawn or noted at another place in this frame already (a text
    // met again elsewhere keeps the first place) or is noted at this one already.
    enum class Drawn { Copied, Glyphs, Later };
    Drawn draw(QPainter& painter, Slot& slot, const QPointF& origin, qreal ascent, qreal width, qreal lineHeight,
               const QList<QGlyphRun>& runs, const SlotWalk& walk);

    // For a frame that has drawn its share of glyphs: whether the text at device point `origin`
    // may be left out of it, its image made after the frame. True when the slot has no image for
    // that place and `draw` would note it for `makeWanted` (the place is noted here the same
    // way; the caller hands the slot's owner on unless it was noted already, `wanted` not 0),
    // and no image was refused for want of room since the budget last had some: a text whose
    // image cannot be made is drawn, never left waiting. False: draw it with `draw`.
    bool leaveForLater(Slot& slot, const QPointF& origin, qreal lineHeight);

    // The place within a pixel, in 64ths, of a text whose origin is at device point `origin`;
    // false where no image is kept for it (as `draw` decides).
    static bool place(const QPointF& origin, qreal lineHeight, int& phaseX, int& phaseY);

    // Outside a frame, with the last frame's pen, font and hints: makes the image a frame
    // noted in the slot (nothing when it holds that place already, none is noted or a frame
    // drew the slot's image since; the note is taken either way), or the one for a text at the
    // place given (a text laid out after the frame that met it). False when the budget has no
    // room left for it (the images of the last frame are kept): no other image fits before the
    // next frame. End the turn with `endFrame`.
    bool makeWanted(Slot& slot, qreal ascent, qreal width, qreal lineHeight, const QList<QGlyphRun>& runs,
                    const SlotWalk& walk);
    bool makeAt(Slot& slot, int phaseX, int phaseY, qreal ascent, qreal width, qreal lineHeight,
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
    // An image was refused for want of room and none made since: no text is left for later.
    bool short_ = false;
    qint64 makingNs_ = 0;  // spent making images in this frame (at least one is made)
    int madeInFrame_ = 0;
    qint64 makingLimitNs_ = kMakingNs;
    QFont font_;
    bool fontKnown_ = false;  // font_ is a frame's, not the default
    quint64 generation_ = 0;
    QColor pen_;
    QPainter::RenderHints hints_;
    bool greyText_ = false;  // the font's glyphs are grey-scale on a window too
    QImage scratch_;
    std::unique_ptr<QPainter> scratchPainter_;
};

} // namespace marlix
