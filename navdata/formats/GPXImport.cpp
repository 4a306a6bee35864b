#include "navdata/formats/GPXImport.h"

#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "navdata/formats/FormatFiles.h"
#include "navdata/formats/GPXDocument.h"
#include "navdata/formats/GPXReader.h"
#include "platform/MainQueue.h"
#include "platform/ThreadRegistry.h"

#include <QFile>
#include <QSet>

#include <algorithm>

namespace marlix {

namespace {

class Delivery : public GPXReader::Sink {
public:
    Delivery(GPSTransfer& transfer, const QColor& color) : transfer_(transfer)
    {
        const QColor c = color.isValid() ? color.toRgb() : QColor(0, 0, 0);
        rgb_[0] = float(c.redF());
        rgb_[1] = float(c.greenF());
        rgb_[2] = float(c.blueF());
    }

    std::shared_ptr<Waypoint> deliver(const GPXPoint& p)
    {
        if (!p.hasPosition)
            return nullptr;
        QString name = p.name;
        if (Waypoint::normalizedName(name).isEmpty())
            name = uniqueName();
        if (name.isEmpty())
            return nullptr;
        std::shared_ptr<Waypoint> w = transfer_.createWaypointFromGPS(name, p.position, p.description, false);
        if (w)
            w->setIconIndex(unsigned(p.icon.isEmpty() ? 0 : WaypointsModel::iconIndex(p.icon)));
        noteAppended(w.get());
        return w;
    }

    // WaypointsModel::uniqueName without walking the whole list for each unnamed point (a file
    // of many unnamed points cost the square of its length): the names the list holds are
    // gathered once and kept up to date as deliveries append to it, and since they only grow
    // the first free number never goes back.
    QString uniqueName()
    {
        const WaypointsModel* list = WaypointsModel::waypoints();
        if (!takenValid_ || list->revision() != takenRevision_) {
            taken_.clear();
            for (const std::shared_ptr<ChartMarker>& marker : list->chartMarkerArray())
                taken_.insert(marker->name());
            takenValid_ = true;
            takenRevision_ = list->revision();
            takenCount_ = list->count();
            nextNumber_ = 1;
        }
        for (; nextNumber_ <= 9999; ++nextNumber_) {
            const QString name = QStringLiteral("WP%1").arg(nextNumber_, 4, 10, QLatin1Char('0'));
            if (!taken_.contains(name))
                return name;
        }
        return QString();
    }

    // A delivery appended one waypoint to the list, or changed nothing the names depend on;
    // anything else (another list, an insertion elsewhere) is read again at the next need.
    void noteAppended(const Waypoint* delivered)
    {
        if (!takenValid_)
            return;
        const WaypointsModel* list = WaypointsModel::waypoints();
        if (list->revision() == takenRevision_)
            return;
        if (list->revision() == takenRevision_ + 1 && list->count() == takenCount_ + 1 && delivered &&
            list->chartMarkerArray().back().get() == delivered) {
            taken_.insert(list->chartMarkerArray().back()->name());
            takenRevision_ = list->revision();
            takenCount_ = list->count();
        } else {
            takenValid_ = false;
        }
    }

    void waypoint(const GPXPoint& p) override { deliver(p); }

    void routeStart() override { route_ = Route::route(); }

    void routePoint(const GPXPoint& p) override
    {
        if (!route_)
            return;
        if (std::shared_ptr<Waypoint> w = deliver(p))
            route_->addWaypointReference(WaypointReference::withWaypoint(std::move(w)));
    }

    void routeEnd(const QString& name) override
    {
        if (!route_)
            return;
        route_->setName(name);
        RoutesModel::routes()->add(std::move(route_));
        route_.reset();
    }

    void segmentStart() override
    {
        for (float& c : rgb_)
            c += 0.05f;
    }

    void trackPoint(const GPXTrackPoint& p) override
    {
        if (!p.hasPosition)
            return;
        std::shared_ptr<Track> t = points_.make(p.position, rgb_[0], rgb_[1], rgb_[2], p.time);
        t->setCog(p.cog);
        t->setSog(p.sog);
        points_.append(t);
    }

private:
    GPSTransfer& transfer_;
    QSet<QString> taken_;
    bool takenValid_ = false;
    quint64 takenRevision_ = 0;
    qsizetype takenCount_ = 0;
    unsigned nextNumber_ = 1;
    std::shared_ptr<Route> route_;
    float rgb_[3];
    formats::ImportedTrackPoints points_;
};

} // namespace

namespace {

// The document readFirst hands to the imports of its path while its `importHere` runs.
struct ReadAlready {
    const QString* path = nullptr;
    const GPXDocument* document = nullptr;
};
ReadAlready readAlready;

} // namespace

bool GPXImport::import(const QString& path, const QColor& color, GPSTransferDelegate* delegate)
{
    if (readAlready.document && !path.isEmpty() && path == *readAlready.path)
        return import(*readAlready.document, color, delegate);
    return import(GPXDocument::read(path), color, delegate);
}

bool GPXImport::import(const GPXDocument& document, const QColor& color, GPSTransferDelegate* delegate)
{
    setDelegate(delegate);
    Delivery delivery(*this, color);
    document.replay(delivery);
    error_ = document.whole() ? QString() : document.error();
    return document.whole();
}

void GPXImport::readFirst(const QString& path, std::function<void()> importHere)
{
    if (!isGPX(path)) {
        importHere();
        return;
    }
    // The running reads, touched on the main thread only; each is joined when its document
    // arrives there (its body has nothing left to do by then).
    static auto* reads = new std::vector<std::shared_ptr<RegisteredThread>>();
    auto handle = std::make_shared<std::weak_ptr<RegisteredThread>>();
    auto thread = ThreadRegistry::shared().start(
        "GPX read", [handle, path, importHere = std::move(importHere)](std::stop_token stop) mutable {
            auto document = std::make_shared<const GPXDocument>(GPXDocument::read(path, stop));
            if (stop.stop_requested())
                return;
            MainQueue::async([handle, path, document, importHere = std::move(importHere)] {
                if (const auto mine = handle->lock()) {
                    reads->erase(std::remove(reads->begin(), reads->end(), mine), reads->end());
                    mine->join();
                }
                // The quit saved the lists already: what came in now would be lost unsaid.
                if (MainQueue::isQuitting())
                    return;
                const ReadAlready outer = readAlready;
                readAlready = {&path, document.get()};
                importHere();
                readAlready = outer;
            });
        });
    *handle = thread;
    reads->push_back(std::move(thread));
}

bool GPXImport::isGPX(const QString& path)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = file.read(128);
    if (head.size() <= 3)
        return false;
    const qsizetype zero = head.indexOf('\0');
    if (zero >= 0)
        head.truncate(zero);
    return head.contains("<gpx");
}

} // namespace marlix
