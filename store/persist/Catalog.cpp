/*
 * Describes the chart classes to the domain registry and ties a catalog to its cells. Registration
 * gives a class its factory, the names that are stored, and a getter and setter for those names;
 * pack and unpack in Domain.cpp reach the objects through these entries. setCells makes the
 * catalog the parent of its cells, so an edit of a cell climbs to the catalog. The cells are not
 * registered as a child key path, so the usual walk of a save passes them by and markSaved settles
 * them and their deltas itself.
 */
#include "store/persist/Catalog.h"

#include "store/persist/DomainClass.h"

namespace marlix {

namespace {

// Back to watching its changes: stored with the catalog, nothing of it is pending any more.
void settle(Domain& object)
{
    // Deleted and loading objects stay as they are: Domain::setStatus ends the program when a
    // deleted object is moved to clean.
    if (object.status() == DomainStatus::dirty)
        object.setStatus(DomainStatus::clean);
}

void registerDelta(DomainRegistry& registry)
{
    DomainClass delta(QString::fromLatin1(Delta::kQualifiedName), QString::fromLatin1(Domain::kQualifiedName),
                      [] { return std::make_shared<Delta>(); });
    // A name has to stand in both lists: persisted() names what pack, unpack and noticeChange look
    // at, property() supplies the access. unpack passes over a persisted name that has no
    // property.
    delta.persisted({QStringLiteral("number")})
        .property<Delta>(QStringLiteral("number"), &Delta::number, &Delta::setNumber);
    registry.add(std::move(delta));
}

void registerCell(DomainRegistry& registry)
{
    DomainClass cell(QString::fromLatin1(Cell::kQualifiedName), QString::fromLatin1(Domain::kQualifiedName),
                     [] { return std::make_shared<Cell>(); });
    cell.persisted({QStringLiteral("key"), QStringLiteral("name"), QStringLiteral("title"), QStringLiteral("format"),
                    QStringLiteral("east"), QStringLiteral("west"), QStringLiteral("north"), QStringLiteral("south"),
                    QStringLiteral("comment"), QStringLiteral("chartNo"), QStringLiteral("edition"),
                    QStringLiteral("update"), QStringLiteral("updated"), QStringLiteral("issued"), QStringLiteral("scale"),
                    QStringLiteral("isTopLevel"), QStringLiteral("minScale"), QStringLiteral("maxScale"),
                    QStringLiteral("deltas")})
        .property<Cell>(QStringLiteral("key"), &Cell::key, &Cell::setKey)
        .property<Cell>(QStringLiteral("name"), &Cell::name, &Cell::setName)
        .property<Cell>(QStringLiteral("title"), &Cell::title, &Cell::setTitle)
        .property<Cell>(QStringLiteral("format"), &Cell::format, &Cell::setFormat)
        .property<Cell>(QStringLiteral("east"), &Cell::east, &Cell::setEast)
        .property<Cell>(QStringLiteral("west"), &Cell::west, &Cell::setWest)
        .property<Cell>(QStringLiteral("north"), &Cell::north, &Cell::setNorth)
        .property<Cell>(QStringLiteral("south"), &Cell::south, &Cell::setSouth)
        .property<Cell>(QStringLiteral("comment"), &Cell::comment, &Cell::setComment);
    // The unsigned numbers go through the store's signed integers; a negative one is refused.
    const auto number = [&cell](const char* name, quint64 (Cell::*get)() const, void (Cell::*set)(quint64)) {
        // get and set are captured by value because the accessors outlive this function. Reading
        // needs no range check: Cell::stored caps its numbers at 9223372036854775807, which still
        // fits qint64.
        cell.property<Cell>(
            QString::fromLatin1(name), [get](const Cell& c) { return qint64((c.*get)()); },
            [set](Cell& c, qint64 v) {
                // Without this test -1 would become 18446744073709551615 as a quint64 and be held
                // as 9223372036854775807. Nothing is written before the refusal, so the cell keeps
                // its number.
                if (v < 0)
                    return false;
                (c.*set)(quint64(v));
                return true;
            });
    };
    number("chartNo", &Cell::chartNo, &Cell::setChartNo);
    number("edition", &Cell::edition, &Cell::setEdition);
    number("update", &Cell::update, &Cell::setUpdate);
    cell.property<Cell>(QStringLiteral("updated"), &Cell::updated, &Cell::setUpdated)
        .property<Cell>(QStringLiteral("issued"), &Cell::issued, &Cell::setIssued);
    number("scale", &Cell::scale, &Cell::setScale);
    cell.property<Cell>(QStringLiteral("isTopLevel"), &Cell::isTopLevel, &Cell::setIsTopLevel);
    number("minScale", &Cell::minScale, &Cell::setMinScale);
    number("maxScale", &Cell::maxScale, &Cell::setMaxScale);
    cell.property<Cell>(QStringLiteral("deltas"), &Cell::deltas, &Cell::setDeltas);
    // number() holds cell by reference, so the properties have to be complete before cell is moved
    // away here.
    registry.add(std::move(cell));
}

} // namespace

void Catalog::setCells(std::vector<std::shared_ptr<Cell>> v)
{
    change("cells", cells_, std::move(v));
    const auto self = weak_from_this().lock();
    if (!self)
        return;  // an object no shared_ptr holds yet has no tree to join
    for (const auto& cell : cells_) {
        if (cell)
            cell->setParent(self);
    }
}

void Catalog::markSaved()
{
    Anchor::markSaved();
    // The hook and the announcement of the save run inside the call above and may change the
    // catalog again. It is then dirty once more, and settling its cells could pass off unsaved
    // changes as stored.
    if (status() != DomainStatus::clean)
        return;
    for (const auto& cell : cells_) {
        if (!cell)
            continue;
        settle(*cell);
        // The deltas are looked at whatever the status of their cell was.
        for (const auto& delta : cell->deltas()) {
            if (delta)
                settle(*delta);
        }
    }
}

void registerChartLibraryClasses(DomainRegistry& registry)
{
    registerDelta(registry);
    registerCell(registry);
    DomainClass catalog(QString::fromLatin1(Catalog::kQualifiedName), QString::fromLatin1(Anchor::kQualifiedName),
                        [] { return std::make_shared<Catalog>(); });
    catalog.persisted({QStringLiteral("path"), QStringLiteral("hidden"), QStringLiteral("cells")})
        .property<Catalog>(QStringLiteral("path"), &Catalog::path, &Catalog::setPath)
        .property<Catalog>(QStringLiteral("hidden"), &Catalog::hidden, &Catalog::setHidden)
        .property<Catalog>(QStringLiteral("cells"), &Catalog::cells, &Catalog::setCells);
    registry.add(std::move(catalog));
}

} // namespace marlix
