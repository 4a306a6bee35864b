#pragma once
// The small modal panel in which the user types one coordinate of a waypoint, latitude or
// longitude, in the position format of the units window (0 degrees and minutes with two
// decimals, 1 with three, 2 decimal degrees, 3 degrees, minutes and seconds), with the
// hemisphere picked from a list. OK writes the coordinate back into the waypoint and has the
// chart redraw it at its old and new place.
//
// A modal dialog of its own (not a sheet on a window). Main thread only; created once and
// reused: setWaypoint(), open(), then OK or Cancel.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QComboBox;
class QDialog;
class QLineEdit;
class QPushButton;

namespace marlix {

class Waypoint;

class PositionInputController : public QObject {
    Q_OBJECT
public:
    explicit PositionInputController(QObject* parent = nullptr);
    ~PositionInputController() override;

    void awakeFromNib();
    // Runs the panel modally; returns when close() ends the run.
    void open();
    void close();

    // Prepares the panel for the waypoint's latitude (0) or longitude (1). Nothing for null.
    // The waypoint is not held: the caller keeps it alive through the edit.
    void setWaypoint(const std::shared_ptr<Waypoint>& waypoint, int orientation);

    // Splits a signed coordinate: hemisphere 1 when v > 0 else 0; degrees |v| truncated;
    // minutes and seconds from the remainder. Single precision, as the fields show them.
    static void positionComponents(float value, unsigned& degrees, float& minutes, float& seconds, int& hemisphere);
    static void positionComponents(float value, unsigned& degrees, float& minutes, int& hemisphere);
    static void positionComponents(float value, float& degrees, int& hemisphere);

    float degrees() const;
    float minutes() const;
    float seconds() const;
    // -1 for item 0 (south, west), +1 for item 1, 0 when none is selected.
    int hemisphere() const;
    // The typed coordinate in the current position format, signed by the hemisphere; -10000 for
    // an unknown format.
    float position() const;

    // The typed coordinate when every field the format uses holds a number, a hemisphere is
    // chosen and it lies inside the open range (±90 or ±180); otherwise none, and `why` says
    // which of these failed, `outOfRange` whether it was the range (the fields read).
    std::optional<float> typedCoordinate(QString* why = nullptr, bool* outOfRange = nullptr) const;
    // Applies typedCoordinate() and closes the panel; when there is none, the reason shows in a
    // sheet on the panel, which stays open, and the waypoint stays as it was.
    void onOK();
    void onCancel();

    // ---- widgets (for tests) ----
    QDialog* positionPanel() const { return positionPanel_.get(); }
    QLineEdit* degreesField() const { return degreesField_; }
    QLineEdit* minutesField() const { return minutesField_; }
    QLineEdit* secondsField() const { return secondsField_; }
    QComboBox* hemisphereComboBox() const { return hemisphereComboBox_; }
    QPushButton* okButton() const { return okButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    std::unique_ptr<QDialog> positionPanel_;
    QLineEdit* degreesField_ = nullptr;
    QLineEdit* minutesField_ = nullptr;
    QLineEdit* secondsField_ = nullptr;
    QComboBox* hemisphereComboBox_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* okButton_ = nullptr;
    std::weak_ptr<Waypoint> waypoint_;
    int orientation_ = 0;
};

} // namespace marlix
