#include "navdata/formats/KMLImport.h"

#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "navdata/formats/FormatFiles.h"
#include "navdata/formats/KMLReader.h"
#include "platform/Archive.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace marlix {

namespace {

class Delivery : public KMLReader::Sink {
public:
    explicit Delivery(KMLImport& importer) : importer_(importer) {}

    bool placemark(const KMLPlacemark& p) override
    {
        if (!p.hasPosition)
            return false;
        QString name = p.name;
        if (Waypoint::normalizedName(name).isEmpty())
            name = WaypointsModel::waypoints()->uniqueName();
        if (name.isEmpty())
            return false;
        std::shared_ptr<Waypoint> w = importer_.createWaypointFromGPS(name, p.position, p.description, false);
        if (!w)
            return false;
        w->setIconIndex(unsigned(p.icon.isEmpty() ? 0 : WaypointsModel::iconIndex(p.icon)));
        importer_.remember(std::move(w));
        return true;
    }

    void routePoint(const QPointF& position) override
    {
        if (!route_)
            route_ = Route::route();
        if (std::shared_ptr<Waypoint> w = importer_.waypointForPosition(position))
            route_->addWaypointReference(WaypointReference::withWaypoint(std::move(w)));
    }

    void routeEnd(const QString& name) override
    {
        std::shared_ptr<Route> route = route_ ? std::move(route_) : Route::route();
        route_.reset();
        RoutesModel* routes = RoutesModel::routes();
        route->setName(name);
        if (route->name().isEmpty() || routes->routeFromName(route->name()))
            routes->setUniqueName(*route);
        routes->add(std::move(route));
    }

    void trackPoint(const QPointF& position, const float rgba[4]) override
    {
        points_.append(points_.make(position, rgba[0], rgba[1], rgba[2]));
    }

private:
    KMLImport& importer_;
    std::shared_ptr<Route> route_;
    formats::ImportedTrackPoints points_;
};

} // namespace

bool KMLImport::import(const QString& path, GPSTransferDelegate* delegate)
{
    error_.clear();
    waypoints_.clear();
    if (path.isEmpty()) {
        error_ = QStringLiteral("no file given");
        return false;
    }
    QByteArray document;
    if (isKMZ(path)) {
        if (!Archive::readEntry(path, QStringLiteral("doc.kml"), kMaxDocumentBytes, &document, &error_))
            return false;
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            error_ = file.errorString();
            return false;
        }
        document = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            error_ = file.errorString();
            return false;
        }
    }
    setDelegate(delegate);
    QBuffer buffer(&document);
    buffer.open(QIODevice::ReadOnly);
    Delivery delivery(*this);
    return KMLReader::read(buffer, delivery, &error_);
}

std::shared_ptr<Waypoint> KMLImport::waypointForPosition(const QPointF& position)
{
    const float x = float(position.x());
    const float y = float(position.y());
    for (const auto& w : waypoints_)
        if (w->longitude() == x && w->latitude() == y)
            return w;
    const QString name = WaypointsModel::waypoints()->uniqueName();
    if (name.isEmpty())
        return nullptr;
    return createWaypointFromGPS(name, position, QString(), false);
}

bool KMLImport::isKML(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString ext = QFileInfo(path).suffix();
    return ext.compare(QLatin1String("KML"), Qt::CaseInsensitive) == 0 || isKMZ(path);
}

bool KMLImport::isKMZ(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).suffix().compare(QLatin1String("KMZ"), Qt::CaseInsensitive) == 0;
}

} // namespace marlix
