#pragma once
// A switch with a caption, on a rounded paper box: the account window's "Auto Download" and
// "Show on Launch". A press on the switch turns it over and calls `onSwitch` once; a click on
// the caption does the same through `flip`. `onSwitch` reads the new state from `toggle()`.

#include "account/LayerView.h"

#include <QAbstractButton>

#include <functional>

class QVariantAnimation;

namespace marlix {

class Label;

// The switch itself: a pill with a knob that slides to the right when on. Its state is its
// own (not Qt's checked state), changed by the Toggle when it is pressed, so it never turns
// over a second time on the release.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);

    bool isOn() const { return on_; }
    // Sets the state; `animated` slides the knob there, otherwise it jumps.
    void setOn(bool on, bool animated = false);
    // Where the knob is drawn, 0 (off) to 1 (on).
    double knobPosition() const { return knob_; }

    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
    double knob_ = 0;
    QVariantAnimation* animation_ = nullptr;
};

class Toggle : public LayerView {
    Q_OBJECT
public:
    explicit Toggle(const QString& text, QWidget* parent = nullptr);

    Switch* toggle() const { return toggle_; }
    Label* label() const { return label_; }
    bool isOn() const { return toggle_->isOn(); }
    // Shows a stored value; calls nothing.
    void setOn(bool on) { toggle_->setOn(on); }

    std::function<void()> onSwitch = [] {};

    // Turns the switch over, animated, then calls onSwitch.
    virtual void flip();
    // The caption's click.
    void onClick() { flip(); }

    void layout() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Switch* toggle_;
    Label* label_;
};

} // namespace marlix
