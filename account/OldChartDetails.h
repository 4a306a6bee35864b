#pragma once
// One entry of the chart library's list file (library/ChartManagerModel's
// "Preferences/MarlixCharts.plist") as the older chart helpers read and write it: "hidden"
// (an integer, 0 shown), "name" and "path" (texts).
//
// Decoding needs all three keys with values of those kinds; anything else fails, so an entry
// the helper does not understand stops the whole update rather than being rewritten wrongly.
// The entry's other keys (the chart library writes "kelv" beside them) are kept as they were
// read and written back with it: rewriting the list must not drop what the library stored.

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace marlix {

class OldChartDetails {
public:
    OldChartDetails() = default;
    OldChartDetails(qint64 hidden, QString name, QString path);

    // The entry of a list-file value; none when it is not a dictionary or lacks one of the
    // three keys or holds another kind of value under one.
    static std::optional<OldChartDetails> decode(const QVariant& value);

    // The entry as a dictionary with text keys: the other keys it was read with, then the
    // three fields over them.
    QVariantMap dictionary() const;

    qint64 hidden() const { return hidden_; }
    const QString& name() const { return name_; }
    const QString& path() const { return path_; }

private:
    qint64 hidden_ = 0;
    QString name_;
    QString path_;
    QVariantMap others_;
};

} // namespace marlix
