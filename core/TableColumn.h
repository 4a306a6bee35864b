#pragma once
// A column of the lists' tables as the windows lay them out: its identifier (the key of its saved
// width), its localized header and its widths in points. The table models answer these through
// the header roles below, so a window sizes its columns without knowing the model.

#include <QVariant>
#include <Qt>

namespace marlix {

struct TableColumn {
    const char* identifier;
    const char* headerKey; // localized through Bundle
    int width;
    int minimumWidth; // 0: none
};

// The roles follow the model's own value role (Qt::UserRole + 1).
enum TableColumnRole {
    ColumnIdentifierRole = Qt::UserRole + 2,
    ColumnWidthRole,
    ColumnMinimumWidthRole, // int; invalid when the column has none
};

// The header data of `column` for `role`; invalid for other roles.
QVariant tableColumnHeader(const TableColumn& column, int role);

} // namespace marlix
