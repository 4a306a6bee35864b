/*
 * Gives the device classes what they share: the port and its NMEA writes, the handing over of
 * received items, text and position conversion, and progress display. Going up, matchListFields
 * pulls waypoints from the delegate and runs them through the list readers; the sentences made
 * from them end in writeAll. Coming down, items pass to the delegate, which creates the objects;
 * without a delegate nothing is created and the count is zero. A transfer calls openDevicePort,
 * startProgress, stepProgress as items pass, and closeDevicePort, in that order.
 */
#include "navinput/devices/GPSTransfer.h"

#include "core/Alert.h"
#include "core/NSPositionFormatter.h"
#include "core/NoPosition.h"
#include "navinput/serial/Serial.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimeZone>
#include <QWidget>

#include <cstdio>
#include <utility>

namespace marlix {

GPSTransferDelegate::~GPSTransferDelegate() = default;

std::shared_ptr<Waypoint> GPSTransferDelegate::createWaypointFromGPS(const QString&, const QPointF&, const QString&,
                                                                     bool)
{
    return nullptr;
}

std::shared_ptr<Track> GPSTransferDelegate::createTrackFromGPS(const QDateTime&, QPointF, float, float, float, float,
                                                               float, float, float, float, unsigned)
{
    return nullptr;
}

qsizetype GPSTransferDelegate::transferWaypointCount() const { return 0; }

std::shared_ptr<Waypoint> GPSTransferDelegate::transferWaypoint(qsizetype) const { return nullptr; }

GPSTransfer::GPSTransfer() = default;
GPSTransfer::~GPSTransfer() = default;

void GPSTransfer::setPanel(QWidget* panel) { panel_ = panel; }

QWidget* GPSTransfer::panel() const { return panel_.data(); }

void GPSTransfer::setProgressIndicator(QProgressBar* indicator, QLabel* statusField)
{
    progressIndicator_ = indicator;
    statusField_ = statusField;
    if (indicator)
        indicator->setRange(0, 100);
}

// A port given here lasts only until openDevicePort, which puts a new Serial in its place and
// opens it with the stored name and rate.
void GPSTransfer::setPort(std::shared_ptr<Serial> port, const QString& portName, const QString& rate)
{
    serialPort_ = std::move(port);
    portString_ = portName;
    rateString_ = rate;
}

// ---- NMEA commands ----

std::string GPSTransfer::checksumSuffix(std::string_view sentence)
{
    // The sum leaves out the first character, the "$", and fits one byte, so two digits are
    // enough: "$AB" gives "*03" and the line end.
    unsigned char sum = 0;
    for (std::size_t i = 1; i < sentence.size(); ++i)
        sum ^= static_cast<unsigned char>(sentence[i]);
    char text[8];
    std::snprintf(text, sizeof text, "*%02X\r\n", unsigned(sum));
    return text;
}

bool GPSTransfer::writeAll(const std::string& bytes)
{
    if (!serialPort_ || !serialPort_->isOpen())
        return false;
    // A partly written sentence counts as a failure.
    return serialPort_->writePort(bytes) == bytes.size();
}

bool GPSTransfer::sendNMEACommand(std::string_view bytes)
{
    std::string sentence(bytes);
    // With a "*" after the first character the bytes go out exactly as given, without an added
    // line end; otherwise checksumSuffix supplies both.
    const bool ownChecksum = bytes.size() > 1 && bytes.substr(1).find('*') != std::string_view::npos;
    if (!ownChecksum)
        sentence += checksumSuffix(bytes);
    return writeAll(sentence);
}

bool GPSTransfer::sendNMEACommandWithOutCheckSum(std::string_view bytes)
{
    std::string sentence(bytes);
    sentence += "\r\n";
    return writeAll(sentence);
}

// ---- delivery ----

std::shared_ptr<Waypoint> GPSTransfer::createWaypointFromGPS(const QString& name, const QPointF& position,
                                                             const QString& description, bool makeGoto)
{
    if (!delegate_)
        return nullptr;
    return delegate_->createWaypointFromGPS(name, position, description, makeGoto);
}

std::shared_ptr<Waypoint> GPSTransfer::deliverReceivedWaypoint(const QString& name, const QPointF& position,
                                                               const QString& description)
{
    std::shared_ptr<Waypoint> w = createWaypointFromGPS(name, position, description, false);
    if (w) {
        // The flag tells whether a repeat was already noted. The first delivery of an object
        // inserts false, the second sets it to true and records the name, the third finds it true,
        // so a repeated object is listed once.
        const auto [at, first] = received_.try_emplace(w.get(), false);
        if (!first && !std::exchange(at->second, true))
            repeatedNames_ << name.trimmed();
    }
    return w;
}

std::shared_ptr<Track> GPSTransfer::createTrackFromGPS(const QDateTime& date, QPointF position, float cog, float sog,
                                                       float heading, float speed, float depth, float temperature,
                                                       float windAngle, float windSpeed, unsigned interval)
{
    if (!delegate_)
        return nullptr;
    const double x = position.x();
    const double y = position.y();
    // Written as a negated whole so that NaN, which fails these comparisons, is refused too.
    if (!(x > -180.0 && x < 180.0 && y > -90.0 && y < 90.0))
        return nullptr;
    return delegate_->createTrackFromGPS(date, position, cog, sog, heading, speed, depth, temperature, windAngle,
                                         windSpeed, interval);
}

qsizetype GPSTransfer::count() const { return delegate_ ? delegate_->transferWaypointCount() : 0; }

std::shared_ptr<Waypoint> GPSTransfer::waypoint(qsizetype index) const
{
    if (!delegate_ || index < 0 || index >= count())
        return nullptr;
    return delegate_->transferWaypoint(index);
}

// ---- text fitting ----

namespace {

// Upper case without accents: "é" gives "E" (decomposed, combining marks dropped).
QString plainUpper(const QString& text)
{
    // Accents are split off and dropped before the callers cut to length, so they take up no place
    // in the result.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposed.size());
    for (QChar c : decomposed) {
        const QChar::Category cat = c.category();
        if (cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining || cat == QChar::Mark_Enclosing)
            continue;
        out += c;
    }
    return out.toUpper();
}

bool isPlain(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); }

} // namespace

