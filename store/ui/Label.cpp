#include "store/ui/Label.h"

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
    return palette().color(QPalette::WindowText);
}

void Label::setTextColor(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

} // namespace marlix
