#include "weather/ContourTracer.h"

#include "platform/Format.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <string>

namespace marlix {

namespace {

// Corner c (0 to 3) of cell (i, j).
void cornerOf(int i, int j, int c, int& ci, int& cj)
{
    switch (c & 3) {
    case 0: ci = i; cj = j; break;
    case 1: ci = i; cj = j + 1; break;
    case 2: ci = i + 1; cj = j + 1; break;
    default: ci = i + 1; cj = j; break;
    }
}

bool hasValue(float v)
{
    return v > contourNoValue;  // also false for NaN
}

// The value at corner c of cell (i, j); false when it lies outside the grid or has no value.
bool cornerValue(const ContourGrid& g, int i, int j, int c, double& value)
{
    int ci = 0;
    int cj = 0;
    cornerOf(i, j, c, ci, cj);
    if (ci < 0 || cj < 0 || ci >= g.nx || cj >= g.ny)
        return false;
    const float v = g.values[std::size_t(ci) + std::size_t(g.nx) * std::size_t(cj)];
    if (!hasValue(v))
        return false;
    value = v;
    return true;
}

// Edge e of cell (i, j) as its byte and bit in the edge flags: a vertical edge at x = i between
// rows j and j + 1 is bit 1 of byte i + 1 + nx * j, a horizontal edge at y = j between columns i
// and i + 1 is bit 2 of the same byte. -1 for an edge outside the grid.
long edgeSlot(const ContourGrid& g, int i, int j, int e, std::uint8_t& bit)
{
    int x = i;
    int y = j;
    switch (e & 3) {
    case 0: bit = 1; break;
    case 1: bit = 2; y = j + 1; break;
    case 2: bit = 1; x = i + 1; break;
    default: bit = 2; break;
    }
    const bool vertical = bit == 1;
    if (x < 0 || y < 0 || x >= g.nx || y >= g.ny || (vertical && y > g.ny - 2) || (!vertical && x > g.nx - 2))
        return -1;
    const std::size_t slot = std::size_t(x) + 1 + std::size_t(g.nx) * std::size_t(y);
    return slot < g.edgeFlags.size() ? long(slot) : -1;
}

bool edgeMarked(const ContourGrid& g, int i, int j, int e)
{
    std::uint8_t bit = 0;
    const long slot = edgeSlot(g, i, j, e, bit);
    return slot < 0 || (g.edgeFlags[std::size_t(slot)] & bit) != 0;
}

void markEdge(ContourGrid& g, int i, int j, int e)
{
    std::uint8_t bit = 0;
    const long slot = edgeSlot(g, i, j, e, bit);
    if (slot >= 0)
        g.edgeFlags[std::size_t(slot)] |= bit;
}

// A line may start through edge e of cell (i, j): first corner high, second low, both with a
// value, and the edge not yet crossed at this level.
bool startsHere(const ContourGrid& g, int i, int j, int e, double level)
{
    double a = 0.0;
    double b = 0.0;
    return cornerValue(g, i, j, e, a) && cornerValue(g, i, j, e + 1, b) && a >= level && b < level
           && !edgeMarked(g, i, j, e);
}

} // namespace

int contourLevelDecimals(double interval)
{
    constexpr int kMost = 6;
    if (!(interval > 0.0) || !std::isfinite(interval))
        return 0;
    double scale = 1.0;
    for (int d = 0; d < kMost; ++d, scale *= 10.0) {
        const double scaled = interval * scale;
        if (std::fabs(scaled - std::round(scaled)) <= 1e-9 * std::fmax(1.0, scaled))
            return d;
    }
    return kMost;
}

std::string contourLevelText(double level, double interval)
{
    // Without an interval (a level traced alone), the decimals of the level itself; under 1 in
    // size, two decimals at least, as the labels always had them.
    int decimals = contourLevelDecimals(interval > 0.0 ? interval : std::fabs(level));
    if (std::fabs(level) < 1.0)
        decimals = std::max(decimals, 2);
    // Printed from the double, since a level beyond the int range (a field of values in the
    // billions) has no int to convert to; a level that rounds to zero is not written "-0".
    if (std::fabs(level) < 0.5 * std::pow(10.0, -decimals))
        level = 0.0;
    return format("%.*f", decimals, level);
}

int contourComputeLevels(ContourGrid& g, double request)
{
    g.levelCount = 0;
    const std::size_t count = std::size_t(g.nx > 0 ? g.nx : 0) * std::size_t(g.ny > 0 ? g.ny : 0);
    if (!g.values || count == 0)
        return 0;
    std::size_t n = 0;
    double sum = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const float v = g.values[k];
        if (!hasValue(v) || !std::isfinite(v))
            continue;
        if (n == 0) {
            g.maximum = v;
            g.minimum = v;
        } else {
            g.maximum = std::fmax(g.maximum, v);
            g.minimum = std::fmin(g.minimum, v);
        }
        sum += v;
        ++n;
    }
    if (n == 0 || g.maximum == g.minimum)
        return 0;
    g.mean = sum / double(n);
    double squares = 0.0;
    for (std::size_t k = 0; k < count; ++k) {
        const float v = g.values[k];
        if (hasValue(v) && std::isfinite(v))
            squares += (v - g.mean) * (v - g.mean);
    }
    g.standardDeviation = std::sqrt(squares / double(n - 1));