QString GPSTransfer::formattedName(const QString& name, int length, bool pad)
{
    // QString::left gives the whole text for a negative length, so the length is clamped first.
    if (length < 0)
        length = 0;
    // Cut first, then replaced one for one: "Café 12" at length 6 becomes "CAFE 1" and then
    // "CAFE-1". An empty name stays empty unless padded.
    QString out = plainUpper(name).left(length);
    for (QChar& c : out)
        if (!isPlain(c))
            c = u'-';
    if (pad)
        out = out.leftJustified(length, u' ');
    return out;
}

QString GPSTransfer::formattedDescription(const QString& text, int length, bool) const
{
    if (length < 0)
        length = 0;
    // Other characters become blanks here, and the result is always padded: "Reef/2" at length 8
    // is "REEF 2" and two blanks.
    QString out = plainUpper(text).left(length);
    for (QChar& c : out)
        if (!isPlain(c))
            c = u' ';
    return out.leftJustified(length, u' ');
}

// ---- conversions ----

std::optional<std::string> GPSTransfer::sentencePosition(const QPointF& position)
{
    if (!isKnown(position))
        return std::nullopt;
    const QString latitude = stringFromPosition(0, float(position.y()));
    const QString longitude = stringFromPosition(1, float(position.x()));
    if (latitude.isEmpty() || longitude.isEmpty())
        return std::nullopt;
    // Latitude comes first although it is y. The sign of the coordinate picks the letter, and zero
    // counts as north and east.
    return latitude.toStdString() + (position.y() >= 0 ? ",N," : ",S,") + longitude.toStdString() +
           (position.x() >= 0 ? ",E" : ",W");
}

