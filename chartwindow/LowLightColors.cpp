#include "chartwindow/LowLightColors.h"

#include "charts/s52/S52Cols.h"
#include "charts/s52/S52Model.h"
#include "platform/DimImages.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPixmap>
#include <QToolTip>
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

// The application's palettes by day, taken before the first night one replaced them.
struct DayPalettes {
    QPalette application;
    QPalette toolTip;
};

bool& applicationNight()
{
    static bool on = false;
    return on;
}

// At night, a message box's picture (its warning or information icon, drawn bright by the style)
// is dimmed as the box shows: it is made after the palette changed, whoever made it.
class NightMessageIcons : public QObject {
public:
    explicit NightMessageIcons(const LowLightColors& colours) : QObject(qApp), colours_(colours) {}
    NightMessageIcons(const NightMessageIcons&) = delete;
    NightMessageIcons& operator=(const NightMessageIcons&) = delete;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !applicationNight())
            return false;
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (!box || box->property(kDimmed).toBool() || box->iconPixmap().isNull())
            return false;
        const QPixmap icon = box->iconPixmap();
        QPixmap dimmed = QPixmap::fromImage(colours_.dimmed(icon.toImage()));
        dimmed.setDevicePixelRatio(icon.devicePixelRatio());
        box->setIconPixmap(dimmed);
        box->setProperty(kDimmed, true);
        return false;
    }

private:
    static constexpr const char* kDimmed = "marlixNightIcon";
    const LowLightColors colours_;
};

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

QColor LowLightColors::switchedOn() const
{
    // Up to the ceiling on its brightest channel (and so at or under it in grey).
    const QRgb c = selection_.rgb();
    const int top = std::max({qRed(c), qGreen(c), qBlue(c), 1});
    const int ceiling = brightestLuminance();
    return top >= ceiling ? dimmedTo(selection_, ceiling)
                          : QColor(qRed(c) * ceiling / top, qGreen(c) * ceiling / top, qBlue(c) * ceiling / top);
}

QColor LowLightColors::faintInk() const
{
    return QColor::fromRgbF(ink_.redF() * 0.55f, ink_.greenF() * 0.55f, ink_.blueF() * 0.55f);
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
        // Half the selection's light: the style draws a filled slider groove and a selected
        // row's edges lighter than the highlight itself.
        p.setColor(group, QPalette::Highlight, dimmedTo(selection_, brightestLuminance() / 2));
        p.setColor(group, QPalette::HighlightedText, paper_);
        p.setColor(group, QPalette::ToolTipBase, paper_);
        p.setColor(group, QPalette::ToolTipText, ink_);
        p.setColor(group, QPalette::PlaceholderText, stripEdge_);
        p.setColor(group, QPalette::Link, selection_);
        p.setColor(group, QPalette::LinkVisited, selection_);
        const QColor text = group == QPalette::Disabled ? stripEdge_ : ink_;
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::BrightText, text);
        // A button that cannot be pressed is lettered at about half the ink of one that can
        // ("Previous", lettered almost alike, looked enabled when it was not). (A face of the
        // window's colour would tell them apart too, but the style lights the edges of such a face
        // over the ceiling.)
        p.setColor(group, QPalette::ButtonText, group == QPalette::Disabled ? faintInk() : ink_);
        // The style etches disabled text with the light colour one pixel off: in the edge grey
        // that doubled a disabled menu entry's letters, which then looked bolder than an enabled
        // one's. Etched in black, the shadow falls away on the dark ground.
        if (group == QPalette::Disabled)
            p.setColor(group, QPalette::Light, paper_);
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

void LowLightColors::applyToApplication(bool lowLight) const
{
    static DayPalettes* day = nullptr;
    if (!day) {
        day = new DayPalettes{QApplication::palette(), QToolTip::palette()};  // kept for the run
        qApp->installEventFilter(new NightMessageIcons(*this));
    }
    if (lowLight == applicationNight())
        return;
    applicationNight() = lowLight;
    QApplication::setPalette(lowLight ? palette() : day->application);
    QToolTip::setPalette(lowLight ? palette() : day->toolTip);
}

bool LowLightColors::applicationLowLight() { return applicationNight(); }

QImage LowLightColors::dimmed(const QImage& image) const
{
    return dimmedTo(image, brightestLuminance());
}

int LowLightColors::dimAlpha() const
{
    // white × (255 − alpha) / 255 ≤ ceiling.
    return std::clamp(255 - brightestLuminance(), 0, 255);
}

} // namespace marlix
