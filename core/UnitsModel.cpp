#include "core/UnitsModel.h"

#include "core/OldSettings.h"

#include <QVariant>

#include <cmath>

namespace marlix {

namespace {

// Reads `key` into `field` when a number is stored: its integer value when it is a code of the
// field (fewer than `count` codes), otherwise 0. Integers are compared as unsigned, so a
// negative one is simply too large; a real is cut towards zero first, and one that is not
// finite or does not fit counts as too large as well. Nothing stored (or a value of another
// class) leaves the field alone.
void loadCode(const char* key, uint32_t count, std::atomic<uint32_t>& field)
{
    const QVariant stored = OldSettings::item(QString::fromLatin1(key), SettingClass::Number);
    if (!stored.isValid())
        return;
    uint32_t code = 0;
    if (stored.typeId() == QMetaType::Double || stored.typeId() == QMetaType::Float) {
        const double d = stored.toDouble();
        if (d > -1.0 && d < double(count))
            code = uint32_t(std::trunc(d));
    } else {
        const qint64 i = stored.toLongLong();
        if (i >= 0 && i < qint64(count))
            code = uint32_t(i);
    }
    field.store(code, std::memory_order_relaxed);
}

void saveCode(const char* key, uint32_t code)
{
    OldSettings::setItem(QString::fromLatin1(key), QVariant(qint64(code)));
}

} // namespace

UnitsModel* UnitsModel::units()
{
    static UnitsModel* const shared = new UnitsModel();
    return shared;
}

void UnitsModel::loadSettings()
{
    loadCode("positionFormatUnits", positionFormatCount, positionFormatUnits_);
    loadCode("surfaceDistanceUnits", surfaceDistanceCount, surfaceDistanceUnits_);
    loadCode("waterDepthUnits", waterDepthCount, waterDepthUnits_);
    loadCode("boatSpeedUnits", boatSpeedCount, boatSpeedUnits_);
    loadCode("windSpeedUnits", windSpeedCount, windSpeedUnits_);
    loadCode("temperatureUnits", temperatureCount, temperatureUnits_);
    loadCode("fuelUnits", fuelCount, fuelUnits_);
    loadCode("modeUnits", modeCount, modeUnits_);
}

void UnitsModel::saveSettings() const
{
    // "fuelUnits" stays out: nothing sets it after loading, so a stored value is kept as found.
    saveCode("positionFormatUnits", positionFormatUnits());
    saveCode("surfaceDistanceUnits", surfaceDistanceUnits());
    saveCode("waterDepthUnits", waterDepthUnits());
    saveCode("boatSpeedUnits", boatSpeedUnits());
    saveCode("windSpeedUnits", windSpeedUnits());
    saveCode("temperatureUnits", temperatureUnits());
    saveCode("modeUnits", modeUnits());
}

} // namespace marlix
