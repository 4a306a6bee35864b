/*
 * Draws text in a colour that is stored apart from the palette and written into it again, through
 * `inPalette`, at every palette change.
 */
#include "store/ui/Label.h"

#include "platform/DimImages.h"

#include <QEvent>

namespace marlix {

Label* Label::withText(const QString& text, QWidget* parent)
{
    auto* label = new Label(text, parent);
    label->setGeometry(0, 0, 0, 0);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setFrameShape(QFrame::NoFrame);
    label->setAutoFillBackground(false);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

QColor Label::textColor() const
{
    return dayTextColor_.isValid() ? dayTextColor_ : palette().color(QPalette::WindowText);
}

void Label::setTextColor(const QColor& color)
{
    dayTextColor_ = color;
    showTextColor();
}

void Label::showTextColor()
{
    // Without a given colour the palette's own text colour stays.
    if (!dayTextColor_.isValid())
        return;
    QPalette p = palette();
    // Starts from the stored colour, not the palette's present one, so that repeated changes never
    // turn an already turned colour.
    p.setColor(QPalette::WindowText, inPalette(dayTextColor_, p));
    // The same palette again sends no change: this ends where it started.
    setPalette(p);
}

void Label::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        showTextColor();
    QLabel::changeEvent(event);
}

} // namespace marlix
