// The waypoint labels' text kept as pixels (WaypointTextImages.h).
//
// Qt places a glyph by its device position cut to a 64th of a pixel (its fixed-point unit
// truncates), and the glyph runs' positions and the line's ascent are whole 64ths: text whose
// origin lies at the same 64th past a whole pixel has the same pixels, shifted by whole pixels.
// Truncation is not that cut below zero, so text is kept only where its glyphs lie right of and
// below the device's origin. An image drawn at that place into transparent pixels and copied in
// over the label's box is thus the glyphs blended there, up to the rounding of the two blends
// (one of 255 where glyphs overlap).

#include "chartwindow/WaypointTextImages.h"

#include <QPaintEngine>
#include <QHash>
#include <QRawFont>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace marlix {

namespace {

constexpr int kPlaces = 64;
// The scratch image's columns: a wider name is drawn as glyphs.
constexpr int kScratchColumns = 1024;
// Pixels around the line in the scratch image.
constexpr int kMargin = 4;
// What an image costs beyond its pixels (its header and the allocator's), counted with them.
constexpr qint64 kImageOverhead = 192;

// A device coordinate (not below zero) as its whole pixel and the 64ths past it, as Qt cuts it.
std::pair<int, int> split(qreal v)
{
    const qreal q = std::floor(v * kPlaces);
    const int whole = int(std::floor(q / kPlaces));
    return {whole, int(q) - whole * kPlaces};
}

// Whether the font's glyphs come out as one coverage per pixel where the platform would use
// subpixel (LCD) antialiasing on a window: its subpixel alpha map has equal channels.
// Asked once a font for the process. Where the platform has no subpixel layout Qt warns that
// it was asked for one: that answer is the one sought, so the warning is kept out of the log.
// The handler is the process's: another thread's message in the moment before the outer handler
// is known is written out here rather than lost, and the pointer, once known, stays.
std::atomic<QtMessageHandler> probeOuterHandler{nullptr};

void quietProbe(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("subpixel layout is unknown")))
        return;
    if (const QtMessageHandler outer = probeOuterHandler.load())
        outer(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

bool probeGreyGlyphs(const QFont& font);

bool greyGlyphs(const QFont& font)
{
    static std::mutex lock;
    static QHash<QString, bool> known;
    const std::lock_guard<std::mutex> hold(lock);
    const QString key = font.key();
    auto it = known.constFind(key);
    if (it != known.cend())
        return *it;
    probeOuterHandler = qInstallMessageHandler(quietProbe);
    const bool grey = probeGreyGlyphs(font);
    qInstallMessageHandler(probeOuterHandler.load());
    known.insert(key, grey);
    return grey;
}

bool probeGreyGlyphs(const QFont& font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid())
        return false;
    const QList<quint32> glyphs = raw.glyphIndexesForString(QStringLiteral("Wg"));
    for (const quint32 g : glyphs) {
        const QImage map = raw.alphaMapForGlyph(g, QRawFont::SubPixelAntialiasing);
        for (int y = 0; y < map.height(); ++y)
            for (int x = 0; x < map.width(); ++x) {
                const QRgb p = map.pixel(x, y);
                if (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p))
                    return false;
            }
    }
    return true;
}

} // namespace

WaypointTextImages::WaypointTextImages() = default;

WaypointTextImages::~WaypointTextImages()
{
    endFrame();
}

void WaypointTextImages::beginFrame(const QFont& font, const QColor& pen, QPainter::RenderHints hints,
                                    const SlotWalk& walk)
{
    ++frame_;
    full_ = false;
    makingNs_ = 0;
    madeInFrame_ = 0;
    const bool newFont = !fontKnown_ || !(font == font_);
    if (!newFont && pen == pen_ && hints == hints_)
        return;
    fontKnown_ = true;
    font_ = font;
    pen_ = pen;
    hints_ = hints;
    if (newFont)
        greyText_ = greyGlyphs(font);
    walk([](Slot& slot) { slot = Slot(); });
    bytes_ = 0;
    short_ = false;
    ++generation_;
}

void WaypointTextImages::endFrame()
{
    if (scratchPainter_)
        scratchPainter_->end();
    scratchPainter_.reset();
}

