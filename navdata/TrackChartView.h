#pragma once
// What the track list asks of a chart view that draws tracks: rebuild the track paths, and
// redraw the area of one point and its segments to its neighbours (null: the whole track
// layer). A chart view that does not implement this interface does not answer the requests.
// Main thread only.

namespace marlix {

class Track;

class TrackChartView {
public:
    virtual ~TrackChartView() = default;
    virtual void buildTrackPaths() = 0;
    virtual void setNeedsDisplayForTrack(const Track* point) = 0;
};

} // namespace marlix
