#include "library/downloads/DownloadManagerModel.h"

#include "library/downloads/DownloadManagerCatalog.h"
#include "library/downloads/NSDateFormatter_Catalog.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

#include <QFileInfo>
#include <QVariantList>

#include <algorithm>

namespace marlix {

DownloadManagerModel* DownloadManagerModel::sharedManager()
{
    static DownloadManagerModel* shared = new DownloadManagerModel(defaultUserCatalogsPath());
    return shared;
}

QString DownloadManagerModel::defaultUserCatalogsPath()
{
    return Paths::preferencesDir() + QStringLiteral("/MarlixChartCatalogs.plist");
}

DownloadManagerModel::DownloadManagerModel(const QString& userCatalogsPath, QObject* parent)
    : QAbstractTableModel(parent)
    , userCatalogsPath_(userCatalogsPath)
{
    loadCatalogs();
}

DownloadManagerModel::~DownloadManagerModel() = default;

const DownloadManagerModel::Catalogs& DownloadManagerModel::userCatalogs() const { return userCatalogs_; }

void DownloadManagerModel::loadCatalogs()
{
    Catalogs read;
    QVariant value;
    QString why;
    if (QFileInfo::exists(userCatalogsPath_)) {
        if (!PropertyList::readFile(userCatalogsPath_, value, &why))
            qCWarning(lcLibrary).noquote() << "Cannot read the chart sources:" << why;
        else if (value.typeId() != QMetaType::QVariantList)
            qCWarning(lcLibrary).noquote() << "The chart sources file is not a list:" << userCatalogsPath_;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        for (const QVariant& element : list)
            if (element.typeId() == QMetaType::QVariantMap)
                read.push_back(DownloadManagerCatalog::fromDictionary(element.toMap()));
    }
    beginResetModel();
    userCatalogs_ = std::move(read);
    endResetModel();
}

bool DownloadManagerModel::saveCatalogs()
{
    QVariantList list;
    for (const auto& catalog : userCatalogs_)
        list.append(catalog->toDictionary());
    QString why;
    if (!PropertyList::writeFile(userCatalogsPath_, list, &why)) {
        qCWarning(lcLibrary).noquote() << "Cannot save the chart sources:" << why;
        return false;
    }
    return true;
}

bool DownloadManagerModel::addCatalog(const std::shared_ptr<DownloadManagerCatalog>& catalog)
{
    if (!catalog)
        return false;
    const int row = int(userCatalogs_.size());
    beginInsertRows(QModelIndex(), row, row);
    userCatalogs_.push_back(catalog);
    endInsertRows();
    return saveCatalogs();
}

bool DownloadManagerModel::replaceCatalog(const std::shared_ptr<DownloadManagerCatalog>& catalog,
                                          const std::shared_ptr<DownloadManagerCatalog>& replacement)
{
    const auto found = std::find(userCatalogs_.begin(), userCatalogs_.end(), catalog);
    if (!catalog || !replacement || found == userCatalogs_.end())
        return false;
    const int row = int(found - userCatalogs_.begin());
    *found = replacement;
    if (!saveCatalogs()) {
        userCatalogs_[size_t(row)] = catalog;
        return false;
    }
    Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    if (replacement->url() != catalog->url()) {
        replacement->updateCatalogStateWithCatalogDate();
        Q_EMIT dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
    return true;
}

bool DownloadManagerModel::deleteCatalog(const std::shared_ptr<DownloadManagerCatalog>& catalog)
{
    const auto found = std::find(userCatalogs_.begin(), userCatalogs_.end(), catalog);
    if (!catalog || found == userCatalogs_.end()) {
        qCWarning(lcLibrary).noquote() << QStringLiteral("Tried to delete a catalog (%1) but couldn't find it.")
                                              .arg(catalog ? catalog->name() : QString());
        return true;
    }
    const int row = int(found - userCatalogs_.begin());
    beginRemoveRows(QModelIndex(), row, row);
    userCatalogs_.erase(found);
    endRemoveRows();
    if (!saveCatalogs()) {
        loadCatalogs();
        return false;
    }
    catalog->deleteCatalogState();
    return true;
}

void DownloadManagerModel::reloadData()
{
    if (!userCatalogs_.empty())
        Q_EMIT dataChanged(index(0, 0), index(int(userCatalogs_.size()) - 1, ColumnCount - 1));
}

QString DownloadManagerModel::columnIdentifier(int column)
{
    switch (column) {
    case NameColumn:
        return QStringLiteral("name");
    case ReleasedColumn:
        return QStringLiteral("released");
    case PathColumn:
        return QStringLiteral("path");
    default:
        return {};
    }
}

QString DownloadManagerModel::objectValue(const QString& column, DownloadManagerCatalog& catalog) const
{
    if (column == QLatin1String("name"))
        return catalog.name();
    if (column == QLatin1String("released")) {
        if (const auto date = catalog.releaseDate())
            return NSDateFormatter_Catalog::catalogTimestampText(*date);
        return QStringLiteral("(%1)").arg(Bundle::localizedString(QStringLiteral("Please update first")));
    }
    if (column == QLatin1String("path"))
        return catalog.directory();
    return {};
}

int DownloadManagerModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return int(userCatalogs_.size());
}

int DownloadManagerModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant DownloadManagerModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= int(userCatalogs_.size()))
        return {};
    return objectValue(columnIdentifier(index.column()), *userCatalogs_[size_t(index.row())]);
}

QVariant DownloadManagerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == ColumnIdentifierRole)
        return columnIdentifier(section);
    if (role == Qt::DisplayRole) {
        static const char* const kHeaders[] = {"Name", "Released", "Folder"};
        return Bundle::localizedString(QString::fromLatin1(kHeaders[section]));
    }
    return {};
}

} // namespace marlix
