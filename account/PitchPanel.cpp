/*
 * Builds a styled panel with an image above a wrapped text, and places both from the panel's
 * current width. The constructor creates and fills the two children; layout() scales the image to
 * the full width and puts the text directly beneath it.
 */
#include "account/PitchPanel.h"

#include "account/AccountImages.h"
#include "account/AccountPalette.h"
#include "account/ImageView.h"
#include "platform/Fonts.h"
#include "store/ui/Label.h"
#include "store/ui/Placement.h"
#include "store/ui/Text.h"

#include <QGraphicsDropShadowEffect>

namespace marlix {

PitchPanel::PitchPanel(QWidget* parent)
    : LayerView(parent), sailorView_(new ImageView(this)), pitchLabel_(Label::withText(QString(), this))
{
    setBackground(AccountPalette::color(AccountColor::navy));
    setCornerRadius(16);
    setBorder(AccountPalette::color(AccountColor::pitchBorder), 2);
    // Offset (3, −3) with y up: right and down on the screen.
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(3, 3);
    shadow->setBlurRadius(8);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.7f));
    setGraphicsEffect(shadow);

    sailorView_->setImage(AccountImages::image(QStringLiteral("Sailor")));
    // Equals the panel's radius of 16 less its border width of 2.
    sailorView_->setTopCornerRadius(14);
    pitchLabel_->setWordWrap(true);
    pitchLabel_->setText(text::localized(QStringLiteral("PITCH")));
    pitchLabel_->setFont(Fonts::named(QStringLiteral("Kodchasan"), 16));
    pitchLabel_->setTextColor(AccountPalette::color(AccountColor::cream));
    pitchLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
}

void PitchPanel::layout()
{
    const double W = width();
    const QImage& image = sailorView_->image();
    // Keeps the picture's proportions: a 400 by 200 image in a panel 300 wide gets a height of
    // 150. Without an image the height is 0, which avoids a division by zero and moves the text to
    // the top.
    const double imageHeight = image.isNull() || image.width() == 0 ? 0 : W * image.height() / image.width();
    placeLeftTop(sailorView_, 0, 0, W, imageHeight);
    placeCenterXTop(pitchLabel_, 0, imageHeight, W - 30, 160);
}

} // namespace marlix
