/*
 * Styles a LayerView once, in the constructor, with a palette background, rounded corners and
 * border.
 */
#include "account/Panel.h"

#include "account/AccountPalette.h"

namespace marlix {

Panel::Panel(QWidget* parent) : LayerView(parent)
{
    setBackground(AccountPalette::color(AccountColor::paper));
    setCornerRadius(16);
    setBorder(AccountPalette::color(AccountColor::olive), 2);
}

} // namespace marlix
