#include "chartwindow/LowLightColors.h"

#include "charts/s52/S52Cols.h"
#include "charts/s52/S52Model.h"

#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace marlix {

namespace {

QColor token(const S52Ccie::Dictionary& table, const char* name, const QColor& fallback)
{
    const auto found = table.constFind(QString::fromLatin1(name));
    if (found == table.constEnd() || !found.value() || !found.value()->color().isValid())
        return fallback;
    return found.value()->color();
}

} // namespace

const LowLightColors& LowLightColors::night()
{
    static const LowLightColors colours = [] {
        const S52Model::ColsDictionary& cols = S52Model::s52()->cols();
        const auto found = cols.constFind(QStringLiteral("NIGHT"));
        return LowLightColors(found != cols.constEnd() && found.value() ? found.value()->ccie() : S52Ccie::Dictionary());
    }();
    return colours;
}

LowLightColors::LowLightColors(const S52Ccie::Dictionary& table)
{
    // Without a library (a broken install) the night chart is not drawn either; these greys keep
    // the window as dark as the library's own night table would.
    brightest_ = QColor(64, 64, 64);
    int best = -1;
    for (const auto& ccie : table)
        if (ccie && ccie->color().isValid() && luminance(ccie->color()) > best) {
            best = luminance(ccie->color());
            brightest_ = ccie->color();
        }
    // The user-interface tokens of the table: its white for texts and lines, its border grey for
    // edges, its black for backgrounds; the chart's faint grey for filled areas; its yellow, the
    // brightest colour of a hue, for what is selected or switched on.
    ink_ = token(table, "UINFD", brightest_);
    stripEdge_ = token(table, "UIBDR", QColor(40, 40, 40));
    paper_ = token(table, "UIBCK", QColor(0, 0, 0));
    stripFill_ = token(table, "CHGRF", QColor(20, 20, 20));
    halfTone_ = stripFill_;
    selection_ = token(table, "CHYLW", QColor(48, 40, 0));
}

int LowLightColors::luminance(const QColor& colour)
{
    return qGray(colour.rgb());
}

QPalette LowLightColors::palette() const
{
    QPalette p;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, stripFill_);
        p.setColor(group, QPalette::Base, paper_);
        p.setColor(group, QPalette::AlternateBase, stripFill_);
        p.setColor(group, QPalette::Button, paper_);
        p.setColor(group, QPalette::Light, stripEdge_);
        p.setColor(group, QPalette::Midlight, stripEdge_);
        p.setColor(group, QPalette::Mid, stripFill_);
        p.setColor(group, QPalette::Dark, paper_);
        p.setColor(group, QPalette::Shadow, paper_);
        p.setColor(group, QPalette::Highlight, selection_);
        p.setColor(group, QPalette::HighlightedText, paper_);
        p.setColor(group, QPalette::ToolTipBase, paper_);
        p.setColor(group, QPalette::ToolTipText, ink_);
        p.setColor(group, QPalette::PlaceholderText, stripEdge_);
        p.setColor(group, QPalette::Link, selection_);
        p.setColor(group, QPalette::LinkVisited, selection_);
        const QColor text = group == QPalette::Disabled ? stripEdge_ : ink_;
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, text);
    }
    return p;
}

void LowLightColors::applyPalette(QWidget& widget, bool lowLight) const
{
    // The palette the widget had by day, kept on it while the night one is in use.
    static const char* const kDay = "marlixDayPalette";
    if (lowLight) {
        if (!widget.property(kDay).isValid())
            widget.setProperty(kDay, widget.testAttribute(Qt::WA_SetPalette) ? QVariant::fromValue(widget.palette()) : QVariant(false));
        widget.setPalette(palette());
        return;
    }
    const QVariant day = widget.property(kDay);
    if (!day.isValid())
        return;
    widget.setProperty(kDay, QVariant());
    if (day.typeId() == QMetaType::QPalette) {
        widget.setPalette(day.value<QPalette>());
    } else {
        widget.setPalette(QPalette());
        widget.setAttribute(Qt::WA_SetPalette, false);
    }
}

QImage LowLightColors::dimmed(const QImage& image) const
{
    if (image.isNull())
        return image;
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    int top = 0;
    for (int y = 0; y < out.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(out.constScanLine(y));
        for (int x = 0; x < out.width(); ++x)
            top = std::max({top, qRed(row[x]), qGreen(row[x]), qBlue(row[x])});
    }
    const int ceiling = brightestLuminance();
    if (top <= ceiling)
        return out;
    // Scaling every channel by ceiling / top keeps the pattern and puts its brightest channel,
    // and so every pixel's grey level, at or below the ceiling.
    for (int y = 0; y < out.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            row[x] = qRgba(qRed(row[x]) * ceiling / top, qGreen(row[x]) * ceiling / top, qBlue(row[x]) * ceiling / top,
                           qAlpha(row[x]));
    }
    return out;
}

int LowLightColors::dimAlpha() const
{
    // white × (255 − alpha) / 255 ≤ ceiling.
    return std::clamp(255 - brightestLuminance(), 0, 255);
}

} // namespace marlix
