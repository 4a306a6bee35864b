/*
 * Builds widgets that panels have in common and keeps a panel's look and proportions. Labels and
 * views are created as children of the owner, given an object name and then placed in a layout.
 * The two functions at the end add a single ready view to a layout the caller supplies.
 */
#include "core/PanelFields.h"

#include "core/Alert.h"
#include "core/NSCompassView.h"
#include "platform/NSDataReadyView.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>

#include <cmath>

namespace marlix {

PanelFieldGrid::PanelFieldGrid(QWidget* owner, int valueWidth)
    : owner_(owner)
    , grid_(new QGridLayout)
    , valueWidth_(valueWidth)
{
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(1, 1);
}

// Overwrites both pointers; the owner widget deletes the labels. The name "speed" gives
// "speedLabelField" and "speedField".
void PanelFieldGrid::add(const char* name, const char* key, QLabel*& caption, QLabel*& value)
{
    caption = new QLabel(Alert::localizedStringWithKey(QString::fromLatin1(key)), owner_);
    caption->setObjectName(QString::fromLatin1(name) + QStringLiteral("LabelField"));
    value = new QLabel(owner_);
    value->setObjectName(QString::fromLatin1(name) + QStringLiteral("Field"));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setMinimumWidth(valueWidth_);
    grid_->addWidget(caption, row_, 0);
    grid_->addWidget(value, row_, 1);
    ++row_;
}

void setPanelTransparent(QWidget* panel, QPushButton* button, bool on)
{
    if (button->isChecked() != on)
        button->setChecked(on);
    // Read before setWindowFlag hides the window, so that a panel that was already hidden is not
    // brought up.
    const bool visible = panel->isVisible();
    panel->setWindowOpacity(on ? 0.7 : 1.0);
    panel->setWindowFlag(Qt::NoDropShadowWindowHint, on);
    if (visible)
        panel->show(); // a change of flags hides a shown window
}

bool keepPanelShape(QWidget* panel, const QEvent* event, bool& resizing)
{
    // The resize below can deliver another resize event before it returns; the flag makes that
    // nested call answer false.
    if (event->type() != QEvent::Resize || resizing)
        return false;
    const int width = static_cast<const QResizeEvent*>(event)->size().width();
    QSize wanted(width, panel->height());
    const QSize minimum = panel->minimumSize();
    if (minimum.width() > 0 && minimum.height() > 0) {
        const double ratio = double(minimum.width()) / double(minimum.height());
        // With a minimum of 300 by 200 the ratio is 1.5, so a width of 450 gives a height of 300.
        // Unless both minimum sides are set, the current height stays.
        wanted.setHeight(static_cast<int>(std::lround(width / ratio)));
    }
    if (wanted != panel->size()) {
        resizing = true;
        panel->resize(wanted);
        resizing = false;
    }
    return true;
}

NSCompassView* addPanelCompassView(QBoxLayout* layout, QWidget* owner)
{
    auto* view = new NSCompassView(owner);
    view->setObjectName(QStringLiteral("compassView"));
    view->setMinimumHeight(20);
    layout->addWidget(view);
    return view;
}

NSDataReadyView* addPanelDataReadyView(QBoxLayout* row, QWidget* owner)
{
    auto* view = new NSDataReadyView(owner);
    view->setObjectName(QStringLiteral("dataReadyView"));
    view->setFixedSize(16, 16);
    row->addWidget(view);
    return view;
}

} // namespace marlix