QString GPSTransfer::stringFromPosition(unsigned orientation, float degrees)
{
    NSPositionFormatter formatter(orientation == 0 ? NSPositionFormatter::latitude : NSPositionFormatter::longitude);
    return formatter.nmeaFormat(QVariant(degrees)).value_or(QString());
}

QDateTime GPSTransfer::dateFromString(const QString& text)
{
    if (text.isNull() || text.size() < 10)
        return {};
    // Parts are taken by place, with the separators unchecked. Text that is not a number reads as
    // 0, and a month or day of 0 makes the date invalid and with it the result.
    const auto part = [&text](int from, int n) { return text.mid(from, n).toInt(); };
    const int year = part(0, 4);
    const int month = part(5, 2);
    const int day = part(8, 2);
    int hour = 0, minute = 0, second = 0;
    // With 10 to 18 characters the time is passed over and the result is midnight, local time.
    if (text.size() >= 19) {
        hour = part(11, 2);
        minute = part(14, 2);
        second = part(17, 2);
    }
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

// ---- the lists through the readers ----

std::optional<GPSTransfer::WaypointFields> GPSTransfer::waypointFields(const Waypoint* waypoint) const
{
    if (!waypoint || !listReaders_.waypoint)
        return std::nullopt;
    return listReaders_.waypoint(*waypoint);
}

std::vector<std::optional<GPSTransfer::WaypointFields>> GPSTransfer::routeFields(const Route* route) const
{
    std::vector<std::optional<WaypointFields>> out;
    if (!route || !listReaders_.routeWaypoints)
        return out;
    // A waypoint without fields keeps an empty entry, so places in the result match places in the
    // route.
    for (const std::shared_ptr<Waypoint>& w : listReaders_.routeWaypoints(*route))
        out.push_back(waypointFields(w.get()));
    return out;
}

std::vector<std::optional<GPSTransfer::WaypointFields>> GPSTransfer::matchListFields() const
{
    std::vector<std::optional<WaypointFields>> out;
    const qsizetype n = count();
    // A negative count from the delegate would turn into a huge size in the cast.
    out.reserve(std::size_t(qMax<qsizetype>(n, 0)));
    for (qsizetype i = 0; i < n; ++i)
        out.push_back(waypointFields(waypoint(i).get()));
    return out;
}

// ---- device operations ----

bool GPSTransfer::openDevicePort(bool softwareFlowControl, bool hardwareFlowControl)
{
    auto port = std::make_shared<Serial>();
    serialPort_ = port;
    if (!port->openPort(portString_, rateString_, softwareFlowControl, hardwareFlowControl)) {
        // Furuno::readWaypoints tests only the pointer, so a port that failed to open must not
        // stay here.
        serialPort_.reset();
        Alert::showMessageWithKey(QStringLiteral("NSFailConnect"));
        return false;
    }
    return true;
}

void GPSTransfer::closeDevicePort()
{
    if (serialPort_)
        serialPort_->closePort();
    serialPort_.reset();
}

void GPSTransfer::startProgress(qsizetype count)
{
    if (!progressIndicator_)
        return;
    // stepProgress gets indexes from 0: the last of 5 items has index 4 and fills a bar that runs
    // from 0 to 4.
    if (count > 0)
        progressIndicator_->setRange(0, int(qMin<qsizetype>(count - 1, INT_MAX)));
    else
        progressIndicator_->setRange(0, 0); // indeterminate
    progressIndicator_->setValue(0);
    progressIndicator_->setVisible(true);
}

void GPSTransfer::stepProgress(qsizetype index, const QString& status)
{
    if (statusField_)
        statusField_->setText(status);
    if (progressIndicator_) {
        // A maximum of 0 is the indeterminate bar of a download; it gets no value, but the status
        // text still changes.
        if (progressIndicator_->maximum() > 0)
            progressIndicator_->setValue(int(qMin<qsizetype>(index, progressIndicator_->maximum())));
        // The main loop does not run during a transfer: paint now.
        if (QWidget* around = progressIndicator_->parentWidget())
            around->repaint();
        else
            progressIndicator_->repaint();
    }
    if (statusField_)
        statusField_->repaint();
}

} // namespace marlix
