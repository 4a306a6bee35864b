#pragma once
// A GPX file read into memory: what GPXReader reported, in document order, to be handed to the
// lists later in one step. Reading touches no list, so it may run on any thread (a large file
// takes seconds, which the main thread must not spend); replaying it into a sink gives that sink
// exactly the calls a direct read would have given. Qt Core only.

#include "navdata/formats/GPXReader.h"

#include <QString>

#include <cstdint>
#include <stop_token>
#include <vector>

class QIODevice;

namespace marlix {

class GPXDocument {
public:
    // Reads the whole file (or device). A stop request ends the read early: the document then
    // holds what came before it and is not whole, like a document broken at that point.
    static GPXDocument read(const QString& path, std::stop_token stop = {});
    static GPXDocument read(QIODevice& device, std::stop_token stop = {});

    // True when the whole document was read; otherwise error() says why (the reports before the
    // fault are kept and replayed).
    bool whole() const { return whole_; }
    const QString& error() const { return error_; }

    // The reports in the order they were read. The sink's stopRequested is asked every so
    // many reports: true ends the replay there, and the answer is false.
    bool replay(GPXReader::Sink& sink) const;

    qsizetype pointCount() const { return qsizetype(points_.size()); }
    qsizetype trackPointCount() const { return qsizetype(trackPoints_.size()); }

private:
    friend class GPXRecorder;

    enum class Kind : std::uint8_t { waypoint, routeStart, routePoint, routeEnd, segmentStart, trackPoint };
    struct Report {
        Kind kind;
        std::uint32_t index; // into points_, trackPoints_ or routeNames_ by kind
    };

    bool whole_ = false;
    QString error_;
    std::vector<Report> reports_;
    std::vector<GPXPoint> points_;
    std::vector<GPXTrackPoint> trackPoints_;
    std::vector<QString> routeNames_;
};

} // namespace marlix
