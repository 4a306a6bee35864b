#pragma once
// One waypoint group: a name and whether the user may rename it. A group holds no waypoints:
// membership is the group's name in each waypoint's groups (Waypoint::groups), so a group's
// name is its identity in the waypoints file. Main thread only.

#include <QString>

#include <memory>

namespace marlix {

class Group {
public:
    Group() = default;

    // A new group: empty name, renamable.
    static std::shared_ptr<Group> group();

    // Spaces and tabs are trimmed at both ends; a null text leaves the name as it is.
    void setName(const QString& text);
    const QString& name() const { return name_; }

    void setCanChangeName(bool can) { canChangeName_ = can; }
    bool canChangeName() const { return canChangeName_; }

    // The text as setName stores it (also how membership names are compared).
    static QString trimmedName(const QString& text);

private:
    QString name_;
    bool canChangeName_ = true;
};

} // namespace marlix
