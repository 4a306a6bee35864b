#pragma once
// A chart catalog of the object store, stored as its own document: its location, whether it is
// hidden, and its cells. Nothing in the program makes one; catalogs come into being when the
// store holds "catalog" documents and the basket hydrates them.
//
// The cells travel inside the catalog's document under "cells" (matched by "iden" when it is
// unpacked, with the catalog as their parent) but are not its children: saving or deleting the
// catalog runs no hook of theirs and announces nothing for them. A save does return its dirty
// cells and updates to clean, without hooks or announcements: they are stored with the
// catalog's document, and an object that stayed dirty would no longer notice its next change,
// so that change would never reach the catalog and the store.
//
// Made like every anchor (Anchor.h); never with a parent.

#include "store/persist/Anchor.h"
#include "store/persist/Cell.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace marlix {

class DomainRegistry;

class Catalog : public Anchor {
public:
    static constexpr const char* kQualifiedName = "Marlix.Catalog";
    QString qualifiedClassName() const override { return QString::fromLatin1(kQualifiedName); }

    const std::optional<QString>& path() const { return path_; }
    void setPath(std::optional<QString> v) { change("path", path_, std::move(v)); }
    bool hidden() const { return hidden_; }
    void setHidden(bool v) { change("hidden", hidden_, v); }
    // Setting the list makes the catalog the cells' parent, as unpacking does.
    const std::vector<std::shared_ptr<Cell>>& cells() const { return cells_; }
    void setCells(std::vector<std::shared_ptr<Cell>> v);

    void markSaved() override;

private:
    std::optional<QString> path_ = QString::fromLatin1("");
    bool hidden_ = false;
    std::vector<std::shared_ptr<Cell>> cells_;
};

// Registers `Delta`, `Cell` and `Catalog` ("catalog", "cell", "delta").
void registerChartLibraryClasses(DomainRegistry& registry);

} // namespace marlix
