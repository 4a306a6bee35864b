#pragma once
// The transponder's panel: a small modal panel with a stepper for the interval in minutes, the
// interval shown as hours and minutes (or "Off"), and the recipients field. Set hands valid
// recipients and the interval to the transponder, which saves them and starts again; invalid
// recipients get "NSRecipientsInvalid" as a sheet and the panel stays open. A locked
// transponder ("lock" in its property list) does not open the panel ("NSLocked").
//
// Its menu entry, GPS ▸ Position Transponder…, is made here and placed by the main interface.
// Created by the main interface, which wakes it: waking loads the property list into the
// transponder and starts it. It keeps nothing in the settings store. Main thread only.

#include "core/WindowController.h"

#include <memory>

class QAction;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace marlix {

class TransponderModel;

class TransponderController : public WindowController {
    Q_OBJECT
public:
    // The stepper's range and increment (minutes): a whole day at most, in quarters of an
    // hour, so every interval the panel offers outlasts the stored floor of 900 s and is read
    // back as set.
    static constexpr int kMaximumMinutes = 24 * 60;
    static constexpr int kStepMinutes = 15;

    // Works on the shared transponder.
    explicit TransponderController(QObject* parent = nullptr);
    // Works on `model` (not owned; must outlive the controller).
    explicit TransponderController(TransponderModel* model, QObject* parent = nullptr);
    ~TransponderController() override;

    // Loads "Preferences/MarlixTransponder.plist" into the transponder, starts it and centres
    // the panel.
    void awakeFromNib() override;

    // The menu entry's action: "NSLocked" when the transponder is locked, else open().
    void onGPSTransponder();
    // Fills the stepper (interval in minutes) and the recipients field, shows the interval and
    // runs the panel modally; returns when the panel has closed.
    void open();
    // The interval field: "%2u hrs %02u mins" of the stepper's minutes, or "NSOff" at 0.
    void show();
    void onFrequency();
    // Valid recipients: they and the interval go to the transponder, which saves and starts
    // again, and the panel closes. Invalid: "NSRecipientsInvalid" as a sheet; the panel stays.
    void onSet();
    void onCancel();
    // Ends the panel's modal run and closes it.
    void close();
    bool validateMenuItem(const QAction* item) const;

    // The interval field's text for an interval in minutes.
    static QString intervalText(int minutes);

    TransponderModel* model() const { return model_; }
    QAction* gpsTransponderMenuItem() const { return gpsTransponderMenuItem_; }
    // The panel and its controls (null before awakeFromNib or open).
    QDialog* transponderPanel() const { return transponderPanel_.get(); }
    QSpinBox* frequencyStepper() const { return frequencyStepper_; }
    QLabel* frequencyField() const { return frequencyField_; }
    QLineEdit* recipientsField() const { return recipientsField_; }
    QPushButton* setButton() const { return setButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    void buildPanel();

    TransponderModel* model_;
    QAction* gpsTransponderMenuItem_ = nullptr;
    std::unique_ptr<QDialog> transponderPanel_;
    QSpinBox* frequencyStepper_ = nullptr;
    QLabel* frequencyField_ = nullptr;
    QLineEdit* recipientsField_ = nullptr;
    QPushButton* setButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

} // namespace marlix
