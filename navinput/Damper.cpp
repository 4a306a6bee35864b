#include "navinput/Damper.h"

#include "core/NavMath.h"

namespace marlix {

Damper::Damper(std::uint32_t length) : m_length(length ? length : 1) {}

float Damper::averageCourse(float course)
{
    // Sums are single precision like the samples, so results match a float-only receiver.
    std::size_t n = m_samples.size();
    float sum = 0.0f;
    for (float sample : m_samples)
        sum += sample;
    if (n > 0) {
        const float mean = sum / static_cast<float>(n);
        float shift = 0.0f;
        if (mean > 300.0f && course < 90.0f)
            shift = -360.0f;
        else if (course > 300.0f && mean < 90.0f)
            shift = 360.0f;
        if (shift != 0.0f) {
            sum = 0.0f;
            for (float& sample : m_samples) {
                sample += shift;
                sum += sample;
            }
        }
        const float difference = sum / static_cast<float>(n) - course;
        if (m_criticalAngle > 0.0f && (difference > m_criticalAngle || -difference > m_criticalAngle)) {
            reset();
            sum = 0.0f;
            n = 0;
        }
    }
    m_samples.push_back(course);
    if (m_samples.size() > m_length)
        m_samples.pop_front();
    return NavMath::fixBearing((sum + course) / static_cast<float>(n + 1));
}

float Damper::averageSpeed(float value)
{
    m_samples.push_back(value);
    if (m_samples.size() > m_length)
        m_samples.pop_front();
    float sum = 0.0f;
    for (float sample : m_samples)
        sum += sample;
    return sum / static_cast<float>(m_samples.size());
}

} // namespace marlix
