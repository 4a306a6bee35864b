#pragma once
// The scroll-to-position panel the chart's context menu opens: the user types (or edits
// through the position entry panel) a latitude and a longitude, and the chart scrolls there.
// A modal dialog; the overlay opens it and then asks scrollTo() for the chosen position
// ((-10000, -10000) after Cancel). It opens at the chart's centre. A character the position
// format has no use for is refused as it is typed, and the line under the fields says which and
// how a coordinate is typed. A coordinate that does not read whole in the position
// format (a degree sign left out, an empty field) is refused with the reason in a sheet on the
// panel, which stays open: it is never taken as 0 or as the last position. Main thread only.

#include "core/NoPosition.h"

#include <QObject>
#include <QPointF>

#include <memory>
#include <optional>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;

namespace marlix {

class NSPositionFormatter;
class PositionInputController;
class Waypoint;

class ScrollToController : public QObject {
    Q_OBJECT
public:
    explicit ScrollToController(QObject* parent = nullptr);
    ~ScrollToController() override;

    // The position entry panel (not owned); without one the Set buttons do nothing.
    void setPositionInputController(PositionInputController* controller) { positionInputController_ = controller; }
    void awakeFromNib();

    // Resets the point, puts `centreOnGPS` (the chart's centre; 0 when unknown) in the fields,
    // then runs the panel modally until it closes.
    void open(QPointF centreOnGPS = noPosition<QPointF>());
    void close();
    void onSetLatitude() { editPosition(0); }
    void onSetLongitude() { editPosition(1); }
    // The fields' values go to the holder waypoint, the entry panel edits one coordinate of it,
    // and both fields show the result.
    void editPosition(int which);
    void onScrollTo();
    void onCancel();
    QPointF scrollTo() const { return scrollToPoint_; }

    QDialog* scrollToPanel() const { return scrollToPanel_.get(); }
    QLineEdit* latitudeField() const { return latitudeField_; }
    QLineEdit* longitudeField() const { return longitudeField_; }
    QPushButton* scrollToButton() const { return scrollToButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* setLatitudeButton() const { return setLatitudeButton_; }
    QPushButton* setLongitudeButton() const { return setLongitudeButton_; }
    // Says under the fields why a character typed was refused (empty while none was).
    QLabel* refusedLabel() const { return refusedLabel_; }

private:
    // A field's text as signed degrees; nullopt when it does not read in the current format,
    // and then `why` says so: the text and the formatter's reason.
    std::optional<double> fieldValue(const QLineEdit* field, const NSPositionFormatter& formatter,
                                     QString* why = nullptr, bool* outOfRange = nullptr) const;
    void showWaypoint();
    // The line under the fields: `refused` cannot be typed, and how the coordinate is typed.
    void sayRefused(const QString& refused, const NSPositionFormatter& formatter);
    // The fields that read go to the holder; false, with the reasons, when one does not, and
    // `outOfRange` says whether every field refused read but lay out of range.
    bool takeFields(QString* why = nullptr, bool* outOfRange = nullptr);

    PositionInputController* positionInputController_ = nullptr;
    std::shared_ptr<Waypoint> waypoint_;
    std::unique_ptr<QDialog> scrollToPanel_;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* scrollToButton_ = nullptr;
    QPushButton* setLatitudeButton_ = nullptr;
    QPushButton* setLongitudeButton_ = nullptr;
    QLineEdit* latitudeField_ = nullptr;
    QLineEdit* longitudeField_ = nullptr;
    QLabel* refusedLabel_ = nullptr;
    QPointF scrollToPoint_ = noPosition<QPointF>();
    std::unique_ptr<NSPositionFormatter> latitudePositionFormatter_;
    std::unique_ptr<NSPositionFormatter> longitudePositionFormatter_;
};

} // namespace marlix
