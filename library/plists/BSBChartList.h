#pragma once
// Reads an XML index of raster chart panels (a chart product list) into a dictionary of chart
// entries, chart name -> entry:
//   "name"        the last path component of the panel's "file_name" (panels without one are
//                 dropped; a later panel of the same name replaces the earlier one)
//   "url"         the last package name ("x_fugawi_bzb_name", "x_fugawi_zip_name",
//                 "zipfile_location") read since the enclosing "chart" began, when there is one
//   "extents"     "0", "1", … -> {"latitude", "longitude"} from the "vertix"/"vertex" elements;
//                 a longitude above 0 becomes -179.9 unless the name holds "81"
//   "frames"      "0", "1", … -> {"date", "url", "urlthumbnail" (optional)} from the
//                 "x_fugawi_frame" attributes
//   "number"      the name without its extension
//   "description" the capitalized "panel_title" or "description" (the later wins), else the name
//   "scale"       the integer of "scale"
// `saveChartList` writes it as a binary property list. A developer tool (tools/chart-plists).

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace marlix {

class BSBChartList {
public:
    // The entries of the file; none when it cannot be read or is not well-formed XML (the last
    // good dictionary is kept).
    std::optional<QVariantMap> chartListFromFile(const QString& path);
    std::optional<QVariantMap> chartListFromData(const QByteArray& data);
    // Writes the dictionary as a binary property list to the ("~"-expanded) path, whole or not
    // at all. False, with `error` said, when it cannot.
    bool saveChartList(const QString& path, QString* error = nullptr) const;

    const QVariantMap& chartsDictionary() const { return chartsDictionary_; }

private:
    QVariantMap chartsDictionary_;
};

} // namespace marlix
