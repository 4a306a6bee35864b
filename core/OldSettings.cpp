#include "core/OldSettings.h"

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/SaveReports.h"
#include "platform/UnreadableFile.h"
#include "platform/WholeFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <limits>
#include <mutex>

namespace marlix {

namespace {

struct Store {
    std::mutex mutex;        // guards `values` and `loaded`
    QVariantMap values;
    bool loaded = false;
    std::mutex saveMutex;    // one writer at a time; readers are not held up by the disk
};

Store& store()
{
    static Store* s = new Store;
    return *s;
}

// Brings a value into the store's own forms (bool, qint64, double, QString, QDateTime in UTC,
// QByteArray, QVariantList, QVariantMap); false when it has no property-list form.
bool normalize(const QVariant& in, QVariant& out)
{
    switch (in.typeId()) {
    case QMetaType::Bool:
        out = in.toBool();
        return true;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
    case QMetaType::Char:
        out = QVariant::fromValue<qint64>(in.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
    case QMetaType::ULongLong: {
        const qulonglong u = in.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return false;
        out = QVariant::fromValue<qint64>(qint64(u));
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        out = in.toDouble();
        return true;
    case QMetaType::QString:
        out = in.toString();
        return true;
    case QMetaType::QDateTime: {
        const QDateTime d = in.toDateTime();
        if (!d.isValid())
            return false;
        out = d.toUTC();
        return true;
    }
    case QMetaType::QByteArray:
        out = in.toByteArray();
        return true;
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& v : in.toList()) {
            QVariant n;
            if (!normalize(v, n))
                return false;
            list.append(n);
        }
        out = list;
        return true;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantMap src = in.toMap();
        for (auto it = src.cbegin(); it != src.cend(); ++it) {
            QVariant n;
            if (!normalize(it.value(), n))
                return false;
            map.insert(it.key(), n);
        }
        out = map;
        return true;
    }
    default:
        return false;
    }
}

// Whether the settings file can carry `value` under `key`: normalize() knows the types, but a
// text the XML writer cannot carry (most control characters) would make every later save of the
// whole store fail.
bool writable(const QString& key, const QVariant& value, QString* why)
{
    QByteArray xml;
    return PropertyList::toXml(QVariantMap { { key, value } }, xml, why);
}

// Keeps an unreadable store beside the real one before anything can overwrite it, so a damaged
// file costs the user nothing that could still be recovered by hand.
void keepUnreadableFile(const QString& path)
{
    if (!UnreadableFile::keep(path, UnreadableFile::Keep::copy))
        qCWarning(lcApp) << "could not keep a copy of the unreadable settings file" << path;
}

void loadLocked(Store& s)
{
    s.values.clear();
    s.loaded = true;
    const QString path = Paths::settingsFile();
    if (!QFileInfo::exists(path))
        return;
    QVariant root;
    QString error;
    if (!PropertyList::readFile(path, root, &error)) {
        qCWarning(lcApp).noquote() << "settings file unreadable, starting with defaults:" << error;
        keepUnreadableFile(path);
        return;
    }
    if (root.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcApp).noquote() << "settings file" << path << "does not hold a dictionary; starting with defaults";
        keepUnreadableFile(path);
        return;
    }
    // A value the file cannot carry again (a text with a control character, written by another
    // program or an older version) is left out, so it cannot stop every later save; the file as
    // it was is kept aside.
    QVariantMap values = root.toMap();
    bool dropped = false;
    for (auto it = values.begin(); it != values.end();) {
        QString why;
        if (writable(it.key(), it.value(), &why)) {
            ++it;
            continue;
        }
        qCWarning(lcApp).noquote() << "setting left out of the settings file, it cannot be saved again:" << why;
        it = values.erase(it);
        dropped = true;
    }
    if (dropped)
        keepUnreadableFile(path);
    s.values = values;
}

// Takes the lock and makes sure the store has been loaded (after the one-time migration).
std::unique_lock<std::mutex> lockLoaded()
{
    Store& s = store();
    std::unique_lock lock(s.mutex);
    if (!s.loaded) {
        OldSettings::tryToMigrateOldSettingsToNew();
        loadLocked(s);
    }
    return lock;
}

bool displayOption(const char* key, bool fallback)
{
    return OldSettings::boolItem(QString::fromLatin1(key), fallback);
}

} // namespace

bool OldSettings::isOfClass(const QVariant& value, SettingClass cls)
{
    if (!value.isValid())
        return false;
    const int t = value.typeId();
    switch (cls) {
    case SettingClass::Any:
        return true;
    case SettingClass::Number:
        return t == QMetaType::Bool || t == QMetaType::LongLong || t == QMetaType::Double ||
               t == QMetaType::Int || t == QMetaType::UInt || t == QMetaType::ULongLong ||
               t == QMetaType::Float;
    case SettingClass::String:
        return t == QMetaType::QString;
    case SettingClass::Date:
        return t == QMetaType::QDateTime;
    case SettingClass::Data:
        return t == QMetaType::QByteArray;
    case SettingClass::Array:
        return t == QMetaType::QVariantList;
    case SettingClass::Dictionary:
        return t == QMetaType::QVariantMap;
    }
    return false;
}

