#pragma once
// The annotation points in drawing order. A segment is a start point and every point after it
// up to the next start point; points before the first start point belong to no segment. Each
// change marks the list changed and asks the chart view to redraw what it touched.
//
// The list is kept in "Preferences/MarlixAnnotate.plist" (kFile), a marker-list file whose
// entries hold "name", "latitude", "longitude", "red", "green", "blue" and "start". Main thread
// only.

#include "navdata/Annotate.h"
#include "navdata/ChartMarkersModel.h"

#include <cstdint>

namespace marlix {

class AnnotateModel : public ChartMarkersModel {
public:
    static constexpr const char* kFile = "Preferences/MarlixAnnotate.plist";

    // The shared list, made on first use and kept for the whole run.
    static AnnotateModel* annotate();

    AnnotateModel() = default;

    // Appends the point, marks the list changed, redraws its segment and counts it in the
    // sequence. Always true (a null point is ignored and answers false).
    bool add(std::shared_ptr<Annotate> point);
    // Removes the whole segment that holds the point. A point not in the list changes
    // nothing; one that belongs to no segment stays, though the list is marked changed.
    void remove(const Annotate* point);
    // Empties the list, marks it changed and redraws every annotation.
    void removeAll() override;

    // The base's changed flag, then a redraw of the point's segment (null: all annotations).
    void setChanged(const Annotate* point);
    using ChartMarkersModel::setChanged;
    // Asks `view` to redraw the segment that holds `point` (null: every annotation); nothing
    // when the point has no start point before it.
    void setNeedsDisplay(ChartMarkerView* view, const Annotate* point) const;

    // Null outside the list.
    std::shared_ptr<Annotate> annotate(qsizetype index) const;
    std::shared_ptr<Annotate> lastAnnotate() const;
    // Null for the last (first) point and for a point not in the list.
    std::shared_ptr<Annotate> nextAnnotate(const Annotate* point) const;
    std::shared_ptr<Annotate> previousAnnotate(const Annotate* point) const;
    // The start point of the point's segment (the point itself when it starts one); null when
    // the point is not in the list or no start point comes before it.
    std::shared_ptr<Annotate> startAnnotate(const Annotate* point) const;

    // Drops every cached segment path (the chart picture was rebuilt).
    void resetPath();

    // The number the next new point takes as its name.
    std::uint32_t sequence() const { return sequence_; }
    void setSequence(std::uint32_t sequence) { sequence_ = sequence; }
    void incrementSequence() { ++sequence_; }

    std::shared_ptr<ChartMarker> newChartMarker() const override;
    // By the names' integer values, then renamed to their places: "0", "1", ...
    void sort() override;

    bool save(const QString& path) { return saveChartMarkers(path); }
    // Appends the file's points and sets the sequence past them; never marks the list changed.
    bool load(const QString& path);

private:
    std::uint32_t sequence_ = 0;
};

} // namespace marlix