bool WaypointTextImages::suits(QPainter& painter, const QFont& font) const
{
    if (budget_ <= 0)
        return false;
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !painter.device())
        return false;
    // A window's painter draws into its backing store, which the engine holds.
    const QPaintDevice* target = engine->paintDevice();
    if (!target || target->devType() != QInternal::Image)
        return false;
    const QImage::Format format = static_cast<const QImage*>(target)->format();
    if (format != QImage::Format_ARGB32_Premultiplied && format != QImage::Format_RGB32)
        return false;
    return painter.device()->devType() != QInternal::Widget || (fontKnown_ && font == font_ ? greyText_ : greyGlyphs(font));
}

bool WaypointTextImages::place(const QPointF& origin, qreal lineHeight, int& phaseX, int& phaseY)
{
    // Glyphs reach a little left of and above the origin (marks, overhangs): a line's height
    // keeps them right of and below zero.
    if (!(origin.x() >= lineHeight && origin.y() >= lineHeight && origin.x() < 1e6 && origin.y() < 1e6))
        return false;
    phaseX = split(origin.x()).second;
    phaseY = split(origin.y()).second;
    return true;
}

WaypointTextImages::Drawn WaypointTextImages::draw(QPainter& painter, Slot& slot, const QPointF& origin, qreal ascent,
                                                   qreal width, qreal lineHeight, const QList<QGlyphRun>& runs,
                                                   const SlotWalk& walk)
{
    int phaseX = 0;
    int phaseY = 0;
    if (slot.glyphs || !place(origin, lineHeight, phaseX, phaseY))
        return Drawn::Glyphs;
    if (slot.phaseX != phaseX || slot.phaseY != phaseY) {
        // A name met again in the same frame at another place (waypoints of one name) keeps the
        // first place's image: the others draw their glyphs.
        if (slot.used == frame_ || slot.wanted == frame_)
            return Drawn::Glyphs;
        if (full_)
            return Drawn::Glyphs;
        if (makingLimitNs_ <= 0 || (madeInFrame_ > 0 && makingNs_ >= makingLimitNs_)) {
            // Noted by an earlier frame and not made yet: its owner is handed on already.
            const bool handedOn = slot.wanted != 0;
            slot.wantX = phaseX;
            slot.wantY = phaseY;
            slot.wanted = frame_;
            return handedOn ? Drawn::Glyphs : Drawn::Later;
        }
        QElapsedTimer clock;
        clock.start();
        ++madeInFrame_;
        const bool made = make(slot, phaseX, phaseY, ascent, width, lineHeight, runs, walk);
        makingNs_ += clock.nsecsElapsed();
        if (!made)
            return Drawn::Glyphs;
    }
    slot.used = frame_;
    if (!slot.image.isNull()) {
        const int x = split(origin.x()).first;
        const int y = split(origin.y()).first;
        painter.drawImage(QPoint(x + slot.offset.x(), y + slot.offset.y()), slot.image);
    }
    return Drawn::Copied;
}

bool WaypointTextImages::leaveForLater(Slot& slot, const QPointF& origin, qreal lineHeight)
{
    int phaseX = 0;
    int phaseY = 0;
    if (short_ || full_ || makingLimitNs_ > 0 || slot.glyphs || !place(origin, lineHeight, phaseX, phaseY))
        return false;
    // Its image, or another place of the same name in this frame (drawn as glyphs by `draw`).
    if ((slot.phaseX == phaseX && slot.phaseY == phaseY) || slot.used == frame_ || slot.wanted == frame_)
        return false;
    slot.wantX = phaseX;
    slot.wantY = phaseY;
    slot.wanted = frame_;
    return true;
}

bool WaypointTextImages::makeWanted(Slot& slot, qreal ascent, qreal width, qreal lineHeight,
                                    const QList<QGlyphRun>& runs, const SlotWalk& walk)
{
    // Not noted, or drawn from its image by a frame since.
    const bool wanted = slot.wanted != 0 && slot.used < slot.wanted;
    const int phaseX = slot.wantX;
    const int phaseY = slot.wantY;
    slot.wanted = 0;
    return !wanted || makeAt(slot, phaseX, phaseY, ascent, width, lineHeight, runs, walk);
}

bool WaypointTextImages::makeAt(Slot& slot, int phaseX, int phaseY, qreal ascent, qreal width, qreal lineHeight,
                                const QList<QGlyphRun>& runs, const SlotWalk& walk)
{
    if (!fontKnown_ || slot.glyphs || (slot.phaseX == phaseX && slot.phaseY == phaseY))
        return true;
    full_ = false;  // room is looked for afresh: a frame may have drawn fewer since
    if (!make(slot, phaseX, phaseY, ascent, width, lineHeight, runs, walk))
        return !full_;
    // Kept as the last frame's: the images a turn makes are not let go for the next ones.
    slot.used = frame_;
    return true;
}

