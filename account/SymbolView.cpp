/*
 * Shows one symbol of the shared S52 library at a time, stepping on with a left click. A press and
 * release inside the view go through onTap to showNext, which picks the symbol and requests a
 * repaint; paintEvent then passes the dirty area to drawRect. The symbol's picture is rendered
 * while painting and kept between repaints. A free function derives a screen's dots per inch.
 */
#include "account/SymbolView.h"

#include "engine/data/S52.h"
#include "engine/data/S52Symbol.h"
#include "platform/Fonts.h"
#include "platform/YUpPainter.h"
#include "store/ui/RGB.h"
#include "store/ui/TextDrawing.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <cmath>
#include <sstream>

namespace marlix {

namespace {

// White blended towards black by `fraction`: 0.05 is grey 0.95.
QColor whiteToBlack(double fraction) { return RGB::white().blend(RGB::black(), fraction).nsColor(); }

} // namespace

SymbolView::SymbolView(QWidget* parent)
    // stand-in: the preview's display face is the chart text face until the program ships one.
    : QWidget(parent), pen_(Fonts::chartFont(36), Qt::black, TextAlignment::left)
{
    resize(0, 0);
}

SymbolView::~SymbolView() = default;

void SymbolView::onTap() { showNext(); }

void SymbolView::showNext()
{
    // Holding the pointer keeps this library alive through the step, even if the shared one is
    // replaced.
    const std::shared_ptr<const S52> library = S52::shared();
    if (!library || library->symbols().empty())
        return;
    const auto& symbols = library->symbols();
    const auto count = qint64(symbols.size());
    // A library replaced by a shorter one since the last click starts over within it.
    const qint64 at = ((i_ % count) + count) % count;
    symbol_ = symbols[std::size_t(at)];
    // With 5 symbols, an old index of 7 shows symbol 2 and leaves 3; index 4 shows the last and
    // wraps to 0.
    i_ = (at + 1) % count;
    update();
}

void SymbolView::drawRect(QPainter& painter, const QRectF& dirty)
{
    const qreal height = this->height();
    YUpPainter yUp(painter, height);
    // The dirty rectangle in y-up points.
    const QRectF area(dirty.x(), height - dirty.y() - dirty.height(), dirty.width(), dirty.height());
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.fillRect(area, whiteToBlack(0.05));
    painter.setPen(QPen(whiteToBlack(0.09), 1));
    painter.setBrush(Qt::NoBrush);
    // Rounded down to a grid multiple, so squares cut by the dirty edge are drawn too: a left edge
    // of 30 starts at 24. In y-up coordinates, top() is the lower edge and bottom() the upper.
    const double firstX = std::floor(area.left() / kGrid) * kGrid;
    const double firstY = std::floor(area.top() / kGrid) * kGrid;
    for (double y = firstY; y < area.bottom(); y += kGrid) {
        for (double x = firstX; x < area.right(); x += kGrid)
            painter.drawRect(QRectF(x, y, kGrid, kGrid));
    }
    painter.restore();

    if (!symbol_)
        return;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // imageOf_ shares ownership of the symbol, so a new symbol cannot reuse its address and match
    // the old picture.
    if (imageOf_ != symbol_ || imageRatio_ != ratio) {
        std::ostringstream skipped;
        image_ = symbol_->paintImage(ratio, skipped);
        image_.setDevicePixelRatio(ratio);
        imageOf_ = symbol_;
        imageRatio_ = ratio;
    }
    const S52Symbol::Box box = symbol_->rect();
    const S52Symbol::Point padding = symbol_->padding();
    YUpPainter::drawImage(painter, QRectF(10, 10, box.width + 2 * padding.x, box.height + 2 * padding.y), image_);
    text::draw(painter, QString::fromStdString(symbol_->token()), QPointF(10, 4), pen_);
}

void SymbolView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    drawRect(painter, event->rect());
}

void SymbolView::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void SymbolView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click: pressed and released over the view.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared on every release, so each click needs its own press.
    pressed_ = false;
    event->accept();
    if (click)
        onTap();
}

QSizeF dotsPerInch(const QScreen* screen)
{
    if (!screen)
        return {72, 72};
    const QSizeF points = screen->size();
    const QSizeF millimetres = screen->physicalSize();
    if (points.isEmpty() || !(millimetres.width() > 0) || !(millimetres.height() > 0))
        return {72, 72};
    // 25.4 millimetres make an inch: 1920 points across 508 mm give 96.
    return {points.width() * 25.4 / millimetres.width(), points.height() * 25.4 / millimetres.height()};
}

} // namespace marlix
