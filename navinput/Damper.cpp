/*
 * Averages a stream of readings over a sliding window; for courses it first moves the held samples
 * next to the new one, so that north is no break in the mean.
 */
#include "navinput/Damper.h"

#include "core/NavMath.h"

namespace marlix {

Damper::Damper(std::uint32_t length) : length_(length ? length : 1) {}

float Damper::averageCourse(float course)
{
    // Sums are single precision like the samples, so results match a float-only receiver.
    std::size_t n = samples_.size();
    float sum = 0.0f;
    for (float sample : samples_)
        sum += sample;
    if (n > 0) {
        const float mean = sum / static_cast<float>(n);
        float shift = 0.0f;
        if (mean > 300.0f && course < 90.0f)
            shift = -360.0f;
        else if (course > 300.0f && mean < 90.0f)
            shift = 360.0f;
        // Held 358 and 359 with a new 2: both move by -360 to -2 and -1, the sum is -3, and the
        // result is (-3 + 2) / 3 = -0.33, which fixBearing brings to about 359.67.
        if (shift != 0.0f) {
            sum = 0.0f;
            for (float& sample : samples_) {
                sample += shift;
                sum += sample;
            }
        }
        const float difference = sum / static_cast<float>(n) - course;
        if (criticalAngle_ > 0.0f && (difference > criticalAngle_ || -difference > criticalAngle_)) {
            // With the sum and count at zero too, this call returns the new course alone.
            reset();
            sum = 0.0f;
            n = 0;
        }
    }
    samples_.push_back(course);
    if (samples_.size() > length_)
        samples_.pop_front();
    return NavMath::fixBearing((sum + course) / static_cast<float>(n + 1));
}

float Damper::averageSpeed(float value)
{
    samples_.push_back(value);
    if (samples_.size() > length_)
        samples_.pop_front();
    float sum = 0.0f;
    for (float sample : samples_)
        sum += sample;
    return sum / static_cast<float>(samples_.size());
}

} // namespace marlix
