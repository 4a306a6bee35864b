#pragma once
// The measuring window: the small window that follows the mouse over the chart and shows the
// position under it and, while the user measures a line, the distance, the bearing and the time
// to go along it; and the chart-name label, which nothing shows (the overlay hides it at every
// placement).
//
// Both are frameless child widgets of the chart window, drawn at 80 % opacity: a window manager
// under Wayland does not let a program place its own top-level windows, so a floating window
// could not follow the mouse. Placement points are therefore in the chart window's coordinates
// (y down); the lower-left corner of the window goes to the point.
//
// Positions in degrees (x longitude, y latitude), (-10000, -10000) = none; speed in knots and
// course in degrees, -1000 = none. Main thread only.

#include "core/NavMath.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <memory>

class QLabel;
class QWidget;

namespace marlix {

class NSCogFormatter;
class NSDtwFormatter;
class NSEtaFormatter;
class NSPositionFormatter;
class Preferences;

class PositionController : public QObject {
    Q_OBJECT
public:
    static constexpr float kNoValue = -1000.0f;
    // The window's height with the measured line, and with the position only.
    static constexpr int kTallHeight = 80;
    static constexpr int kShortHeight = 32;

    explicit PositionController(QObject* parent = nullptr);
    ~PositionController() override;

    // Puts the two windows inside `chartWindow` (they go with it from then on). Until then they
    // are kept hidden, while the fields still take their texts.
    void awakeFromNib(QWidget* chartWindow);
    // The preferences (the true or magnetic choice of bearings); without them bearings are true.
    void setPreferencesController(const Preferences* preferences) { preferencesController_ = preferences; }

    Q_INVOKABLE void setSog(float knots) { sog_ = knots; }
    Q_INVOKABLE void setCog(float degrees) { cog_ = degrees; }
    float sog() const { return sog_; }
    float cog() const { return cog_; }

    // Both fields empty for (-10000, -10000).
    void showPosition(const QPointF& position);
    // Empty for equal positions.
    void showDistance(const QPointF& from, const QPointF& to);
    // True or magnetic as the user chose; empty for equal positions.
    void showBearing(const QPointF& from, const QPointF& to);
    // 0 for equal positions and without a speed (0 or -1000) or a course.
    void showTimeToGo(const QPointF& from, const QPointF& to);
    void showChart(const QString& text);

    // The measuring window with its lower-left corner at `point` (chart-window coordinates),
    // tall with `measuring`, in the width of the user's position format; (-10000, -10000) hides
    // it.
    void setPosition(const QPointF& point, bool measuring);
    // The label sized to its text at `point`; (-10000, -10000) hides it.
    void setChart(const QPointF& point);

    // The window's width for a position format (0 to 3; any other is the widest).
    static int widthForPositionFormat(unsigned format);

    QWidget* positionWindow() const { return positionWindow_; }
    QWidget* chartWindow() const { return chartWindow_; }
    QString latitudeText() const;
    QString longitudeText() const;
    QString distanceText() const;
    QString bearingText() const;
    QString timeToGoText() const;
    QString chartText() const;
    // The pixel size of the window's text now: the largest, up to 11, at which its widest text
    // fits the window's width.
    int fontPixelSize() const;
    // The room the fields have for their text in a window `width` wide.
    static int textRoom(int width) { return width - 2 * kSideMargin; }
    static constexpr int kSideMargin = 4;

private:
    // Sizes the window's font for `width` (measured on the widest position of the format and on
    // the texts shown now).
    void fitFont(int width);

    QPointer<QWidget> positionWindow_;
    QPointer<QWidget> chartWindow_;
    // Owned by the windows.
    QLabel* latitudeField_ = nullptr;
    QLabel* longitudeField_ = nullptr;
    QLabel* bearingField_ = nullptr;
    QLabel* distanceField_ = nullptr;
    QLabel* timeToGoField_ = nullptr;
    QLabel* chartField_ = nullptr;
    std::unique_ptr<NSPositionFormatter> longitudePositionFormatter_;
    std::unique_ptr<NSPositionFormatter> latitudePositionFormatter_;
    std::unique_ptr<NSCogFormatter> cogFormatter_;
    std::unique_ptr<NSDtwFormatter> dtwFormatter_;
    std::unique_ptr<NSEtaFormatter> etaFormatter_;
    const Preferences* preferencesController_ = nullptr;
    float sog_ = kNoValue;
    float cog_ = kNoValue;
};

} // namespace marlix
