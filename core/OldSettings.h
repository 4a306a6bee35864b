#pragma once
// The settings store of the chart plotter: one property-list dictionary of flat camel-case
// keys ("serialPort", "trackCapture", "viewObjectsSoundings"), kept in memory and written to
// Paths::settingsFile() when asked (once, at the end of the quit sequence).
//
// The store knows no types: a reader names the class it expects and gets its own default when
// the stored value is absent or of another class. Booleans and enumerations are stored as
// numbers; "number" covers booleans, integers and reals alike (the property-list file keeps
// them apart, readers do not).
//
// Every operation is safe from any thread. The first operation loads the file, after copying
// the preferences file of older versions to the current name when only the old one exists.

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace marlix {

// The class a reader expects. Any accepts every stored value.
enum class SettingClass { Any, Number, String, Date, Data, Array, Dictionary };

class OldSettings {
public:
    OldSettings() = delete;

    // Stores `value` under `key`. A null key or an invalid value does nothing (an invalid
    // value never removes the key: removeItem does). A value with no property-list form
    // (a point, a colour object, a text with a control character the file cannot carry) is refused with a log line, so one bad value cannot spoil
    // the whole file at save. Integers are kept as qint64, reals as double.
    static void setItem(const QString& key, const QVariant& value);
    static void removeItem(const QString& key);

    // The stored value when the key is non-null, a value is stored and it is of class `cls`;
    // otherwise `fallback`.
    static QVariant item(const QString& key, SettingClass cls, const QVariant& fallback = QVariant());
    static bool hasItem(const QString& key);

    // Typed readers over item(): a number of any kind (bool, integer, real) answers; any
    // other class or an absent key gives the fallback.
    static bool boolItem(const QString& key, bool fallback);
    static qint64 integerItem(const QString& key, qint64 fallback);
    static double doubleItem(const QString& key, double fallback);
    static QString stringItem(const QString& key, const QString& fallback = QString());

    // All stored settings as one dictionary.
    static QVariantMap dictionary();

    // Writes the store to disk now, whole or not at all; true on success. The outcome goes to
    // SaveReports (a failure is said to the user once per cause).
    static bool save();

    // Copies the old preferences file to the current name when the current one does not
    // exist yet. The old file is never changed. Runs by itself before the first operation.
    static void tryToMigrateOldSettingsToNew();

    // Chart display options (stored as numbers, read as booleans).
    static bool showElevations();
    static bool showCautionAreas();
    static bool showRestrictedAreas();
    static bool showDepthContours();
    static bool showLightSectors();
    static bool showMarkNames();
    static bool showPlaceNames();
    static bool showSoundings();
    static bool showRecommendedRoutes();
    static bool showSurface();
    static bool showAtAllScales();

    // Forgets what is in memory and loads the store again from disk (running the migration
    // again). For tests, which move HOME between cases.
    static void reloadFromDisk();

    // True when `value` is of class `cls` in the store's sense.
    static bool isOfClass(const QVariant& value, SettingClass cls);
};

} // namespace marlix
