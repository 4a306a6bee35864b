/*
 * Converts chart library entries to and from the dictionaries of the chart list file, and guards
 * an entry's strings and loaded models with one mutex. For reading, listEntries picks the entry
 * maps out of the root in the form that fromDictionary takes; for writing, listFile calls
 * chartDictionary on each catalog it keeps. The conversions go through the locking accessors and
 * hold no lock themselves. The mutex is not recursive, so calling an accessor while holding it
 * would deadlock.
 */
#include "library/OldCatalog.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"

#include <QFileInfo>

#include <map>

namespace marlix {

std::shared_ptr<OldCatalog> OldCatalog::catalog()
{
    return std::make_shared<OldCatalog>();
}

void OldCatalog::fromDictionary(const QVariantMap& entry)
{
    if (entry.isEmpty())
        return;
    setPath(entry.value(QStringLiteral("path")).toString());
    // An integer 0/1 in our files; a boolean or a text "1" from elsewhere reads the same.
    const QVariant hidden = entry.value(QStringLiteral("hidden"));
    setVisible(!(hidden.isValid() && hidden.toBool()));
    if (entry.contains(QStringLiteral("kelv")))
        setKELV(entry.value(QStringLiteral("kelv")).toString());
    // A name that is empty or no text (a dictionary, say) counts as missing: a null name would
    // end the entry written back before its "kelv", and an empty one reads back as missing.
    const QString name = entry.value(QStringLiteral("name")).toString();
    // Reads back the path set above, so setPath has to come first: with path "/charts/a" and no
    // name, the entry is named "/charts/a".
    setName(name.isEmpty() ? path() : name);
}

QVariantMap OldCatalog::chartDictionary() const
{
    QVariantMap entry;
    const QString p = path();
    if (p.isNull())
        return entry;
    entry.insert(QStringLiteral("path"), p);
    entry.insert(QStringLiteral("hidden"), qint64(isVisible() ? 0 : 1));
    const QString n = name();
    if (n.isNull())
        return entry;
    entry.insert(QStringLiteral("name"), n);
    const QString k = kelv();
    if (!k.isNull())
        entry.insert(QStringLiteral("kelv"), k);
    return entry;
}

std::vector<QVariantMap> OldCatalog::listEntries(const QVariant& root)
{
    // Sorted by number, because the string order of the QVariantMap would put "10" before "2".
    std::map<qint64, QVariantMap> entries;
    const QVariantMap map = root.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString& key = it.key();
        bool ok = false;
        const qint64 index = key.toLongLong(&ok);
        // Printing the number back rejects other spellings of it: "007" parses as 7 but prints as
        // "7". Two keys can therefore never share an index, and emplace drops nothing.
        if (!ok || index < 0 || key != QString::number(index))
            continue;
        if (it.value().typeId() != QMetaType::QVariantMap)
            continue;
        entries.emplace(index, it.value().toMap());
    }
    std::vector<QVariantMap> ordered;
    ordered.reserve(entries.size());
    for (auto& [index, entry] : entries)
        ordered.push_back(std::move(entry));
    return ordered;
}

QVariantMap OldCatalog::listFile(const std::vector<std::shared_ptr<OldCatalog>>& catalogs)
{
    QVariantMap root;
    int key = 0;
    for (const auto& catalog : catalogs) {
        if (catalog->path().isEmpty() || catalog->heldInMemory())
            continue;
        const QVariantMap entry = catalog->chartDictionary();
        QByteArray xml;
        // The XML itself is thrown away; converting each entry alone shows which one fails before
        // it joins the root.
        if (QString why; !PropertyList::toXml(entry, xml, &why)) {
            qCWarning(lcLibrary).noquote() << "chart catalog left out of the chart list file:" << why;
            continue;
        }
        // The key advances only for an entry that is kept, so three catalogs with the second left
        // out become "0" and "1".
        root.insert(QString::number(key++), entry);
    }
    return root;
}

QString OldCatalog::path() const
{
    std::lock_guard lock(mutex_);
    return path_;
}

void OldCatalog::setPath(const QString& path)
{
    std::lock_guard lock(mutex_);
    path_ = path;
}

QString OldCatalog::name() const
{
    std::lock_guard lock(mutex_);
    return name_;
}

void OldCatalog::setName(const QString& name)
{
    std::lock_guard lock(mutex_);
    name_ = name;
}

QString OldCatalog::kelv() const
{
    std::lock_guard lock(mutex_);
    return kelv_;
}

void OldCatalog::setKELV(const QString& kelv)
{
    std::lock_guard lock(mutex_);
    kelv_ = kelv;
}

std::shared_ptr<S57Chart> OldCatalog::s57Chart() const
{
    std::lock_guard lock(mutex_);
    return s57Chart_;
}

void OldCatalog::setS57Chart(std::shared_ptr<S57Chart> chart)
{
    std::lock_guard lock(mutex_);
    // If this entry was the last owner, the old chart is destroyed here with the mutex held, so
    // its destructor must not call back into this entry.
    s57Chart_ = std::move(chart);
}

std::shared_ptr<BSBChartsFolder> OldCatalog::bsbChartsFolder() const
{
    std::lock_guard lock(mutex_);
    return bsbChartsFolder_;
}

void OldCatalog::setBSBChartsFolder(std::shared_ptr<BSBChartsFolder> folder)
{
    std::lock_guard lock(mutex_);
    bsbChartsFolder_ = std::move(folder);
}

bool OldCatalog::isS57Catalog() const
{
    // Looks at the text after the last dot only and does not touch the disk, so an absent path is
    // still classified.
    return QFileInfo(path()).suffix() == QLatin1String("031");
}

} // namespace marlix
