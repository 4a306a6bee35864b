#pragma once
// A moving average over the last few readings of one stream: a course or heading in degrees,
// whose average must survive the step from 359 to 0 and must let go of its history when the
// vessel really turns, or a plain value such as a speed.
//
// Course samples are held unnormalised: near north the held samples are shifted by 360 in
// either direction so they stay next to the new one (-2 and 361 are normal); only results are
// brought into 0 to 359.9999. The course mean covers the held samples and the new one before
// the oldest is dropped, so a full window of N averages N + 1 values; the speed mean covers at
// most N values. Owners feed it on the main thread; it is not locked.

#include <cstdint>
#include <deque>

namespace marlix {

class Damper {
public:
    static constexpr float kDefaultCriticalAngle = 45.0f;

    // A length of 0 is taken as 1.
    explicit Damper(std::uint32_t length);

    // Adds the sample and returns the smoothed course in degrees, 0 to 359.9999. A sample that
    // differs from the mean by more than the critical angle restarts the window from itself.
    float averageCourse(float course);
    // Adds the sample and returns the mean of the held samples; never shifts or restarts.
    float averageSpeed(float value);

    void reset() { samples_.clear(); }
    std::uint32_t count() const { return static_cast<std::uint32_t>(samples_.size()); }
    std::uint32_t length() const { return length_; }
    float criticalAngle() const { return criticalAngle_; }
    // 0 or less switches the restart off.
    void setCriticalAngle(float degrees) { criticalAngle_ = degrees; }

private:
    std::deque<float> samples_; // oldest first
    std::uint32_t length_;
    float criticalAngle_ = kDefaultCriticalAngle;
};

} // namespace marlix