bool WaypointTextImages::make(Slot& slot, int phaseX, int phaseY, qreal ascent, qreal width, qreal lineHeight,
                              const QList<QGlyphRun>& runs, const SlotWalk& walk)
{
    bytes_ -= slot.bytes;
    slot = Slot();
    // The line with a few pixels around for overhangs and marks; ink on the edge of that is
    // text reaching further (stacked marks, a tall fallback glyph): such a name is drawn as
    // glyphs at every frame, as is one wider than the scratch image.
    if (!(width >= 0 && width < kScratchColumns && lineHeight > 0 && lineHeight < 256 && ascent >= 0)) {
        slot.glyphs = true;
        return false;
    }
    const int columns = int(std::ceil(width)) + 2 * kMargin;
    const int rows = int(std::ceil(lineHeight)) + 2 * kMargin;
    if (columns > kScratchColumns) {
        slot.glyphs = true;
        return false;
    }
    if (scratch_.height() < rows) {
        endFrame();
        scratch_ = QImage(kScratchColumns, rows, QImage::Format_ARGB32_Premultiplied);
    }
    if (!scratchPainter_) {
        scratchPainter_ = std::make_unique<QPainter>(&scratch_);
        scratchPainter_->setRenderHints(hints_);
        scratchPainter_->setPen(pen_);
        scratchPainter_->setFont(font_);
    }
    for (int r = 0; r < rows; ++r)
        std::memset(scratch_.scanLine(r), 0, std::size_t(columns) * 4);
    const int baseline = kMargin + int(std::ceil(ascent));
    scratchPainter_->setTransform(
        QTransform::fromTranslate(kMargin + qreal(phaseX) / kPlaces, baseline + qreal(phaseY) / kPlaces));
    for (const QGlyphRun& run : runs)
        scratchPainter_->drawGlyphRun(QPointF(0, -ascent), run);

    // The pixels the glyphs reached; whether any lies on the edge.
    int top = rows;
    int bottom = -1;
    bool black = true;
    std::vector<quint32> columnInk(std::size_t(columns), 0);
    for (int r = 0; r < rows; ++r) {
        const quint32* line = reinterpret_cast<const quint32*>(scratch_.constScanLine(r));
        quint32 any = 0;
        for (int c = 0; c < columns; ++c) {
            any |= line[c];
            columnInk[std::size_t(c)] |= line[c];
        }
        if (!any)
            continue;
        black = black && !(any & 0x00ffffffu);
        top = std::min(top, r);
        bottom = r;
    }
    if (top == 0 || bottom == rows - 1 || columnInk.front() || columnInk.back()) {
        slot.glyphs = true;
        return false;
    }
    QImage image;
    QPoint offset;
    if (bottom >= 0) {
        int left = 0;
        while (!columnInk[std::size_t(left)])
            ++left;
        int right = columns - 1;
        while (!columnInk[std::size_t(right)])
            --right;
        image = scratch_.copy(left, top, right - left + 1, bottom - top + 1);
        // Black text (the labels' own) is its coverage alone: a quarter of the bytes.
        if (black)
            image = std::move(image).convertToFormat(QImage::Format_Alpha8);
        offset = QPoint(left - kMargin, top - baseline);
    }
    const qint64 bytes = image.sizeInBytes() + kImageOverhead;
    if (bytes_ + bytes > budget_ && !makeRoom(bytes, walk)) {
        full_ = true;
        short_ = true;
        return false;
    }
    short_ = false;
    slot.image = std::move(image);
    slot.offset = offset;
    slot.phaseX = phaseX;
    slot.phaseY = phaseY;
    slot.bytes = bytes;
    bytes_ += bytes;
    return true;
}

bool WaypointTextImages::makeRoom(qint64 need, const SlotWalk& walk)
{
    const qint64 target = budget_ / 4 * 3;
    if (need > target)
        return false;
    std::vector<Slot*> old;
    walk([&](Slot& slot) {
        if (slot.bytes > 0 && slot.used < frame_)
            old.push_back(&slot);
    });
    std::sort(old.begin(), old.end(), [](const Slot* a, const Slot* b) { return a->used < b->used; });
    for (Slot* slot : old) {
        if (bytes_ + need <= target)
            break;
        bytes_ -= slot->bytes;
        *slot = Slot();
    }
    return bytes_ + need <= budget_;
}

} // namespace marlix