    double f = 0.0;
    double k = 0.0;
    if (request > 0.0) {
        f = request;
        k = std::trunc(g.maximum - g.minimum) / f + 1.0;
        while (k > 40.0) {
            f *= 2.0;
            k = std::trunc(g.maximum - g.minimum) / f + 1.0;
        }
        k = std::trunc(k);
    } else {
        k = request == 0.0 ? 16.0 : std::fmin(std::trunc(-request), double(contourMaxLevels));
        if (k < 1.0)
            k = 1.0;
        const double step = 4.0 * g.standardDeviation / k;
        if (!(step > 0.0) || !std::isfinite(step))
            return 0;
        const double p = std::pow(10.0, std::floor(std::log10(step)));
        f = std::floor((step + 0.5 * p) / p) * p;
    }
    if (!(f > 0.0) || !std::isfinite(f))
        return 0;
    double h = std::floor(g.minimum / f) * f - std::floor((k - 1.0) / 2.0) * f;
    for (int guard = 0; guard < 1000 && h - f > g.minimum && h - f != h; ++guard)
        h -= f;
    // Levels h + m f below the maximum, at most contourMaxLevels of them.
    int levels = 0;
    while (levels < contourMaxLevels && h + double(levels) * f < g.maximum)
        ++levels;
    g.firstLevel = h;
    g.interval = f;
    g.levelCount = levels;
    return levels > 0 ? 1 : 0;
}

int contourAddPoint(ContourGrid& g, int i, int j, int e, double level)
{
    double a = 0.0;
    double b = 0.0;
    if (!cornerValue(g, i, j, e, a) || !cornerValue(g, i, j, e + 1, b) || a == b)
        return 0;
    const double t = (a - level) / (a - b);
    double x = 0.0;
    double y = 0.0;
    switch (e & 3) {
    case 0: x = i; y = j + t; break;
    case 1: x = i + t; y = j + 1; break;
    case 2: x = i + 1; y = j + 1 - t; break;
    default: x = i + 1 - t; y = j; break;
    }
    const ContourPoint point{float(x / double(g.nx - 1)), float(y / double(g.ny - 1))};
    g.pointBuffer.push_back(point);
    if (g.labelCounter++ % 11 == 0) {
        ContourLabel label;
        label.x = point.x;
        label.y = point.y;
        label.level = level;
        const std::string text = contourLevelText(level, g.interval);
        std::strncpy(label.text, text.c_str(), sizeof label.text - 1);
        g.labels.push_back(label);
    }
    return 1;
}