void OldSettings::setItem(const QString& key, const QVariant& value)
{
    if (key.isNull() || !value.isValid())
        return;
    QVariant stored;
    if (!normalize(value, stored)) {
        qCWarning(lcApp) << "setting" << key << "not stored: a" << value.typeName()
                         << "has no property-list form";
        return;
    }
    if (QString why; !writable(key, stored, &why)) {
        qCWarning(lcApp).noquote() << "setting not stored:" << why;
        return;
    }
    auto lock = lockLoaded();
    store().values.insert(key, stored);
}

void OldSettings::removeItem(const QString& key)
{
    if (key.isNull())
        return;
    auto lock = lockLoaded();
    store().values.remove(key);
}

QVariant OldSettings::item(const QString& key, SettingClass cls, const QVariant& fallback)
{
    if (key.isNull())
        return fallback;
    QVariant value;
    {
        auto lock = lockLoaded();
        value = store().values.value(key);
    }
    return isOfClass(value, cls) ? value : fallback;
}

bool OldSettings::hasItem(const QString& key)
{
    if (key.isNull())
        return false;
    auto lock = lockLoaded();
    return store().values.contains(key);
}

bool OldSettings::boolItem(const QString& key, bool fallback)
{
    const QVariant v = item(key, SettingClass::Number);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::Double)
        return v.toDouble() != 0.0;
    return v.toLongLong() != 0;
}

qint64 OldSettings::integerItem(const QString& key, qint64 fallback)
{
    const QVariant v = item(key, SettingClass::Number);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::Double) {
        // A real read as an integer is cut towards zero; one that does not fit is absent.
        const double d = v.toDouble();
        if (!(d > -9.2e18 && d < 9.2e18))
            return fallback;
        return qint64(d);
    }
    return v.toLongLong();
}

double OldSettings::doubleItem(const QString& key, double fallback)
{
    const QVariant v = item(key, SettingClass::Number);
    if (!v.isValid())
        return fallback;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1.0 : 0.0;
    return v.toDouble();
}

QString OldSettings::stringItem(const QString& key, const QString& fallback)
{
    const QVariant v = item(key, SettingClass::String);
    return v.isValid() ? v.toString() : fallback;
}

QVariantMap OldSettings::dictionary()
{
    auto lock = lockLoaded();
    // A copy with a tree of its own: handing out a shared one would let the next write under the
    // lock find the tree unshared through Qt's relaxed count, and change it in place while this
    // copy's holder may still be reading it on another thread.
    QVariantMap copy = store().values;
    copy.detach();
    return copy;
}

bool OldSettings::save()
{
    Store& s = store();
    std::lock_guard saveLock(s.saveMutex);
    const QVariantMap snapshot = dictionary();
    QString error;
    if (!SaveReports::writePropertyList(Paths::settingsFile(), snapshot, &error)) {
        qCWarning(lcApp).noquote() << "settings not saved:" << error;
        return false;
    }
    return true;
}

void OldSettings::tryToMigrateOldSettingsToNew()
{
    const QString oldPath = Paths::oldSettingsFile();
    const QString newPath = Paths::settingsFile();
    if (QFileInfo::exists(newPath) || !QFileInfo::exists(oldPath))
        return;

    // A copy through a temporary file: an interrupted copy must not leave a short file that
    // would then count as "already migrated".
    QString error;
    QFile in(oldPath);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
    } else {
        const QByteArray bytes = in.readAll();
        if (in.error() != QFileDevice::NoError) {
            error = in.errorString();
        } else if (!Paths::ensureDir(QFileInfo(newPath).absolutePath(), &error)) {
            // error set
        } else {
            SaveFailure failure;
            if (!WholeFile::write(newPath, bytes, &failure))
                error = failure.detail;
        }
    }
    if (!error.isEmpty())
        qCWarning(lcApp).noquote() << QStringLiteral("Failed to migrate old settings to new:\n%1").arg(error);
}

void OldSettings::reloadFromDisk()
{
    Store& s = store();
    std::lock_guard lock(s.mutex);
    tryToMigrateOldSettingsToNew();
    loadLocked(s);
}

bool OldSettings::showElevations() { return displayOption("viewObjectsElevations", true); }
bool OldSettings::showCautionAreas() { return displayOption("viewObjectsCautionAreas", true); }
bool OldSettings::showRestrictedAreas() { return displayOption("viewObjectsRestrictedAreas", true); }
bool OldSettings::showDepthContours() { return displayOption("viewObjectsDepthContours", true); }
bool OldSettings::showLightSectors() { return displayOption("viewObjectsLightSectors", true); }
bool OldSettings::showMarkNames() { return displayOption("viewObjectsMarkNames", true); }
bool OldSettings::showPlaceNames() { return displayOption("viewObjectsPlaceNames", true); }
bool OldSettings::showSoundings() { return displayOption("viewObjectsSoundings", true); }
bool OldSettings::showRecommendedRoutes() { return displayOption("viewObjectsRecommendedRoutes", true); }
bool OldSettings::showSurface() { return displayOption("viewObjectsSurface", true); }
bool OldSettings::showAtAllScales() { return displayOption("viewObjectsAllScales", false); }

} // namespace marlix
