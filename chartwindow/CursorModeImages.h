#pragma once
// The images of the strip's five cursor-mode cells, drawn here rather than shipped: grab move
// (a four-way arrow), select zoom (a dashed frame and a lens), measure line (a ruler's line with
// end marks), waypoint move (a waypoint's ring with a move arrow) and annotation pen (a pen). The
// normal image is drawn in the strip's dark grey, the alternate (the cell switched on) in the
// selection blue, so the mode in force shows at a glance. In low light the strip is dark: the
// normal image is then drawn in the night ink, and the alternate is a tile in the night selection
// hue at the night chart's brightest light with the image cut out of it in black.

#include <QIcon>
#include <QImage>

namespace marlix {

class CursorModeImages {
public:
    CursorModeImages() = delete;

    static constexpr int kModes = 5;
    static constexpr int kSize = 22;  // points

    // The image of `mode` (0 to 4), normal or alternate, at `scale` pixels a point.
    static QImage image(int mode, bool alternate, qreal scale = 1.0, bool lowLight = false);
    // Both images as one icon: the alternate for the switched-on state.
    static QIcon icon(int mode, bool lowLight = false);
};

} // namespace marlix
