#pragma once
// The shared model of the GRIB weather file the user opened: its forecast grids (one per
// forecast time, grid origin and geometry), the forecast time on show, the Beaufort colour
// bands of the wind display, and GRIB requests by e-mail to a GRIB-by-mail service.
//
// Files are GRIB edition 1, optionally bzip2-compressed (".bz2" in any case, unpacked in
// memory). Only latitude/longitude grids of the parameters below are used; every message that
// cannot be used is named in loadMessages(), and the good ones still load.
//
// Parameters (WMO code table 2; for ECMWF's local tables 128 and 140 their own numbers, since
// those tables give the WMO numbers other meanings, e.g. 34 is sea temperature):
//   2 / 151 pressure, 7 / 156 (and 129 geopotential / g) geopotential height, 11 / 130, 167 air
//   temperature, 33 / 131, 165 u wind, 34 / 132, 166 v wind, 49 u current, 50 v current,
//   59 precipitation rate, 80 / 34 sea temperature, 100, 102 / 229 wave height,
//   101, 107 / 230 wave direction, 103, 108, 110 / 232 wave period.
//
// Main thread only.

#include "weather/BeaufortScale.h"
#include "weather/GribPoints.h"

#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace marlix {

struct Grib1Message;

class GribModel {
public:
    // Sends a GRIB request: with `manual` the user's mail program opens a new message,
    // otherwise the system's mail program sends it from `sender`. True when it was handed on.
    using MailSender = std::function<bool(const QString& recipient, const QString& subject,
                                          const QString& body, const QString& sender, bool manual)>;
    using UnitsSource = std::function<int()>;
    using KmlExporter = std::function<bool(const QString& path)>;

    // The shared model, made on first use and kept for the whole run.
    static GribModel* grib();

    // ---- the file ----
    // Reads a file, replacing everything; true when it gave at least one grid. A file that
    // cannot be read or unpacked gives an empty model (gribPoints() empty).
    bool loadGrib(const QString& path);
    // A file name that says GRIB: ".grb", ".grib" or ".grb1" (any case), also followed by
    // ".bz2" (loadGrib unpacks those). Files handed to the program go by this; the Weather
    // menu's open panel takes any file.
    static bool isGribFile(const QString& path);
    // Reads GRIB bytes already in memory; `name` becomes filename().
    bool loadGribData(const QByteArray& bytes, const QString& name);
    // Releases the grids, the shown forecast date and the file name.
    void close();
    // The grids, sorted by forecast date (ascending; equal dates keep the file's order).
    const std::vector<std::shared_ptr<GribPoints>>& gribPoints() const { return gribPointsArray_; }
    bool hasGrib() const { return !gribPointsArray_.empty(); }
    // Replaces the grids with grids made elsewhere (sorted by the caller), e.g. by a test.
    void setGribPoints(std::vector<std::shared_ptr<GribPoints>> grids) { gribPointsArray_ = std::move(grids); }
    // The decoded file's path (a ".bz2" file's path without that extension).
    const QString& filename() const { return filenameString_; }
    // Why messages of the last file were not used, one text each (refused editions, damaged
    // messages, grids that are not latitude/longitude grids, ignored parameters...).
    const QStringList& loadMessages() const { return loadMessages_; }

    // The first grid of `grids` with this origin and forecast date, or nullptr.
    static std::shared_ptr<GribPoints> gribPointsWithPosition(
        const std::vector<std::shared_ptr<GribPoints>>& grids, const QDateTime& date, double latitude,
        double longitude);
    // A forecast date as the weather panel and the KML folders name it: "%b-%d-%y %H:%M" in
    // the C locale, in local time ("Jan-15-24 06:00").
    static QString forecastTitle(const QDateTime& date);
    // The distinct forecast dates, ascending.
    QList<QDateTime> forecastDates() const;

    void setViewForecastDate(const QDateTime& date) { viewForecastDate_ = date; }
    const QDateTime& viewForecastDate() const { return viewForecastDate_; }
    // A grid at the shown time has wind / has a field that can be contoured.
    bool canBarb() const;
    bool canContour() const;

