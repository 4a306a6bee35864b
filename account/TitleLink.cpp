/*
 * Styles the link once at construction and places its label again whenever the text or the
 * widget's size changes.
 */
#include "account/TitleLink.h"

#include "account/AccountPalette.h"
#include "store/ui/Label.h"
#include "store/ui/Placement.h"

namespace marlix {

TitleLink::TitleLink(QWidget* parent) : Link(parent)
{
    backColor = AccountPalette::color(AccountColor::slate);
    borderColor = AccountPalette::color(AccountColor::sand);
    foreColor = AccountPalette::color(AccountColor::cream);
    cornerRadius = 24;
    showNormal();
    label()->setAlignment(Qt::AlignCenter);
}

QString TitleLink::text() const { return label()->text(); }

void TitleLink::setText(const QString& text)
{
    label()->setText(text);
    // The label still has the old text's size here; without this the new text would sit in it
    // until the next resize.
    layout();
}

void TitleLink::layout()
{
    label()->adjustSize();
    placeCentered(label(), 0, 0, -1, -1);
}

void TitleLink::resizeEvent(QResizeEvent* event)
{
    Link::resizeEvent(event);
    layout();
}

} // namespace marlix