void contourFollowLine(ContourGrid& g, int i, int j, int e, double level)
{
    g.pointBuffer.clear();
    for (;;) {
        if (!contourAddPoint(g, i, j, e, level))
            break;
        if (edgeMarked(g, i, j, e))
            break;  // back on the first edge of a closed line
        markEdge(g, i, j, e);
        double c = 0.0;
        double d = 0.0;
        if (!cornerValue(g, i, j, e + 2, c) || !cornerValue(g, i, j, e + 3, d))
            break;
        const bool cHigh = c >= level;
        const bool dLow = d <= level;
        int next = e;
        if (!cHigh && !dLow) {
            // Straight across through the opposite edge.
            markEdge(g, i, j, e + 1);
            markEdge(g, i, j, e + 3);
            next = e;
        } else if (cHigh && !dLow) {
            // Out through edge e + 1.
            markEdge(g, i, j, e + 3);
            markEdge(g, i, j, e + 2);
            next = (e + 3) & 3;
        } else if (!cHigh && dLow) {
            // Out through edge e + 3.
            markEdge(g, i, j, e + 2);
            markEdge(g, i, j, e + 1);
            next = (e + 1) & 3;
        } else {
            // A saddle: the half of the range the level lies in decides the way out.
            next = g.upperHalf ? (e + 1) & 3 : (e + 3) & 3;
        }
        switch (next) {
        case 0: ++i; break;
        case 2: --i; break;
        case 3: ++j; break;
        default: --j; break;
        }
        e = next;
    }
    if (!g.pointBuffer.empty())
        g.lines.push_back(ContourLine{g.pointBuffer});
}

void contourTraceFromBorder(ContourGrid& g, int border, double level)
{
    switch (border) {
    case 0:  // left, upward
        for (int j = 0; j <= g.ny - 2; ++j)
            if (startsHere(g, 0, j, 0, level))
                contourFollowLine(g, 0, j, 0, level);
        break;
    case 1:  // top, rightward
        for (int i = 0; i <= g.nx - 2; ++i)
            if (startsHere(g, i, g.ny - 2, 1, level))
                contourFollowLine(g, i, g.ny - 2, 1, level);
        break;
    case 2:  // right, downward
        for (int j = g.ny - 2; j >= 0; --j)
            if (startsHere(g, g.nx - 2, j, 2, level))
                contourFollowLine(g, g.nx - 2, j, 2, level);
        break;
    default:  // bottom, leftward
        for (int i = g.nx - 2; i >= 0; --i)
            if (startsHere(g, i, 0, 3, level))
                contourFollowLine(g, i, 0, 3, level);
        break;
    }
}

void contourTraceInterior(ContourGrid& g, double level)
{
    for (int i = 1; i <= g.nx - 2; ++i)
        for (int j = 0; j <= g.ny - 2; ++j)
            if (startsHere(g, i, j, 0, level))
                contourFollowLine(g, i, j, 0, level);
}

void contourTraceLevels(ContourGrid& g)
{
    for (int m = 0; m < g.levelCount; ++m) {
        const double level = g.firstLevel + double(m) * g.interval;
        g.upperHalf = level >= g.mean;
        std::fill(g.edgeFlags.begin(), g.edgeFlags.end(), std::uint8_t(0));
        for (int border = 0; border < 4; ++border)
            contourTraceFromBorder(g, border, level);
        contourTraceInterior(g, level);
    }
}

void contourBuild(ContourGrid& g, double intervalRequest)
{
    if (g.nx < 2 || g.ny < 2 || !g.values)
        return;  // no cell to trace
    g.edgeFlags.assign(std::size_t(g.ny) * std::size_t(g.nx + 1), 0);
    g.pointBuffer.clear();
    g.pointBuffer.reserve(std::size_t(2) * std::size_t(g.nx) * std::size_t(g.ny) / 16 + 16);
    if (contourComputeLevels(g, intervalRequest))
        contourTraceLevels(g);
    g.edgeFlags = {};
    g.pointBuffer = {};
}

} // namespace marlix
