/*
 * Maps each header role to one field of a column, turning its Latin-1 texts into Qt strings.
 */
#include "core/TableColumn.h"

#include "platform/Bundle.h"

namespace marlix {

QVariant tableColumnHeader(const TableColumn& column, int role)
{
    switch (role) {
    case Qt::DisplayRole:
        return Bundle::localizedString(QString::fromLatin1(column.headerKey));
    case ColumnIdentifierRole:
        return QString::fromLatin1(column.identifier);
    case ColumnWidthRole:
        return column.width;
    case ColumnMinimumWidthRole:
        // Lets a caller tell "no minimum" from a width, since 0 never comes out as a number.
        return column.minimumWidth > 0 ? QVariant(column.minimumWidth) : QVariant();
    default:
        return {};
    }
}

} // namespace marlix
