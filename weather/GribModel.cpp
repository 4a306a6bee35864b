/*
 * Loads GRIB weather data into forecast grids, answers what those grids can show, and mails
 * requests for new forecasts. Both loading entries empty the model with close() and then run
 * loadBytes(), which decodes message after message, lets addMessage() put usable ones into a
 * matching or new grid, and sorts the grids by date at the end. Loading also clears the shown
 * forecast date, so it has to be set again before canBarb() or canContour() can answer for the new
 * file. Requests pass through requestGrib() and requestBody() to a replaceable mail sender.
 */
#include "weather/GribModel.h"

#include "core/NoPosition.h"
#include "core/UnitsModel.h"

#include "weather/Grib1Decoder.h"
#include "platform/Bzip2.h"
#include "platform/Log.h"
#include "platform/Process.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QObject>
#include <QUrl>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>

namespace marlix {

namespace {

// A GRIB file is read whole into memory; anything larger is not a forecast a boat downloads.
constexpr qint64 maxFileBytes = qint64(512) << 20;
constexpr double standardGravity = 9.80665;  // m s-2: geopotential into geopotential metres

// Returns a reference to the stored function so that setUnitsSources() can replace it in place.
// The object is created on first use and not deleted, so it still exists while other static
// objects are destroyed at exit.
GribModel::UnitsSource& distanceSource()
{
    // The lambda asks UnitsModel at each call instead of keeping a code, so a change of the user's
    // units takes effect at the next conversion.
    static GribModel::UnitsSource* source = new GribModel::UnitsSource(
        [] { return int(UnitsModel::units()->surfaceDistanceUnits()); });
    return *source;
}

GribModel::UnitsSource& temperatureSource()
{
    static GribModel::UnitsSource* source = new GribModel::UnitsSource(
        [] { return int(UnitsModel::units()->temperatureUnits()); });
    return *source;
}

// A sender address that can go to the mail program as it stands.
bool plausibleAddress(const QString& address)
{
    // The sender stands before the "--" on the mail command line, so that marker does not cover
    // it; a leading '-' is refused here instead.
    if (address.isEmpty() || address.startsWith(QLatin1Char('-')) || !address.contains(QLatin1Char('@')))
        return false;
    // Line breaks count as whitespace too, so an address that passes is one unbroken word.
    // requestGrib() trims the outer spaces beforehand.
    for (const QChar c : address)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    return true;
}

// For a manual request, true means only that the desktop accepted the link: the user may still
// discard the message, and the sender is not used. Otherwise the call waits for the result of the
// mail program.
bool defaultMailSender(const QString& recipient, const QString& subject, const QString& body,
                       const QString& sender, bool manual)
{
    if (manual) {
        // Each part is percent-encoded before joining, so an '&' or a space in the subject or body
        // cannot end a field early. The joined text is already encoded, hence fromEncoded() below.
        const QByteArray text = "mailto:" + QUrl::toPercentEncoding(recipient, "@") + "?Subject="
                                + QUrl::toPercentEncoding(subject) + "&Body=" + QUrl::toPercentEncoding(body);
        return QDesktopServices::openUrl(QUrl::fromEncoded(text, QUrl::StrictMode));
    }
    if (!plausibleAddress(sender)) {
        qCWarning(lcChartWindow).noquote() << "GRIB request not sent: no usable sender address";
        return false;
    }
    ProcessOptions options;
    // The request text is fed to the program as its input, with a newline to end the last line.
    // The time limit amounts to two minutes.
    options.input = body.toUtf8() + '\n';
    options.timeoutMs = 120000;
    // "--" ends the options, so no address is ever taken for one.
    const ProcessResult result =
        Process::run(QStringLiteral("mail"),
                     {QStringLiteral("-s"), subject, QStringLiteral("-r"), sender, QStringLiteral("--"), recipient},
                     options);
    // A program that started explains the failure in its own error output; one that did not start
    // has none, so the text of the process result is logged instead.
    if (!result.ok()) {
        qCWarning(lcChartWindow).noquote()
            << "GRIB request not sent:" << (result.started ? QString::fromLocal8Bit(result.errorOutput).trimmed()
                                                            : result.errorString);
        return false;
    }
    return true;
}

// Whole degrees of one corner coordinate with its hemisphere letter.
QString hemisphere(double value, char positive, char negative)
{
    // The fraction is dropped: 15.9 gives "15N" and -0.5 gives "0S". The cast needs a value that
    // fits an unsigned, which requestBody() ensures by calling isPosition() first.
    const unsigned whole = unsigned(std::fabs(value));
    return QString::number(whole) + QLatin1Char(value > 0.0 ? positive : negative);
}

bool isPosition(QPointF p)
{
    // NaN fails these comparisons, and the limit keeps the later cast in hemisphere() within
    // range. The -10000 marker for "no position" would pass the limit, so that case is left to
    // isKnown().
    return std::fabs(p.x()) < 1.0e6 && std::fabs(p.y()) < 1.0e6 && isKnown(p);
}

// Supplies words for the refusal text in addMessage(). Type 0 is accepted there and does not reach
// this switch.
const char* gridTypeName(std::uint32_t type)
{
    switch (type) {
    case 1: return "Mercator";
    case 3: return "Lambert conformal";
    case 4: return "Gaussian";
    case 5: return "polar stereographic";
    case 10: return "rotated latitude/longitude";
    default: return "other";
    }
}

} // namespace

GribModel::GribModel()
    : mailSender_(defaultMailSender)
{
    struct Band {
        float lower, upper, red, green, blue;
    };
    // Each band begins where the one before it ends, so a boundary speed belongs to one band: 11
    // knots falls in 11 to 17, not in 7 to 11. Keep the rows ascending and without gaps, since
    // beaufortIndex() returns a row's position as the band number. Speeds below 0.1 or from 999
    // upward match no band.
    static constexpr Band bands[] = {
        {0.1f, 1, 0.4f, 0.6f, 1.0f}, {1, 3, 0.6f, 0.8f, 1.0f},   {3, 7, 0.6f, 1.0f, 1.0f},
        {7, 11, 0.8f, 1.0f, 1.0f},   {11, 17, 0.8f, 1.0f, 0.8f}, {17, 22, 1.0f, 1.0f, 0.8f},
        {22, 28, 1.0f, 0.8f, 0.6f},  {28, 34, 1.0f, 0.6f, 0.4f}, {34, 41, 1.0f, 0.4f, 0.6f},
        {41, 48, 1.0f, 0.2f, 0.0f},  {48, 56, 0.8f, 0.2f, 0.0f}, {56, 64, 0.8f, 0.0f, 0.0f},
        {64, 999, 0.6f, 0.0f, 0.0f},
    };
    for (const Band& b : bands)
        beaufortScaleArray_.push_back(
            BeaufortScale::beaufortScale(QColor::fromRgbF(b.red, b.green, b.blue, 1.0f), b.lower, b.upper));
}

GribModel* GribModel::grib()
{
    static GribModel* instance = new GribModel();
    return instance;
}

// Looks a number up in one of two schemes, chosen by centre and table version. A number the chosen
// scheme does not list gives nullopt, which addMessage() counts as ignored rather than damaged.
std::optional<GribField> GribModel::fieldForParameter(std::uint32_t centre, std::uint32_t tableVersion,
                                                      std::uint32_t parameter, double* factor)
{
    // Set before the lookup, so the caller finds a usable factor on every return path. The pointer
    // may be null.
    if (factor)
        *factor = 1.0;
    // ECMWF's local tables (and DWD's copy of table 128) number parameters their own way.
    const bool ecmwfNumbers = (centre == 98 && tableVersion >= 128) || (centre == 78 && tableVersion == 128);
    // Example: number 151 from centre 98 with table 128 is pressure, while 151 with table 2 goes
    // to the last switch and is unknown.
    if (ecmwfNumbers) {
        if (tableVersion == 128) {
            switch (parameter) {
            case 34: return GribField::seaTemperature;
            case 129:
                // A geopotential of 54000 m2 s-2 becomes a height of about 5506 m. Number 156
                // keeps the factor 1.
                if (factor)
                    *factor = 1.0 / standardGravity;
                return GribField::geopotentialHeight;
            case 130:
            case 167: return GribField::airTemperature;
            case 131:
            case 165: return GribField::uWind;
            case 132:
            case 166: return GribField::vWind;
            case 151: return GribField::pressure;
            case 156: return GribField::geopotentialHeight;
            default: return std::nullopt;
            }
        }
        if (tableVersion == 140) {
            switch (parameter) {
            case 229: return GribField::waveHeight;
            case 230: return GribField::waveDirection;
            case 232: return GribField::wavePeriod;
            default: return std::nullopt;
            }
        }
        // Other local tables have no mapping. Going on to the switch below would read their
        // numbers as WMO ones and fill the wrong field.
        return std::nullopt;
    }
    switch (parameter) {
    case 2: return GribField::pressure;
    case 7: return GribField::geopotentialHeight;
    case 11: return GribField::airTemperature;
    case 33: return GribField::uWind;
    case 34: return GribField::vWind;
    case 49: return GribField::uCurrent;
    case 50: return GribField::vCurrent;
    case 59: return GribField::precipitationRate;
    case 80: return GribField::seaTemperature;
    case 100:
    case 102: return GribField::waveHeight;
    case 101:
    case 107: return GribField::waveDirection;
    case 103:
    case 108:
    case 110: return GribField::wavePeriod;
    default: return std::nullopt;
    }
}

bool GribModel::loadGrib(const QString& path)
{
    // Done before the file is opened, so a failed load leaves no grids of the previous file, only
    // the message that says why.
    close();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        loadMessages_ << QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        qCWarning(lcChartWindow).noquote() << loadMessages_.constLast();
        return false;
    }
    // Tested before reading, so an oversized file is not taken into memory.
    if (file.size() > maxFileBytes) {
        loadMessages_ << QStringLiteral("%1 is too large for a GRIB file (%2 bytes)").arg(path).arg(file.size());
        qCWarning(lcChartWindow).noquote() << loadMessages_.constLast();
        return false;
    }
    QByteArray bytes = file.readAll();
    file.close();
    QString name = path;
    if (QFileInfo(path).suffix().compare(QLatin1String("bz2"), Qt::CaseInsensitive) == 0) {
        QByteArray unpacked;
        QString error;
        // The same limit is passed on for the unpacked data, because a small archive can expand
        // far beyond its own size.
        if (!Bzip2::decompress(bytes, unpacked, &error, maxFileBytes)) {
            loadMessages_ << QStringLiteral("cannot unpack %1: %2").arg(path, error);
            qCWarning(lcChartWindow).noquote() << loadMessages_.constLast();
            return false;
        }
        bytes = std::move(unpacked);
        // Removes the four characters of ".bz2", so "a.grb.bz2" is recorded as "a.grb".
        name.chop(4);
    }
    return loadBytes(bytes, name);
}

