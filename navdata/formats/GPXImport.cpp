#include "navdata/formats/GPXImport.h"

#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsBatch.h"
#include "navdata/WaypointsModel.h"
#include "navdata/formats/CSVImport.h"
#include "navdata/formats/FormatFiles.h"
#include "navdata/formats/GPXDocument.h"
#include "navdata/formats/GPXReader.h"
#include "navdata/formats/KMLImport.h"
#include "navdata/formats/KMLReader.h"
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
            name = names_.next();
        if (name.isEmpty())
            return nullptr;
        std::shared_ptr<Waypoint> w = transfer_.createWaypointFromGPS(name, p.position, p.description, false);
        if (w)
            w->setIconIndex(icons_.of(p.icon));
        names_.noteDelivered(w.get());
        return w;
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
    formats::UniqueWaypointNames names_;
    formats::IconIndexes icons_;
    std::shared_ptr<Route> route_;
    float rgb_[3];
    formats::ImportedTrackPoints points_;
};

} // namespace

bool GPXImport::import(const QString& path, const QColor& color, GPSTransferDelegate* delegate)
{
    if (const GPXDocument* document = formats::ReadAlready<GPXDocument>::of(path))
        return import(*document, color, delegate);
    return import(GPXDocument::read(path), color, delegate);
}

bool GPXImport::import(const GPXDocument& document, const QColor& color, GPSTransferDelegate* delegate)
{
    setDelegate(delegate);
    {
        // One overlay redraw and one outline reload for the whole file, not one per waypoint.
        WaypointsBatch batch(formats::deliveredList(delegate));
        Delivery delivery(*this, color);
        document.replay(delivery);
    }
    error_ = document.whole() ? QString() : document.error();
    return document.whole();
}

void GPXImport::readFirst(const QString& path, std::function<void()> importHere)
{
    if (path.isEmpty()) {
        importHere();
        return;
    }
    // The running reads, touched on the main thread only; each is joined when its document
    // arrives there (its body has nothing left to do by then).
    static auto* reads = new std::vector<std::shared_ptr<RegisteredThread>>();
    auto handle = std::make_shared<std::weak_ptr<RegisteredThread>>();
    // What the thread read, handed to `importHere` on the main thread.
    using Take = std::function<void(const std::function<void()>&)>;
    const auto arrive = [handle](const QString& path, Take take, std::function<void()> importHere) {
        MainQueue::async([handle, path, take = std::move(take), importHere = std::move(importHere)] {
            if (const auto mine = handle->lock()) {
                reads->erase(std::remove(reads->begin(), reads->end(), mine), reads->end());
                mine->join();
            }
            // The quit saved the lists already: what came in now would be lost unsaid.
            if (MainQueue::isQuitting())
                return;
            take(importHere);
        });
    };
    // One thread a file: `read` makes its document, which every import of the path then takes.
    const auto start = [&arrive, &path, &importHere](const char* name, auto read) {
        using Document = decltype(read(path, std::stop_token()));
        return ThreadRegistry::shared().start(
            name, [arrive, path, read, importHere = std::move(importHere)](std::stop_token stop) mutable {
                auto document = std::make_shared<const Document>(read(path, stop));
                if (stop.stop_requested())
                    return;
                arrive(path, [path, document](const std::function<void()>& here) {
                    formats::ReadAlready<Document>::with(path, *document, here);
                }, std::move(importHere));
            });
    };
    // The windows take a GPX file by its content, KML and KMZ by the extension and anything
    // else as CSV: each is read as they will take it.
    std::shared_ptr<RegisteredThread> thread;
    if (isGPX(path))
        thread = start("GPX read", [](const QString& p, std::stop_token stop) { return GPXDocument::read(p, stop); });
    else if (KMLImport::isKML(path))
        thread = start("KML read", [](const QString& p, std::stop_token stop) { return KMLImport::read(p, stop); });
    else
        thread = start("CSV read", [](const QString& p, std::stop_token stop) { return CSVDocument::read(p, stop); });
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
