/*
 * Shows the account's e-mail beside a fixed caption, read from Derovoz's account at construction
 * and at each `update`.
 */
#include "account/InfoPanel.h"

#include "account/AccountPalette.h"
#include "account/Derovoz.h"
#include "account/Sailor.h"
#include "platform/Fonts.h"
#include "store/ui/Label.h"
#include "store/ui/Placement.h"

namespace marlix {

InfoPanel::InfoPanel(QWidget* parent)
    : Panel(parent), accountLabel_(Label::withText(QStringLiteral("Account:"), this)),
      accountField_(Label::withText(QString(), this))
{
    accountLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (Label* label : {accountLabel_, accountField_}) {
        label->setFont(Fonts::named(QStringLiteral("American Typewriter"), 16));
        label->setTextColor(AccountPalette::color(AccountColor::olive));
    }
    // During construction this runs InfoPanel's own `update`, even when a subclass overrides it.
    update();
}

void InfoPanel::update()
{
    const auto account = Derovoz::sailor();
    if (!account)
        return;
    accountField_->setText(account->email());
}

void InfoPanel::layout()
{
    // The caption, aligned right, ends at 4 + 80 = 84, four points before the field.
    placeLeftTop(accountLabel_, 4, 12, 80, 20);
    placeLeftTop(accountField_, 88, 12, 420, 20);
}

} // namespace marlix
