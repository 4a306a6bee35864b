#include "navdata/formats/KMLImport.h"

#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsBatch.h"
#include "navdata/WaypointsModel.h"
#include "navdata/formats/FormatFiles.h"
#include "navdata/formats/ImportPlan.h"
#include "navdata/formats/KMLReader.h"
#include "platform/Archive.h"
#include "platform/Bundle.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <utility>
#include <vector>

namespace marlix {

namespace {

// The file's reports handed to a landing: the import's rules of names, icons, routes and track
// points.
class Delivery : public KMLReader::Sink {
public:
    // A stop request makes the rest of the file a quick walk that delivers nothing.
    explicit Delivery(formats::Landing& landing, std::stop_token stop = {}) : landing_(landing), stop_(std::move(stop)) {}

    bool placemark(const KMLPlacemark& p) override
    {
        if (!p.hasPosition || stop_.stop_requested())
            return false;
        // A track's placemark is a point only for the waypoint list; without one it is the track.
        if (p.holdsLine && !landing_.takesWaypoints())
            return false;
        QString name = p.name;
        if (Waypoint::normalizedName(name).isEmpty())
            name = landing_.freeName();
        if (name.isEmpty())
            return false;
        // Placemarks merge by name: a second one of a name is said, as a GPX file's is.
        std::shared_ptr<Waypoint> w = landing_.waypoint(name, p.position, p.description, p.icon, formats::PointKind::waypoint);
        if (!w)
            return false;
        remember(std::move(w));
        return true;
    }

    void routePoint(const QPointF& position) override
    {
        if (stop_.stop_requested())
            return;
        if (!route_)
            route_ = Route::route();
        if (std::shared_ptr<Waypoint> w = waypointForPosition(position))
            route_->addWaypointReference(WaypointReference::withWaypoint(std::move(w)));
    }

    void routeEnd(const QString& name) override
    {
        std::shared_ptr<Route> route = route_ ? std::move(route_) : Route::route();
        route_.reset();
        route->setName(name);
        landing_.route(std::move(route), formats::RouteNaming::uniqueInList);
    }

    void trackStart() override { landing_.trackStart(); }

    void trackPoint(const QPointF& position, const float rgba[4], const QDateTime& time) override
    {
        if (stop_.stop_requested())
            return;
        landing_.trackPoint(landing_.trackPoints().make(position, rgba[0], rgba[1], rgba[2], time));
    }

    void notRead(const QString& element, qint64 line) override
    {
        landing_.report().refuse(
            Bundle::localizedString(QStringLiteral("NSImportTrackNotRead")).arg(line).arg(element));
    }

    void withoutPosition(const KMLPlacemark& p) override
    {
        landing_.report().refuse(Bundle::localizedString(QStringLiteral("NSImportNoPosition"))
                                     .arg(p.coordinatesLine)
                                     .arg(QStringLiteral("Placemark")));
    }

private:
    using Key = std::pair<float, float>;
    // -0 and 0 are one position, as == has them.
    static Key key(std::pair<float, float> at) { return {at.first + 0.0f, at.second + 0.0f}; }

    // Every delivery of the file, for its routes; a waypoint delivered again (moved or not)
    // is filed again under where it stands then, with the turn of its first delivery.
    void remember(std::shared_ptr<Waypoint> w)
    {
        const qsizetype first = *firstTurn_.insert(w.get(), firstTurn_.value(w.get(), turns_));
        ++turns_;
        delivered_[key(landing_.stored(*w))].push_back({first, std::move(w)});
    }

    // The first waypoint delivered from this file (by its first delivery) that stands at
    // exactly that position now, else a new one under the waypoint list's next unique name
    // (not remembered for later matches, its icon left as made); null when the delegate gives
    // none. A waypoint moves only by a delivery of its name, which files it anew, so looking
    // under the position finds every candidate: no walk through all the file's waypoints for
    // each route point.
    std::shared_ptr<Waypoint> waypointForPosition(const QPointF& position)
    {
        const Key at{float(position.x()), float(position.y())};
        std::shared_ptr<Waypoint> found;
        qsizetype foundTurn = 0;
        if (const auto it = delivered_.constFind(key(at)); it != delivered_.cend()) {
            for (const Delivered& d : *it) {
                if (landing_.stored(*d.waypoint) == at && (!found || d.firstTurn < foundTurn)) {
                    found = d.waypoint;
                    foundTurn = d.firstTurn;
                }
            }
        }
        if (found)
            return found;
        const QString name = landing_.freeName();
        if (name.isEmpty())
            return nullptr;
        return landing_.waypoint(name, position, QString(), std::nullopt, formats::PointKind::routePoint);
    }

    struct Delivered {
        qsizetype firstTurn;
        std::shared_ptr<Waypoint> waypoint;
    };

    formats::Landing& landing_;
    std::stop_token stop_;
    std::shared_ptr<Route> route_;
    QHash<Key, std::vector<Delivered>> delivered_;
    QHash<const Waypoint*, qsizetype> firstTurn_;
    qsizetype turns_ = 0;
};

} // namespace

KMLDocument KMLImport::read(const QString& path, std::stop_token stop)
{
    if (path.isEmpty())
        return KMLDocument::failed(QStringLiteral("no file given"));
    QByteArray bytes;
    if (isKMZ(path)) {
        QString error;
        if (!Archive::readEntry(path, QStringLiteral("doc.kml"), kMaxDocumentBytes, &bytes, &error))
            return KMLDocument::failed(error);
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return KMLDocument::failed(file.errorString());
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return KMLDocument::failed(file.errorString());
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return KMLDocument::read(buffer, std::move(stop));
}

bool KMLImport::import(const QString& path, GPSTransferDelegate* delegate)
{
    if (const formats::ImportPlan* plan = formats::ReadAlready<formats::ImportPlan>::of(path)) {
        if (plan->source == formats::PlanSource::kml && formats::takeIn(*plan, delegate)) {
            setDelegate(delegate);
            error_ = plan->whole ? QString() : plan->error;
            report_ = plan->report;
            return plan->whole;
        }
    }
    if (const KMLDocument* document = formats::ReadAlready<KMLDocument>::of(path))
        return import(*document, delegate);
    return import(read(path), delegate);
}

bool KMLImport::import(const KMLDocument& document, GPSTransferDelegate* delegate)
{
    error_.clear();
    setDelegate(delegate);
    {
        // One overlay redraw and one outline reload for the whole file.
        WaypointsBatch batch(formats::deliveredList(delegate));
        formats::ListLanding landing(*this);
        Delivery delivery(landing);
        document.replay(delivery);
        landing.finish();
        report_ = landing.report();
    }
    if (!document.whole())
        error_ = document.error();
    return document.whole();
}

std::shared_ptr<formats::ImportPlan> KMLImport::plan(const KMLDocument& document,
                                                     std::shared_ptr<const formats::ListsSnapshot> snapshot,
                                                     std::stop_token stop)
{
    auto plan = std::make_shared<formats::ImportPlan>();
    plan->snapshot = std::move(snapshot);
    plan->source = formats::PlanSource::kml;
    plan->whole = document.whole();
    plan->error = document.whole() ? QString() : document.error();
    formats::PlanLanding landing(*plan);
    Delivery delivery(landing, stop);
    document.replay(delivery);
    if (stop.stop_requested())
        return nullptr;
    landing.report(); // the waypoints counted as the plan holds them
    return plan;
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
