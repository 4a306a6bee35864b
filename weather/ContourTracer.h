#pragma once
// Contour lines of a rectangular grid of floats: the grid's statistics, a set of levels, and
// for each level every line through the grid as a polyline, with labels along the lines.
// Standard library only; knows nothing of GRIB or charts.
//
// Grid: nx columns, ny rows; the value of column i, row j is values[i + nx * j]. A value of
// -1000 or less (or NaN) means "no value": it enters no statistics, and an edge with such a
// corner has no crossing, so a line that reaches it ends there.
//
// Output points are grid-relative: x = column position / (nx - 1), y = row position / (ny - 1),
// so the grid spans [0, 1] on both axes (row 0 at y = 0).
//
// Cells and edges (for tracing): cell (i, j), 0 <= i <= nx - 2, 0 <= j <= ny - 2, has the
// corners 0 (i, j), 1 (i, j + 1), 2 (i + 1, j + 1), 3 (i + 1, j); edge k runs from corner k to
// corner k + 1 (mod 4): edge 0 at x = i, 1 at y = j + 1, 2 at x = i + 1, 3 at y = j. A line
// enters a cell through an edge whose first corner is high (>= level) and whose second is low
// (< level), so the high side is always on the same hand.

#include <cstdint>
#include <string>
#include <vector>

namespace marlix {

// Values at or below this mean "no value".
inline constexpr float contourNoValue = -1000.0f;

// Never more levels than this, whatever the data (a single outlier can stretch the range far
// beyond the standard deviation the automatic interval is made from).
inline constexpr int contourMaxLevels = 200;

struct ContourPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct ContourLine {
    std::vector<ContourPoint> points;
};

struct ContourLabel {
    float x = 0.0f;
    float y = 0.0f;
    double level = 0.0;  // the level of the line it stands on
    char text[20] = {};  // contourLevelText of the level; NUL-terminated, longer texts are cut
};

struct ContourGrid {
    // Set by the caller.
    int nx = 0;
    int ny = 0;
    const float* values = nullptr;  // nx * ny values, not owned

    // Written by contourComputeLevels (statistics over every value above -1000, in double).
    double maximum = 0.0;
    double minimum = 0.0;
    double mean = 0.0;
    double standardDeviation = 0.0;
    double firstLevel = 0.0;
    double interval = 0.0;
    int levelCount = 0;             // levels firstLevel + k x interval, all below the maximum

    // Set while a level is traced: the level is at or above the mean (decides saddle cells).
    bool upperHalf = false;

    // Working buffers of one contourBuild call.
    std::vector<std::uint8_t> edgeFlags;  // ny x (nx + 1) bytes
    std::vector<ContourPoint> pointBuffer;

    // Results, owned by the record.
    std::vector<ContourLine> lines;
    std::vector<ContourLabel> labels;

    // Points added so far; every point for which it is a multiple of 11 (before it counts the
    // point) gets a label. Carried by the record, so the same grid always gets the same labels.
    std::uint64_t labelCounter = 0;
};

// The decimals that write every level of that interval as it is: none for a whole interval
// (1, 2, 5, 10 ...), one for 0.8, two for 0.25; at most 6.
int contourLevelDecimals(double interval);

// A label's text: the level with the decimals of its interval (of the level itself without an
// interval; two at least under 1 in size),
// so each level of a view has a text of its own and states the level as it is. A level cut to
// whole units made 1000.8 and 1000.0 both "1000" on an interval of 0.8.
std::string contourLevelText(double level, double interval);

// Computes the levels and traces them. Interval request: above 0 a fixed interval (doubled
// until there are at most 40 levels); 0 sixteen levels with an automatic interval; below 0 its
// absolute value as the number of levels with an automatic interval.
void contourBuild(ContourGrid& grid, double intervalRequest);

// 1 when there are levels to trace, 0 when there is no value or every value is the same.
int contourComputeLevels(ContourGrid& grid, double intervalRequest);

// Traces every computed level: from the four borders (0 left, 1 top, 2 right, 3 bottom), then
// from the interior.
void contourTraceLevels(ContourGrid& grid);
void contourTraceFromBorder(ContourGrid& grid, int border, double level);
void contourTraceInterior(ContourGrid& grid, double level);

// Follows one line from cell (i, j), entering through `edge`, and appends it to the lines.
void contourFollowLine(ContourGrid& grid, int i, int j, int edge, double level);

// Adds the crossing of `level` on edge `edge` of cell (i, j) to the point buffer (and a label
// when its turn comes); 1 when added, 0 when the edge has no crossing.
int contourAddPoint(ContourGrid& grid, int i, int j, int edge, double level);

} // namespace marlix
