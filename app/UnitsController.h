#pragma once
// The units window: a small modal panel with one list per displayed quantity (position format,
// boat speed, depth, distance, wind speed, temperature). The entry index of every list is the
// unit code of UnitsModel. The preferences window opens it and asks changed() afterwards to know
// whether everything that shows units must be refreshed.
//
// Created by the main interface (MainInterface), which also wakes it; lives for the whole run.
// Main thread only.

#include "core/WindowController.h"

#include <QObject>

#include <memory>

class QComboBox;
class QDialog;

namespace marlix {

class UnitsModel;

class UnitsController : public WindowController {
    Q_OBJECT
public:
    // Works on the shared model and loads its settings, so the choices are in place as soon as
    // the main interface has made the controller.
    explicit UnitsController(QObject* parent = nullptr);
    // Works on `model` (not owned; must outlive the controller) and loads its settings.
    explicit UnitsController(UnitsModel* model, QObject* parent = nullptr);
    ~UnitsController() override;

    // Builds the panel, fills its lists and centres it on the screen.
    void awakeFromNib() override;

    // The model's settings keys: loadSettings reads them (done by the constructor); saveSettings
    // writes them into the settings store at quit (without writing the store to disk).
    void loadSettings() override;
    void saveSettings() override;

    // Selects the model's current codes in the lists, clears changed() and runs the panel
    // modally; returns when the panel has been closed.
    void open();
    // The same as open() but returns at once, leaving the panel open and not modal; the panel
    // then closes through its buttons as usual. For hosts that run their own loop, and tests.
    void openModeless();

    // Copies the selected entry of every list into the model (position format, distance, depth,
    // boat speed, wind speed, temperature), sets changed() and closes: even when nothing was
    // changed, accepting counts as a change.
    void onAccept();
    // Closes without touching the model or changed().
    void onCancel();
    // Ends the modal run of the panel (if any) and closes it.
    void close();

    // Whether the user accepted the panel since it was last opened.
    bool changed() const { return changed_; }

    UnitsModel* model() const { return model_; }

    // The panel and its lists (null before awakeFromNib or open).
    QDialog* unitsPanel() const { return unitsPanel_.get(); }
    QComboBox* positionFormatUnitsComboBox() const { return positionFormatUnitsComboBox_; }
    QComboBox* boatSpeedUnitsComboBox() const { return boatSpeedUnitsComboBox_; }
    QComboBox* depthUnitsComboBox() const { return depthUnitsComboBox_; }
    QComboBox* distanceUnitsComboBox() const { return distanceUnitsComboBox_; }
    QComboBox* windSpeedUnitsComboBox() const { return windSpeedUnitsComboBox_; }
    QComboBox* temperatureUnitsComboBox() const { return temperatureUnitsComboBox_; }

private:
    void buildPanel();
    void selectCurrentCodes();

    UnitsModel* model_;
    std::unique_ptr<QDialog> unitsPanel_;
    QComboBox* positionFormatUnitsComboBox_ = nullptr;
    QComboBox* boatSpeedUnitsComboBox_ = nullptr;
    QComboBox* depthUnitsComboBox_ = nullptr;
    QComboBox* distanceUnitsComboBox_ = nullptr;
    QComboBox* windSpeedUnitsComboBox_ = nullptr;
    QComboBox* temperatureUnitsComboBox_ = nullptr;
    bool changed_ = false;
};

} // namespace marlix
