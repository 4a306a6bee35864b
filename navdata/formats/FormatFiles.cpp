/*
 * Gives the file writers and importers their shared steps: writing bytes to a path, escaping XML
 * text, resolving icon names and naming points that arrive without a name. The two naming helpers
 * keep a set of the names a list holds, gathered on first need or handed in, so a long import does
 * not walk the list for every point. For waypoints, next() proposes a name, the caller delivers
 * the waypoint, and noteDelivered() then brings the set up to date. For track points, make() names
 * and fills a point and append() puts it in the shared list.
 */
#include "navdata/formats/FormatFiles.h"

#include "navdata/WaypointController.h"

#include "navdata/Route.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointIcons.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "platform/WholeFile.h"

#include <QFileInfo>

namespace marlix::formats {

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty())
        return false;
    return WholeFile::write(path, bytes, nullptr, WholeFile::Folder::existing);
}

// One pass over the source characters, so the "&" that begins an entity just written is not
// escaped a second time.
QString escapeXML(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

QString iconImageName(const Waypoint& waypoint)
{
    const qint64 index = waypoint.iconIndex();
    if (WaypointsModel::waypoints()->iconImage(index).isNull())
        return {};
    for (const WaypointIconEntry& entry : WaypointIcons::entries())
        if (entry.index == index)
            return WaypointIcons::imageName(entry.fileName);
    return {};
}

std::vector<std::shared_ptr<Waypoint>> routeWaypoints(const Route& route)
{
    std::vector<std::shared_ptr<Waypoint>> out;
    for (const auto& reference : route.waypointReferenceArray())
        if (reference && reference->waypoint())
            out.push_back(reference->waypoint());
    return out;
}

// completeBaseName cuts at the last dot only: "trip.2.gpx" gives "trip.2".
QString baseName(const QString& path) { return QFileInfo(path).completeBaseName(); }

WaypointsModel* deliveredList(GPSTransferDelegate* delegate)
{
    // A null delegate casts to null, so it needs no check of its own.
    const auto* controller = dynamic_cast<const WaypointController*>(delegate);
    return controller ? controller->list() : nullptr;
}

} // namespace marlix::formats

#include "navdata/Track.h"
#include "navdata/TracksModel.h"

#include <QDateTime>
#include <QTimeZone>

namespace marlix::formats {

ImportedTrackPoints::ImportedTrackPoints() : key_(QDateTime::currentSecsSinceEpoch()) {}

// loaded_ starts true, so make() does not read the shared track list and can run off the main
// thread.
ImportedTrackPoints::ImportedTrackPoints(QSet<QString> used)
    : key_(QDateTime::currentSecsSinceEpoch()), used_(std::move(used)), loaded_(true)
{
}

std::shared_ptr<Track> ImportedTrackPoints::make(const QPointF& position, float red, float green, float blue,
                                                 const QDateTime& date)
{
    if (!loaded_) {
        loaded_ = true;
        for (const auto& marker : TracksModel::tracks()->chartMarkerArray())
            used_.insert(marker->name());
    }
    QString name = QString::number(key_);
    // With key_ at 100 and the names "100" and "101" taken, the point is named "102" and key_ is
    // left at 103.
    while (used_.contains(name))
        name = QString::number(++key_);
    // The key only grows, so the names given here never come round again: only the list's own
    // names need looking up, and a million-point import builds no set of its own names.
    ++key_;
    auto point = Track::track();
    point->setName(name);
    lastDatedByKey_ = !date.isValid();
    // key_ has already moved past the name, so an undated point named "102" is dated 103 seconds
    // after the epoch.
    point->setDate(date.isValid() ? date : QDateTime::fromSecsSinceEpoch(key_, Qt::UTC));
    point->setPositionOnGPS(position);
    point->setRgb(red, green, blue);
    return point;
}

unsigned IconIndexes::of(const QString& icon)
{
    if (icon.isEmpty())
        return 0;
    auto it = known_.constFind(icon);
    if (it == known_.cend())
        it = known_.insert(icon, unsigned(WaypointsModel::iconIndex(icon)));
    return *it;
}

QString UniqueWaypointNames::next()
{
    const WaypointsModel* list = WaypointsModel::waypoints();
    if (!valid_ || list->revision() != revision_) {
        taken_.clear();
        for (const std::shared_ptr<ChartMarker>& marker : list->chartMarkerArray())
            taken_.insert(marker->name());
        valid_ = true;
        revision_ = list->revision();
        count_ = list->count();
        nextNumber_ = 1;
    }
    // The search resumes at the number last found, which is not reserved: two calls without a
    // delivery between them give the same name.
    for (; nextNumber_ <= 9999; ++nextNumber_) {
        const QString name = QStringLiteral("WP%1").arg(nextNumber_, 4, 10, QLatin1Char('0'));
        if (!taken_.contains(name))
            return name;
    }
    return QString();
}

void UniqueWaypointNames::noteDelivered(const Waypoint* delivered)
{
    if (!valid_)
        return;
    const WaypointsModel* list = WaypointsModel::waypoints();
    if (list->revision() == revision_)
        return;
    // One revision and one entry more, with the delivered waypoint last, is taken as a plain
    // append, so a single name is added instead of gathering them all again.
    if (list->revision() == revision_ + 1 && list->count() == count_ + 1 && delivered &&
        list->chartMarkerArray().back().get() == delivered) {
        taken_.insert(list->chartMarkerArray().back()->name());
        revision_ = list->revision();
        count_ = list->count();
    } else {
        valid_ = false;
    }
}

void ImportedTrackPoints::append(const std::shared_ptr<Track>& point)
{
    // The qualified name picks the base class's add, whatever TracksModel does in its own.
    TracksModel::tracks()->ChartMarkersModel::add(point);
    ++appended_;
}

} // namespace marlix::formats
