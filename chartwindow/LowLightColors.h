#pragma once
// The colours the chart window draws its own parts in (toolbar strip, widgets, cursor-mode
// images, scale bar, the grid beyond the charts, the overview's grid and the dimmed base chart)
// when Low Light is on. They come from the night colour table of the presentation library, so
// nothing the window adds is brighter than the brightest colour the night chart itself uses:
// an eye adapted to the dark chart is not dazzled by the window around it.
//
// Luminance here is Qt's grey level (qGray: 11 R + 16 G + 5 B over 32), 0 to 255.
//
// Immutable after construction; night() is built on first use (main thread).

#include "charts/s52/S52Ccie.h"

#include <QColor>
#include <QImage>
#include <QPalette>

class QWidget;

namespace marlix {

class LowLightColors {
public:
    // From the night table of the shared presentation library.
    static const LowLightColors& night();
    // From a colour table (token to colour); tokens it lacks take dark greys.
    explicit LowLightColors(const S52Ccie::Dictionary& table);

    static int luminance(const QColor& colour);

    // The brightest colour of the table, and its luminance: the ceiling for everything drawn.
    QColor brightest() const { return brightest_; }
    int brightestLuminance() const { return luminance(brightest_); }

    // The toolbar strip: its fill and the line along its lower edge.
    QColor stripFill() const { return stripFill_; }
    QColor stripEdge() const { return stripEdge_; }
    // Lines and texts drawn over the dark ground (the strip's images, the scale bar's strokes
    // and labels), the dark ground of boxes and discs, and the half-tone fill of the bar.
    QColor ink() const { return ink_; }
    QColor paper() const { return paper_; }
    QColor halfTone() const { return halfTone_; }
    // A cursor-mode cell switched on, and the selection in lists and menus.
    QColor selection() const { return selection_; }
    // What is switched on and must show at a glance: the selection's hue as bright as the
    // ceiling allows. And the ink of a button that cannot be pressed: about half the texts'.
    QColor switchedOn() const;
    QColor faintInk() const;

    // The widget palette of the chart window in low light.
    QPalette palette() const;
    // Gives `widget` (and so its children) the night palette, or back its own palette by day.
    void applyPalette(QWidget& widget, bool lowLight) const;
    // Gives the whole application the night palette (every window, menu, context menu, message
    // box, list and tool tip that does not choose its colours itself), or back the palette it had
    // by day. While it is on, the pictures of message boxes (their icons) are dimmed as they show.
    void applyToApplication(bool lowLight) const;
    static bool applicationLowLight();
    // `image` with every channel scaled so that its brightest pixel is no brighter than the
    // table's brightest colour (patterns keep their shape, only darker).
    QImage dimmed(const QImage& image) const;
    // The alpha of black laid over a picture that takes white down to the brightest colour.
    int dimAlpha() const;

private:
    QColor brightest_;
    QColor stripFill_;
    QColor stripEdge_;
    QColor ink_;
    QColor paper_;
    QColor halfTone_;
    QColor selection_;
};

} // namespace marlix
