#pragma once
// One predefined chart source of the shipped or published source list
// (MarlixChartCatalogSources.plist): a dictionary of four strings, all required.
//   "name"  shown in the chart source panel and used as the source's name
//   "type"  kept as read; nothing in the program acts on it
//   "url"   the address of the source's product catalog XML
//   "dir"   the local folder for its downloads; may hold "{USERDATA}", which the chart source
//           panel replaces by the user's default charts folder
// Qt Core only (the fuzz tree builds it).

#include <QString>
#include <QVariantMap>

#include <memory>

namespace marlix {

class PredefinedChartCatalog {
public:
    PredefinedChartCatalog(QString name, QString type, QString url, QString directory);

    // None when any of the four keys is missing or does not hold a string.
    static std::shared_ptr<const PredefinedChartCatalog> fromDictionary(const QVariantMap& dictionary);

    const QString& name() const { return name_; }
    const QString& type() const { return type_; }
    const QString& url() const { return url_; }
    const QString& directory() const { return directory_; }

private:
    QString name_;
    QString type_;
    QString url_;
    QString directory_;
};

} // namespace marlix
