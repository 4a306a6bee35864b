// The settings file as the program meets it at start-up: arbitrary bytes in place of
// "com.marlix.Marlix.plist", read by the settings store and asked for every key in every class.
// Checks: no crash, and whatever the store took it can save and read back the same, so a file
// from elsewhere can never stop the settings of this run from being saved.

#include "FuzzCheck.h"

#include "core/OldSettings.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdlib>

using marlix::fuzz::check;
using marlix::fuzz::privateFolder;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // A private data home of this process: the store reads and writes only there.
    const std::string place = privateFolder("fuzz_settings");
    ::setenv("XDG_DATA_HOME", place.c_str(), 1);
    check(QDir().mkpath(marlix::Paths::preferencesDir()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using marlix::OldSettings;
    using marlix::SettingClass;
    const QString path = marlix::Paths::settingsFile();
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        check(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size));
    }
    OldSettings::reloadFromDisk();
    const QVariantMap taken = OldSettings::dictionary();
    for (auto it = taken.cbegin(); it != taken.cend(); ++it) {
        for (const SettingClass cls : {SettingClass::Any, SettingClass::Number, SettingClass::String, SettingClass::Date,
                                       SettingClass::Data, SettingClass::Array, SettingClass::Dictionary})
            (void)OldSettings::item(it.key(), cls, 0);
        (void)OldSettings::boolItem(it.key(), false);
        (void)OldSettings::integerItem(it.key(), 0);
        (void)OldSettings::doubleItem(it.key(), 0.0);
        (void)OldSettings::stringItem(it.key());
    }

    check(OldSettings::save());
    OldSettings::reloadFromDisk();
    // The same settings, compared in their written form (NaN equals itself there).
    check(marlix::PropertyList::toXml(OldSettings::dictionary()) == marlix::PropertyList::toXml(taken));
    QFile::remove(path + QStringLiteral(".unreadable"));
    return 0;
}