bool GribModel::isGribFile(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    // The packing extension goes first, so "x.GRB.BZ2" is judged as "x.GRB". A plain "x.bz2"
    // becomes "x", has no suffix left and is refused.
    if (name.endsWith(QLatin1String(".bz2"), Qt::CaseInsensitive))
        name.chop(4);
    const QString suffix = QFileInfo(name).suffix();
    for (const char* known : {"grb", "grib", "grb1"})
        if (suffix.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool GribModel::loadGribData(const QByteArray& bytes, const QString& name)
{
    close();
    return loadBytes(bytes, name);
}

// Adds to the present grids and messages without clearing them, so both callers run close() first.
// The result says whether there is a grid, not whether all messages were good: one usable message
// among ten damaged ones gives true. The name is kept even if no message was usable.
bool GribModel::loadBytes(const QByteArray& bytes, const QString& name)
{
    filenameString_ = name;

    Grib1Input input(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    Grib1Message message;
    unsigned index = 0;
    std::map<std::uint32_t, int> ignored;  // parameter -> messages
    int status = 0;
    // One message object is reused for all reads, and grib1FreeRows() releases its rows after the
    // loop.
    while ((status = grib1ReadMessage(input, message)) == grib1MessageRead) {
        ++index;
        QString reason;
        bool ignoredParameter = false;
        if (addMessage(message, reason, ignoredParameter))
            continue;
        // Unmapped parameters are only counted, to be summed up in one text after the loop. Other
        // refusals are reported singly, with the message number counted from 1.
        if (ignoredParameter)
            ++ignored[message.parameter];
        else
            loadMessages_ << QStringLiteral("message %1 (offset %2): %3").arg(index).arg(message.offset).arg(reason);
    }
    // The loop did not count the cut-off message, hence index + 1: three whole messages and part
    // of a fourth name message 4.
    if (status == grib1Truncated)
        loadMessages_ << QStringLiteral("the file ends inside message %1 (offset %2)").arg(index + 1).arg(message.offset);
    if (!ignored.empty()) {
        QStringList numbers;
        int count = 0;
        // The map is ordered by key, so the numbers come out ascending and once each. Two messages
        // of parameter 61 and one of 71 give a count of 3 and the list "61, 71".
        for (const auto& [parameter, n] : ignored) {
            numbers << QString::number(parameter);
            count += n;
        }
        loadMessages_ << QStringLiteral("%1 message(s) of parameters not shown: %2").arg(count).arg(numbers.join(QStringLiteral(", ")));
    }
    grib1FreeRows(message);
    // addMessage() appends grids in file order, where dates may be mixed. forecastDates() does no
    // sorting of its own and depends on this step.
    std::stable_sort(gribPointsArray_.begin(), gribPointsArray_.end(),
                     [](const auto& a, const auto& b) { return a->forecastDate() < b->forecastDate(); });
    for (const QString& text : std::as_const(loadMessages_))
        qCInfo(lcChartWindow).noquote() << name << ":" << text;
    return hasGrib();
}

// All checks come before a grid is looked up or created, so a refused message leaves the grids
// unchanged. A refusal either sets ignoredParameter or fills in the reason, not both.
bool GribModel::addMessage(const Grib1Message& m, QString& reason, bool& ignoredParameter)
{
    if (!m.error.empty()) {
        reason = QString::fromStdString(m.error);
        return false;
    }
    // Tested before the parameter, so a message on another grid type is reported singly even if
    // its parameter is not one that is shown.
    if (m.dataRepresentation != 0) {
        reason = QStringLiteral("not a latitude/longitude grid (grid type %1, %2)")
                     .arg(m.dataRepresentation)
                     .arg(QLatin1String(gridTypeName(m.dataRepresentation)));
        return false;
    }
    double factor = 1.0;
    const std::optional<GribField> field = fieldForParameter(m.centre, m.tableVersion, m.parameter, &factor);
    if (!field) {
        ignoredParameter = true;
        return false;
    }
    if (m.values.empty() || m.rowCount == 0) {
        reason = QStringLiteral("no values");
        return false;
    }
    // Values are passed on below in the order they arrive, without rearranging, so a message in
    // column order would put them at the wrong points.
    if (m.scanningMode & 0x20) {
        reason = QStringLiteral("points in column order (scanning mode 0x20) are not supported");
        return false;
    }
    long long reference = 0;
    long long offset = 0;
    if (!grib1ReferenceTime(m, reference)) {
        reason = QStringLiteral("impossible reference date %1-%2-%3").arg(m.year).arg(m.month).arg(m.day);
        return false;
    }
    if (!grib1ForecastOffset(m, offset)) {
        reason = QStringLiteral("forecast time unit %1 is not supported").arg(m.timeUnit);
        return false;
    }
    // Both parts are in seconds and simply add up: a run at midnight with an offset of 21600 gives
    // 06:00 UTC. Only forecastTitle() turns the date into local time.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(reference + offset, Qt::UTC);

    double di = m.di;
    double dj = m.dj;
    // The sign of a step carries the scan direction. With bit 0x80 set the columns run westward,
    // so the longitude step turns negative.
    if ((m.scanningMode & 0x80) || (m.scanningMode & 0x01))
        di = -di;
    // Without one of these bits the rows run southward: in mode 0 a step of 0.5 becomes -0.5.
    if (!((m.scanningMode & 0x40) || (m.scanningMode & 0x02)))
        dj = -dj;
    const QPointF origin(m.lo1, m.la1);
    // Narrowed to float before the search, because the grids store their steps as float. A stored
    // 0.1f never equals the double 0.1, so comparing with the double would open a new grid for
    // each such message.
    const float latitudeStep = float(dj);
    const float longitudeStep = float(di);

    // One grid per origin, date and geometry: values of a grid of another size appended to it
    // would be read at the wrong points.
    std::shared_ptr<GribPoints> grid;
    // U and v wind arrive as separate messages. This search brings them together in one grid,
    // where speed and direction need both.
    for (const auto& g : gribPointsArray_) {
        if (g->positionOnGPS() == origin && g->forecastDate() == date && g->latitudeCount() == m.nj
            && g->longitudeCount() == m.ni && g->latitudeIncrement() == latitudeStep
            && g->longitudeIncrement() == longitudeStep) {
            grid = g;
            break;
        }
    }
    if (!grid) {
        grid = GribPoints::gribPoints();
        grid->setPositionOnGPS(origin);
        grid->setIncrement(latitudeStep, longitudeStep);
        grid->setCount(m.nj, m.ni);
        grid->setForecastDate(date);
        gribPointsArray_.push_back(grid);
    }
    for (const double v : m.values) {
        // FLT_MAX marks a missing point and must not be scaled: multiplied by 1 / 9.80665 it would
        // turn into a finite number that passes the test below as data.
        double value = v == double(FLT_MAX) ? v : v * factor;
        if (!(std::fabs(value) < double(FLT_MAX)))
            value = FLT_MAX;  // beyond single precision (or NaN): no value
        grid->add(*field, float(value));
    }
    return true;
}

// Drops only what belongs to the loaded data. The Beaufort bands, request settings, mail sender
// and KML exporter stay as they are.
void GribModel::close()
{
    gribPointsArray_.clear();
    viewForecastDate_ = QDateTime();
    filenameString_.clear();
    loadMessages_.clear();
}

std::shared_ptr<GribPoints> GribModel::gribPointsWithPosition(const std::vector<std::shared_ptr<GribPoints>>& grids,
                                                              const QDateTime& date, double latitude,
                                                              double longitude)
{
    // The arguments come as latitude, longitude, but the point holds longitude as x, hence the
    // swapped order.
    for (const auto& g : grids)
        if (g->positionOnGPS() == QPointF(longitude, latitude) && g->forecastDate() == date)
            return g;
    return nullptr;
}

QList<QDateTime> GribModel::forecastDates() const
{
    // Dates are listed in the order they are first met, so the result ascends only while the grids
    // are sorted. That is why grids given to setGribPoints() must come in sorted.
    QList<QDateTime> dates;
    for (const auto& g : gribPointsArray_)
        if (!dates.contains(g->forecastDate()))
            dates << g->forecastDate();
    return dates;
}

QString GribModel::forecastTitle(const QDateTime& date)
{
    return QLocale::c().toString(date.toLocalTime(), QStringLiteral("MMM-dd-yy HH:mm"));
}

bool GribModel::canBarb() const
{
    // Date and wind must be found on the same grid; wind at another forecast time does not count.
    return std::any_of(gribPointsArray_.begin(), gribPointsArray_.end(), [this](const auto& g) {
        return g->forecastDate() == viewForecastDate_ && g->hasWind();
    });
}

bool GribModel::canContour() const
{
    // Wind, currents and wave direction are not in this list, so a grid holding only those gives
    // nothing to contour.
    return std::any_of(gribPointsArray_.begin(), gribPointsArray_.end(), [this](const auto& g) {
        return g->forecastDate() == viewForecastDate_
               && (g->hasPressure() || g->hasAirTemperature() || g->hasSeaTemperature() || g->hasWaveHeight()
                   || g->hasWavePeriod() || g->hasGeopotentialHeight() || g->hasPrecipitationRate());
    });
}

// The speed is in knots, as GribPoints::uvSpeed() returns it. Components of 3 and 4 m/s make about
// 9.72 knots, which lies in the band from 7 to 11, index 3.
int GribModel::beaufortIndex(float speed) const
{
    for (std::size_t i = 0; i < beaufortScaleArray_.size(); ++i)
        if (beaufortScaleArray_[i].contains(speed))
            return int(i);
    return -1;
}

QColor GribModel::beaufortColor(float speed) const
{
    const int index = beaufortIndex(speed);
    // The -1 has to be caught before the cast, which would turn it into a huge index.
    return index < 0 ? QColor() : beaufortScaleArray_[std::size_t(index)].color();
}

void GribModel::resetContourPathsAndLabels()
{
    // The grids are shared pointers, so anyone else holding one of them sees its path and labels
    // vanish too.
    for (const auto& g : gribPointsArray_) {
        g->setContourPath(std::nullopt);
        g->setLabels(std::nullopt);
    }
}

void GribModel::setNeedsDisplay(QObject* view)
{
    // Looking the method up first skips views that lack it without a Qt warning. The direct
    // connection runs it before this call returns.
    if (view && view->metaObject()->indexOfMethod("setNeedsDisplayForGrib()") >= 0)
        QMetaObject::invokeMethod(view, "setNeedsDisplayForGrib", Qt::DirectConnection);
}

bool GribModel::kmlExportGrib(const QString& path)
{
    return kmlExporter_ ? kmlExporter_(path) : false;
}

QString GribModel::requestAddress()
{
    return QStringLiteral("query@saildocs.com");
}

QString GribModel::requestSubject()
{
    return QStringLiteral("GRIB Request");
}

QString GribModel::requestBody(const QString& model, const QString& parameters, QPointF first,
                               QPointF second) const
{
    if (!isPosition(first) || !isPosition(second))
        return QString();
    // Both latitudes come first, then both longitudes, in the order the corners are given and
    // without sorting. Corners (-95, 15) and (-45, 65) give "15N,65N,95W,45W".
    const QString corners = hemisphere(first.y(), 'N', 'S') + QLatin1Char(',') + hemisphere(second.y(), 'N', 'S')
                            + QLatin1Char(',') + hemisphere(first.x(), 'E', 'W') + QLatin1Char(',')
                            + hemisphere(second.x(), 'E', 'W');
    // COAMPS and RTOFS requests have a fixed step and time range, so setInterval(), setDays() and
    // setResolution() do not affect them.
    if (model == QLatin1String("COAMPS"))
        return QStringLiteral("COAMPS:%1|0.2,0.2|0,6..48|%2").arg(corners, parameters);
    if (model == QLatin1String("RTOFS"))
        return QStringLiteral("RTOFS:%1|0.25,0.25|0,12..120|%2").arg(corners, parameters);
    const QString step = QString::number(double(resolution_), 'f', 1);
    // The last forecast hour is days times 24: the defaults of 12 hours and 3 days give
    // "0,12..72".
    const QString times = QStringLiteral("0,%1..%2").arg(interval_).arg(days_ * 24);
    // This form of arg() fills all places in one pass, so a '%' followed by a digit in the model
    // or parameters is not taken for another place.
    return QStringLiteral("%1:%2|%3,%3|%4|%5").arg(model, corners, step, times, parameters);
}

bool GribModel::requestGrib(const QString& model, const QString& parameters, const QString& sender, bool manual,
                            QPointF first, QPointF second)
{
    const QString body = requestBody(model, parameters, first, second);
    // An empty body means that a corner was not a position, and then nothing is mailed.
    if (body.isEmpty() || !mailSender_)
        return false;
    return mailSender_(requestAddress(), requestSubject(), body, sender.trimmed(), manual);
}

bool GribModel::requestGribWindSurface(const QString& sender, bool manual, QPointF first, QPointF second)
{
    return requestGrib(QStringLiteral("GFS"), QStringLiteral("WIND,PRMSL"), sender, manual, first, second);
}

// The model name must match the text compared in requestBody() exactly, or the general form with
// the user's settings would be sent. The same holds for "RTOFS" in requestGribCurrents().
bool GribModel::requestGribWindSurfaceCoamps(const QString& sender, bool manual, QPointF first, QPointF second)
{
    return requestGrib(QStringLiteral("COAMPS"), QStringLiteral("WIND,PRMSL"), sender, manual, first, second);
}

bool GribModel::requestGribCurrents(const QString& sender, bool manual, QPointF first, QPointF second)
{
    return requestGrib(QStringLiteral("RTOFS"), QStringLiteral("CUR,WTMP"), sender, manual, first, second);
}

bool GribModel::requestGribHeight500mb(const QString& sender, bool manual, QPointF first, QPointF second)
{
    return requestGrib(QStringLiteral("GFS"), QStringLiteral("WIND500,H500"), sender, manual, first, second);
}

bool GribModel::requestGribWave(const QString& sender, bool manual, QPointF first, QPointF second)
{
    return requestGrib(QStringLiteral("WW3"), QStringLiteral("HTSGW,WVDIR"), sender, manual, first, second);
}

bool GribModel::requestGribAirTemperature(const QString& sender, bool manual, QPointF first, QPointF second)
{
    return requestGrib(QStringLiteral("GFS"), QStringLiteral("AIRTEMP"), sender, manual, first, second);
}

bool GribModel::requestGribSeaTemperature(const QString& sender, bool manual, QPointF first, QPointF second)
{
    return requestGrib(QStringLiteral("GFS"), QStringLiteral("SEATMP"), sender, manual, first, second);
}

bool GribModel::requestGribPrecipitationRate(const QString& sender, bool manual, QPointF first, QPointF second)
{
    return requestGrib(QStringLiteral("GFS"), QStringLiteral("RAIN"), sender, manual, first, second);
}

void GribModel::setMailSender(MailSender sender)
{
    // An empty function brings back the default sender instead of being stored.
    mailSender_ = sender ? std::move(sender) : MailSender(defaultMailSender);
}

void GribModel::setUnitsSources(UnitsSource distanceUnits, UnitsSource temperatureUnits)
{
    // The sources are static, so a replacement applies to every later unit conversion in the
    // program, not to one model. Empty functions are accepted and handled by the getters below.
    distanceSource() = std::move(distanceUnits);
    temperatureSource() = std::move(temperatureUnits);
}

int GribModel::distanceUnits()
{
    // Without a source the code is 0, which GribPoints::height() converts to feet.
    return distanceSource() ? distanceSource()() : 0;
}

int GribModel::temperatureUnits()
{
    // Here the fallback code 0 makes GribPoints::temperature() return Fahrenheit.
    return temperatureSource() ? temperatureSource()() : 0;
}

} // namespace marlix
