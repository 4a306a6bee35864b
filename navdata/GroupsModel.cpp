/*
 * Keeps the list behind the groups table: the fixed All group in row 0, then the groups of
 * groups_. The All group is never in groups_, so removing and sorting cannot touch it, and a
 * stored group's row is its index there plus one. add, remove and sort change only the list, so
 * the table follows after a call to reloadData; createGroup makes that call itself. The table
 * model is made on demand and needs waypoints_ first.
 */
#include "navdata/GroupsModel.h"

#include "core/NameOrder.h"
#include "navdata/GroupsTableModel.h"
#include "navdata/NSTextFieldImageCell.h"
#include "platform/Bundle.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QSet>
#include <QTableView>

#include <algorithm>

namespace marlix {

GroupsModel::GroupsModel(QObject* parent) : QObject(parent), allGroup_(Group::group())
{
    allGroup_->setName(Bundle::localizedString(QStringLiteral("NSAll")));
    allGroup_->setCanChangeName(false);
}

GroupsModel::~GroupsModel() = default;

std::shared_ptr<Group> GroupsModel::group(qsizetype row) const
{
    if (row == 0)
        return allGroup_;
    if (row < 0 || row >= count())
        return nullptr;
    return groups_[std::size_t(row - 1)];
}

std::shared_ptr<Group> GroupsModel::createGroup(const QString& name)
{
    // A name already in use gives back the existing group, possibly the All group, and nothing is
    // reloaded.
    if (!name.isNull()) {
        if (std::shared_ptr<Group> found = groupFromName(name))
            return found;
    }
    std::shared_ptr<Group> group = Group::group();
    if (name.isNull())
        setUniqueName(*group);
    else
        group->setName(name);
    groups_.push_back(group);
    reloadData();
    return group;
}

void GroupsModel::add(std::shared_ptr<Group> group)
{
    if (group)
        groups_.push_back(std::move(group));
}

void GroupsModel::remove(qsizetype row)
{
    if (row <= 0 || row >= count())
        return;
    groups_.erase(groups_.begin() + (row - 1));
}

// Answers an index into groups_, not a row: the first stored group gives 0 though its row is 1,
// and the All group gives kNotFound.
qsizetype GroupsModel::indexOf(const Group* group) const
{
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        if (groups_[i].get() == group)
            return qsizetype(i);
    }
    return kNotFound;
}

// The lowest free number wins: with GP0001 and GP0003 taken, the answer is GP0002. Null once all
// up to GP9999 are taken; setUniqueName then leaves the name alone.
QString GroupsModel::uniqueName() const
{
    // The names groupFromName finds, gathered once.
    QSet<QString> taken{allGroup_->name()};
    for (const std::shared_ptr<Group>& group : groups_)
        taken.insert(group->name());
    for (unsigned n = 1; n <= 9999; ++n) {
        const QString name = QStringLiteral("GP%1").arg(n, 4, 10, QLatin1Char('0'));
        if (!taken.contains(name))
            return name;
    }
    return QString();
}

void GroupsModel::setUniqueName(Group& group) const
{
    const QString name = uniqueName();
    if (!name.isNull())
        group.setName(name);
}

std::shared_ptr<Group> GroupsModel::groupFromName(const QString& text) const
{
    if (text.isNull())
        return nullptr;
    // Stored names are trimmed, so the text must be too, or a trailing space would hide a match.
    const QString name = Group::trimmedName(text);
    if (allGroup_->name() == name)
        return allGroup_;
    for (const std::shared_ptr<Group>& group : groups_) {
        if (group->name() == name)
            return group;
    }
    return nullptr;
}

std::shared_ptr<Group> GroupsModel::selectedGroup() const
{
    // A row past the end gives null here and falls back to the All group.
    std::shared_ptr<Group> selected = selectedRow_ >= 0 ? group(selectedRow_) : nullptr;
    return selected ? selected : allGroup_;
}

void GroupsModel::reloadData()
{
    // A reload asked for during an edit is dropped here, not queued: no refresh, no signal.
    if (editing_)
        return;
    if (tableModel_)
        tableModel_->refresh();
    Q_EMIT dataReloaded();
}

GroupsTableModel* GroupsModel::tableModel()
{
    if (!tableModel_ && waypoints_)
        tableModel_ = new GroupsTableModel(*this, *waypoints_, this);
    return tableModel_;
}

QTableView* GroupsModel::tableView() const
{
    return table_;
}

void GroupsModel::setupTableView(QTableView* table)
{
    table_ = table;
    if (!table || !tableModel())
        return;
    // A table that already shows another model is taken over only when one of that model's columns
    // is identified as groupName; otherwise its model and settings stay.
    if (QAbstractItemModel* current = table->model(); current && current != tableModel_) {
        bool hasColumn = false;
        for (int c = 0; c < current->columnCount(); ++c)
            hasColumn |= current->headerData(c, Qt::Horizontal, ColumnIdentifierRole).toString() == QLatin1String("groupName");
        if (!hasColumn)
            return;
    }
    auto* cell = new NSTextFieldImageCell(table);
    cell->setCellImage(tableModel_->folderImage());
    table->setModel(tableModel_);
    table->setItemDelegateForColumn(0, cell);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setDragEnabled(true);
    table->setAcceptDrops(true);
    table->setDropIndicatorShown(true);
    table->setDragDropMode(QAbstractItemView::DragDrop);
    table->setDefaultDropAction(Qt::CopyAction);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(GroupsTableModel::kFolderSide + 2);
}

void GroupsModel::sort()
{
    // Stable, so groups whose names compare equal keep their order.
    std::stable_sort(groups_.begin(), groups_.end(),
                     [](const std::shared_ptr<Group>& a, const std::shared_ptr<Group>& b) {
                         return NameOrder::less(a->name(), b->name());
                     });
}

} // namespace marlix