    // ---- Beaufort bands (13, knots) ----
    const std::vector<BeaufortScale>& beaufortScales() const { return beaufortScaleArray_; }
    // The first band with lower <= speed < upper, or -1.
    int beaufortIndex(float speed) const;
    // That band's colour, or an invalid colour.
    QColor beaufortColor(float speed) const;

    // ---- drawing ----
    // Drops the contour path and labels of every grid.
    void resetContourPathsAndLabels();
    // Asks `view` to redraw its GRIB layer, when it has a slot setNeedsDisplayForGrib().
    void setNeedsDisplay(QObject* view);
    void setNeedsDisplayForGrib() {}
    // Writes the grids as KML through the exporter (false when none is set).
    bool kmlExportGrib(const QString& path);
    void setKmlExporter(KmlExporter exporter) { kmlExporter_ = std::move(exporter); }

    // ---- GRIB requests ----
    void setInterval(unsigned hours) { interval_ = hours; }
    unsigned interval() const { return interval_; }
    void setDays(unsigned days) { days_ = days; }
    unsigned days() const { return days_; }
    void setResolution(float degrees) { resolution_ = degrees; }
    float resolution() const { return resolution_; }

    // The corners are (longitude, latitude); (-10000, -10000) means "no position". Each asks
    // requestGrib with its model and parameters. True when the request was made and the mail
    // program took it.
    bool requestGribWindSurface(const QString& sender, bool manual, QPointF first, QPointF second);
    bool requestGribWindSurfaceCoamps(const QString& sender, bool manual, QPointF first, QPointF second);
    bool requestGribCurrents(const QString& sender, bool manual, QPointF first, QPointF second);
    bool requestGribHeight500mb(const QString& sender, bool manual, QPointF first, QPointF second);
    bool requestGribWave(const QString& sender, bool manual, QPointF first, QPointF second);
    bool requestGribAirTemperature(const QString& sender, bool manual, QPointF first, QPointF second);
    bool requestGribSeaTemperature(const QString& sender, bool manual, QPointF first, QPointF second);
    bool requestGribPrecipitationRate(const QString& sender, bool manual, QPointF first, QPointF second);
    bool requestGrib(const QString& model, const QString& parameters, const QString& sender, bool manual,
                     QPointF first, QPointF second);
    // The body of a request (empty when a corner is not a position), e.g.
    // "GFS:15N,65N,95W,45W|0.5,0.5|0,12..72|WIND,PRMSL".
    QString requestBody(const QString& model, const QString& parameters, QPointF first,
                        QPointF second) const;
    // The service's address and the subject of every request.
    static QString requestAddress();
    static QString requestSubject();

    // ---- seams ----
    // How requests are mailed (default: the `mail` program with an argument list, or the
    // desktop's mail link for manual requests).
    void setMailSender(MailSender sender);
    // The user's distance and temperature unit codes (default: the shared units model; tests
    // inject fixed codes).
    static void setUnitsSources(UnitsSource distanceUnits, UnitsSource temperatureUnits);
    static int distanceUnits();
    static int temperatureUnits();

    // Which field a message's parameter fills, and the factor its values are multiplied by on
    // the way in (1 except ECMWF's geopotential, m2 s-2 into geopotential metres).
    static std::optional<GribField> fieldForParameter(std::uint32_t centre, std::uint32_t tableVersion,
                                                      std::uint32_t parameter, double* factor = nullptr);

private:
    GribModel();
    bool loadBytes(const QByteArray& bytes, const QString& name);
    // Sorts one decoded message into the grids; false (with the reason) when it is not used.
    bool addMessage(const Grib1Message& message, QString& reason, bool& ignoredParameter);

    std::vector<std::shared_ptr<GribPoints>> gribPointsArray_;
    QDateTime viewForecastDate_;
    std::vector<BeaufortScale> beaufortScaleArray_;
    QString filenameString_;
    QStringList loadMessages_;
    unsigned interval_ = 12;
    unsigned days_ = 3;
    float resolution_ = 0.5f;
    MailSender mailSender_;
    KmlExporter kmlExporter_;
};

} // namespace marlix
