/*
 * Records the calls GPXReader makes while it parses and plays them back later into another sink.
 * Reports lie in one list in document order, each a kind and an index into the vector that holds
 * its data, so different payloads keep their common order. Reading fills the document through the
 * recorder; replay() only reads it, so one document can be replayed more than once.
 */
#include "navdata/formats/GPXDocument.h"

#include <QFile>

namespace marlix {

class GPXRecorder : public GPXReader::Sink {
public:
    GPXRecorder(GPXDocument& document, std::stop_token stop) : d_(document), stop_(std::move(stop)) {}

    void waypoint(const GPXPoint& p) override { point(GPXDocument::Kind::waypoint, p); }
    void routeStart() override { d_.reports_.push_back({GPXDocument::Kind::routeStart, 0}); }
    void routePoint(const GPXPoint& p) override { point(GPXDocument::Kind::routePoint, p); }
    void routeEnd(const QString& name) override
    {
        // The index is the vector's size before the push, which is where the name lands; the two
        // lines must keep this order.
        d_.reports_.push_back({GPXDocument::Kind::routeEnd, std::uint32_t(d_.routeNames_.size())});
        d_.routeNames_.push_back(name);
    }
    void segmentStart() override { d_.reports_.push_back({GPXDocument::Kind::segmentStart, 0}); }
    void trackPoint(const GPXTrackPoint& p) override
    {
        d_.reports_.push_back({GPXDocument::Kind::trackPoint, std::uint32_t(d_.trackPoints_.size())});
        d_.trackPoints_.push_back(p);
    }
    bool stopRequested() const override { return stop_.stop_requested(); }

private:
    // Waypoints and route points share points_, told apart by kind: a waypoint, a route start and
    // a route point get the indexes 0, 0 (not used by replay) and 1.
    void point(GPXDocument::Kind kind, const GPXPoint& p)
    {
        d_.reports_.push_back({kind, std::uint32_t(d_.points_.size())});
        d_.points_.push_back(p);
    }

    GPXDocument& d_;
    std::stop_token stop_;
};

GPXDocument GPXDocument::read(const QString& path, std::stop_token stop)
{
    GPXDocument document;
    if (path.isEmpty()) {
        document.error_ = QStringLiteral("no file given");
        return document;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        document.error_ = file.errorString();
        return document;
    }
    // The device overload starts a document of its own; the one above only carries an early error.
    return read(file, std::move(stop));
}

GPXDocument GPXDocument::read(QIODevice& device, std::stop_token stop)
{
    GPXDocument document;
    GPXRecorder recorder(document, std::move(stop));
    document.whole_ = GPXReader::read(device, recorder, &document.error_);
    return document;
}

bool GPXDocument::replay(GPXReader::Sink& sink) const
{
    std::size_t count = 0;
    for (const Report& r : reports_) {
        // Asked before the 1024th report is handed on, so a stop there leaves 1023 delivered; a
        // shorter document is replayed without asking.
        if (++count % 1024 == 0 && sink.stopRequested())
            return false;
        switch (r.kind) {
        case Kind::waypoint:
            sink.waypoint(points_[r.index]);
            break;
        case Kind::routeStart:
            sink.routeStart();
            break;
        case Kind::routePoint:
            sink.routePoint(points_[r.index]);
            break;
        case Kind::routeEnd:
            sink.routeEnd(routeNames_[r.index]);
            break;
        case Kind::segmentStart:
            sink.segmentStart();
            break;
        case Kind::trackPoint:
            sink.trackPoint(trackPoints_[r.index]);
            break;
        }
    }
    return true;
}

} // namespace marlix
