#pragma once
// A preview of the second engine's vector point symbols (S52::shared, library order), one at a
// time, greatly enlarged on a grid with the symbol's name; each click shows the next one and
// the last is followed by the first. Nothing in the program places it yet.
//
// Drawing is in y-up points (YUpPainter): the dirty area is filled grey 0.95 and gets the grid
// of 24-point squares in grey 0.91 that starts at the view's bottom-left corner, so a partial
// redraw shows exactly what a full one shows there. The symbol goes at (10, 10), one point per
// symbol unit (its box and twice its padding, about 23 times its size on the chart), drawn
// sharp at the device's pixel ratio for this view alone (the chart's cached image of the
// symbol is left as it is); its eight-character name at (10, 4) in the chart text face at 36
// points, black.
//
// Main thread only.

#include "store/ui/Pen.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <memory>

class QScreen;

namespace marlix {

class S52Symbol;

class SymbolView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kGrid = 24;

    // No symbol yet, a zero size; a click shows the next symbol.
    explicit SymbolView(QWidget* parent = nullptr);
    ~SymbolView() override;

    const std::shared_ptr<const S52Symbol>& symbol() const { return symbol_; }
    // The index of the symbol the next click shows.
    qint64 i() const { return i_; }
    const Pen& pen() const { return pen_; }

    void onTap();
    // The symbol at `i` (kept within the library, which may have been replaced meanwhile)
    // becomes the one shown, the next index follows cyclically and the view is redrawn.
    // Without a library or symbols nothing changes.
    virtual void showNext();

    // Draws the preview over `dirty` (y-down widget coordinates, as Qt hands them).
    void drawRect(QPainter& painter, const QRectF& dirty);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<const S52Symbol> symbol_;
    qint64 i_ = 0;
    Pen pen_;
    // The shown symbol's picture at one pixel per unit times `imageRatio_`.
    std::shared_ptr<const S52Symbol> imageOf_;
    QImage image_;
    double imageRatio_ = 0;
    bool pressed_ = false;
};

// The screen's resolution in dots per inch, per axis: its size in points over its physical
// size; 72 x 72 without a screen or a physical size.
QSizeF dotsPerInch(const QScreen* screen);

} // namespace marlix
