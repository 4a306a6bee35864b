#pragma once
// One named position of the user's: a chart marker with an icon, a description, a shown flag,
// the names of the groups it belongs to, the rectangle its symbol took on the chart when last
// drawn and its distance, bearing and time to go from the own ship as last worked out.
//
// Its entry in the waypoints file (after the marker's "name", "latitude", "longitude"):
//   "icon"         integer   index into the waypoint icon table (WaypointIcons); absent: 0
//   "description"  string    absent: the empty text
//   "show"         boolean   absent: NO (the waypoint is hidden)
//   "groups"       dict      group name -> true; absent: no group
// Main thread only.

#include "navdata/ChartMarker.h"

#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace marlix {

class Group;

class Waypoint : public ChartMarker {
public:
    Waypoint() = default;

    // A new waypoint: empty name, no position, empty description, icon 0, shown, no group,
    // figures 0.
    static std::shared_ptr<Waypoint> waypoint();

    // Spaces and tabs trimmed at both ends; a null text gives the empty text.
    void setDescription(const QString& text);
    const QString& description() const { return description_; }

    void setIconIndex(unsigned index) { iconIndex_ = qint64(index); }
    qint64 iconIndex() const { return iconIndex_; }

    void setShow(bool show) { show_ = show; }
    bool show() const { return show_; }

    // group name -> true. setGroups replaces them by the names of `groups`, trimmed of spaces
    // and tabs (its values are not looked at: every name present is a membership; a name that
    // trims to nothing is dropped).
    void setGroups(const QVariantMap& groups);
    const QVariantMap& groups() const { return groups_; }
    void addGroup(const Group& group);
    void removeGroup(const Group& group);
    // Membership by the group's name, exactly.
    bool hasGroup(const QString& name) const { return groups_.contains(name); }
    // The group names in name order (NameOrder), joined by ", "; empty for none.
    QString allGroups() const;

    // Chart-view points of the symbol, stored by the overlay while drawing.
    void setHitRect(const QRectF& rect) { hitRect_ = rect; }
    QRectF hitRect() const { return hitRect_; }

    // Nautical miles, degrees true and hours from the own ship.
    void setDistanceFromPosition(float nm) { distance_ = nm; }
    void setBearingFromPosition(float degrees) { bearing_ = degrees; }
    void setTimeToGoFromPosition(float hours) { timeToGo_ = hours; }
    float distanceFromPosition() const { return distance_; }
    float bearingFromPosition() const { return bearing_; }
    float timeToGoFromPosition() const { return timeToGo_; }

    // ---- saving ----
    void buildKeys(QStringList& keys) const override;
    void buildObject(QVariantList& objects) const override;
    void getDictionary(const QVariantMap& entry) override;

private:
    qint64 iconIndex_ = 0;
    QString description_{QLatin1String("")};
    bool show_ = true;
    QVariantMap groups_;
    QRectF hitRect_;
    float distance_ = 0.0f;
    float bearing_ = 0.0f;
    float timeToGo_ = 0.0f;
};

} // namespace marlix
