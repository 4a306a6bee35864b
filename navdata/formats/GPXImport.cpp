#include "navdata/formats/GPXImport.h"

#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "navdata/formats/FormatFiles.h"
#include "navdata/formats/GPXReader.h"

#include <QFile>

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
            name = WaypointsModel::waypoints()->uniqueName();
        if (name.isEmpty())
            return nullptr;
        std::shared_ptr<Waypoint> w = transfer_.createWaypointFromGPS(name, p.position, p.description, false);
        if (w)
            w->setIconIndex(unsigned(p.icon.isEmpty() ? 0 : WaypointsModel::iconIndex(p.icon)));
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
    std::shared_ptr<Route> route_;
    float rgb_[3];
    formats::ImportedTrackPoints points_;
};

} // namespace

bool GPXImport::import(const QString& path, const QColor& color, GPSTransferDelegate* delegate)
{
    error_.clear();
    if (path.isEmpty()) {
        error_ = QStringLiteral("no file given");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = file.errorString();
        return false;
    }
    setDelegate(delegate);
    Delivery delivery(*this, color);
    return GPXReader::read(file, delivery, &error_);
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
