#pragma once
// The compass strip of the GPS and instruments panels: a horizontal window of `range` compass
// degrees centred on the heading, with a triangle under the heading, a red dot at the course to
// the active waypoint, ticks every 5 degrees, labels every 30, and a triangle at the left
// (green) or right (red) edge while the vessel is off the track to that waypoint.
//
// It starts disabled and shows only a ground until the first heading (the palette's window
// colour, the panel's own); disable() blanks it again. Every pixel of it is painted at every
// paint, so nothing the window showed before (the day's ground, when Low Light comes on while the
// strip is blank) stays on screen in it.
// Heading and course are whole degrees, -1000 for none; the cross-track value is -1000.0 for
// none. The variation is subtracted from heading and course before drawing. Main thread only.
//
// Its colours come from its palette: the ground is the palette's base (the fields' ground, which
// the panels darken by dusk and night), scale and heading mark its text; the red and green marks
// are dimmed in a dark palette to no brighter than its text. So Low Light darkens the strip with
// the window around it.

#include <QColor>
#include <QWidget>

#include <cstdint>

namespace marlix {

class NSCompassView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int32_t kNone = -1000;
    static constexpr float kNoXte = -1000.0f;

    explicit NSCompassView(QWidget* parent = nullptr);

    // Enables the view (also when the value is the same but the view is disabled).
    void setHeading(std::int32_t degrees);
    void setCourse(std::int32_t degrees);
    void setXte(float value);
    void setRange(std::int32_t degrees);
    // Stored; enables the view only when a heading is known.
    void setVariation(float degrees);
    // Blank: heading and course become none; range, variation and cross-track stay.
    void disable();

    bool isEnabledStrip() const { return enabled_; }
    std::int32_t heading() const { return heading_; }
    std::int32_t course() const { return course_; }
    float xte() const { return xte_; }
    float variation() const { return variation_; }
    std::int32_t range() const { return range_; }
    // The ground it fills (its palette's base).
    QColor backgroundColor() const;

    // Counts the redraws asked for, so that callers can tell a set that changed nothing.
    std::uint64_t redrawRequests() const { return redrawRequests_; }

    QSize sizeHint() const override { return { 180, 20 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void redraw();

    bool enabled_ = false;
    std::int32_t heading_ = kNone;
    std::int32_t course_ = kNone;
    float xte_ = kNoXte;
    float variation_ = 0.0f;
    std::int32_t range_ = 120;
    std::uint64_t redrawRequests_ = 0;
};

} // namespace marlix
