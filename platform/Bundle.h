#pragma once
// The program's resources (presentation library, strings, images, sounds) as files.
// Searched in order: $MARLIX_RESOURCES, <executable dir>/../share/marlix (installed), and the
// source tree's resources/ (running from a build tree).

#include <QHash>
#include <QString>

namespace marlix {

class Bundle {
public:
    // The first resources folder that exists (empty when none does).
    static QString resourcesDir();

    // The path of "name.type" (or "name" when `type` is empty; a leading "." on `type` is
    // allowed) below `subdirectory` in the first resources folder that has it; empty when
    // none has it.
    static QString pathForResource(const QString& name, const QString& type,
                                   const QString& subdirectory = QString());

    // The user-visible text for `key` from Localizable.strings; the key itself when missing.
    // The table is read once, on first use, from any thread.
    static QString localizedString(const QString& key);

    // The table of a .strings text: "key" = "value"; entries, with \" \\ \n \t escapes and
    // /* */ and // comments. An entry that does not parse is skipped (and logged, naming
    // `origin`); the entries after it still count. A repeated key keeps its last value.
    static QHash<QString, QString> parseStrings(const QString& text, const QString& origin = QString());
};

} // namespace marlix
