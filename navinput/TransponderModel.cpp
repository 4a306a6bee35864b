/*
 * Mails the last known fix, with course and speed, to the recipients at a fixed interval. Fixes
 * arrive through plotPosition, which keeps the newest one and sends the first report after a
 * start; the repeating timer calls transpond for the rest. transpond builds the text on the
 * calling thread and hands copies to a mail worker, with one shared atomic flag keeping a second
 * report from starting before the first is done. load and save move the settings between the
 * property list and the members, but neither touches the timer, so start must follow a change for
 * the interval to take effect.
 */
#include "navinput/TransponderModel.h"

#include "core/NSCogFormatter.h"
#include "core/NSSogFormatter.h"
#include "core/OSXUtil.h"
#include "platform/ConcurrentQueue.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/SaveReports.h"
#include "platform/QFormat.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <cerrno>
#include <cmath>
#include <limits>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace marlix {

namespace {

const QString kRecipientsKey = QStringLiteral("recipients");
const QString kFrequencyKey = QStringLiteral("frequency");
const QString kLockKey = QStringLiteral("lock");

// The user this process runs as; $USER when the password database does not know it.
QString systemLoginName()
{
    // The strings in entry point into this buffer, so the name is copied into a QString before the
    // buffer goes. A return of 0 with found still null means the user has no entry.
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER");
}

std::chrono::milliseconds defaultTimerInterval(double seconds)
{
    // QTimer counts in int milliseconds: a longer interval (some 24 days) runs at that limit.
    const double ms = seconds * 1000.0;
    const double limit = double(std::numeric_limits<int>::max());
    // 900 s becomes 900000 ms; 3000000 s would be 3000000000 ms and is cut to 2147483647.
    return std::chrono::milliseconds(static_cast<qint64>(ms < limit ? ms : limit));
}

// "COG: <course>" / "SOG: <speed>"; empty when the value is missing or the formatter has no
// text for it.
QString valuePart(const char* label, float value, const NSFormatter& formatter)
{
    // An exact comparison works because the marker is assigned as it stands, never computed.
    if (value == TransponderModel::kMissing)
        return {};
    const std::optional<QString> text = formatter.stringForObjectValue(QVariant(value));
    if (!text || text->isEmpty())
        return {};
    return QString::fromLatin1(label) + *text;
}

} // namespace

TransponderModel* TransponderModel::transponder()
{
    static TransponderModel* shared = new TransponderModel();
    return shared;
}

TransponderModel::TransponderModel(QObject* parent)
    : QObject(parent), reportInFlight_(std::make_shared<std::atomic<bool>>(false))
{
}

TransponderModel::~TransponderModel()
{
    stopTimer();
    // The worker holds copies of everything it uses; stopping lets a report that is under
    // way finish and joins the worker.
    if (mailQueue_)
        mailQueue_->stop();
}

void TransponderModel::stopTimer()
{
    if (timer_) {
        timer_->stop();
        // Resetting the pointer, not just stopping the timer, is what makes isRunning false.
        timer_.reset();
    }
}

void TransponderModel::start()
{
    stopTimer();
    // The old timer is already gone, so failing this test leaves the transponder off. The negated
    // comparison also catches NaN, and the empty text needs its own test because
    // validateRecipients accepts it.
    if (!(frequency_ > 0) || !std::isfinite(frequency_) || recipientsString_.isEmpty() ||
        !validateRecipients(recipientsString_))
        return;
    timer_ = std::make_unique<QTimer>();
    const std::chrono::milliseconds interval =
        timerInterval_ ? timerInterval_(frequency_) : defaultTimerInterval(frequency_);
    timer_->setInterval(interval);
    timer_->setSingleShot(false);
    connect(timer_.get(), &QTimer::timeout, this, [this] { transpond(); });
    // The early report from plotPosition does not restart this timer: with 900 s and a first
    // usable fix 300 s after the start, reports fall due at 300, 900 and 1800 s.
    timer_->start();
    firstReportSent_ = false;
}

void TransponderModel::plotPosition(const QPointF& position)
{
    if (!isRunning() || !isKnown(position))
        return;
    positionOnGPSPoint_ = position;
    lastPositionDate_ = clock_ ? clock_() : QDateTime::currentDateTime();
    // A fix without a known speed is stored but sends nothing, so a later fix gets another chance.
    // Timer reports do not wait for a speed.
    if (!firstReportSent_ && sog_ != kMissing)
        transpond();
}

bool TransponderModel::validateRecipients(const QString& recipients)
{
    if (recipients.isEmpty())
        return true;
    // Empty pieces are kept by the split, so a trailing comma makes the whole list invalid.
    for (const QString& piece : recipients.split(QLatin1Char(',')))
        if (!piece.contains(QLatin1Char('@')) || !piece.contains(QLatin1Char('.')))
            return false;
    return true;
}

QString TransponderModel::reportBody() const
{
    if (!isKnown(positionOnGPSPoint_) || !lastPositionDate_.isValid())
        return {};
    const double latitude = positionOnGPSPoint_.y();
    const double longitude = positionOnGPSPoint_.x();
    // The time in the body is that of the fix, not of sending, so a reader can see when a repeated
    // position is old.
    const QString login = loginName_ ? loginName_() : systemLoginName();
    // "%b-%d-%y %H:%M" in English whatever the user's locale: the C locale names the months.
    const QString when = QLocale::c().toString(lastPositionDate_.toLocalTime(), QStringLiteral("MMM-dd-yy HH:mm"));
    // The point holds longitude in x, while both links take latitude first: x -122.5, y 37.8 gives
    // 37.800000,-122.500000.
    const QString firstLink = QString::fromLatin1(kMapsHost) + qformat("/?q=%f,%f", latitude, longitude);
    const QString secondLink =
        QString::fromLatin1(kSecondMapsHost) + qformat("/maps?q=position@%f,%f&z=12&t=m", latitude, longitude);
    // A missing course or speed leaves its own line empty and the rest of the layout unchanged.
    const QString course = valuePart("COG: ", cog_, NSCogFormatter());
    const QString speed = valuePart("SOG: ", sog_, NSSogFormatter());
    // One pass over the placeholders: a part that holds "%2" stays as it is.
    return QStringLiteral("%1 - %2\n\n%3\n\n%4\n\n%5\n%6").arg(login, when, firstLink, secondLink, course, speed);
}

void TransponderModel::transpond()
{
    // Recipients are checked again because setRecipients can change them while the timer runs.
    if (!isKnown(positionOnGPSPoint_) || !lastPositionDate_.isValid() || recipientsString_.isEmpty() ||
        !validateRecipients(recipientsString_))
        return;
    // Set before the in-flight test, so a skipped report also counts as the first one and the next
    // try comes from the timer.
    firstReportSent_ = true;

    // The sink is copied because the logger also runs on the worker, where it must not read
    // members that the main thread may replace.
    auto sink = logSink_;
    const auto log = [sink](const QString& line, bool failed) {
        if (sink)
            sink(line);
        else if (failed)
            qCWarning(lcNavInput).noquote() << line;
        else
            qCInfo(lcNavInput).noquote() << line;
    };
    // exchange tests and claims the flag in one step. When it was already set, the running job
    // owns it and clears it, so this path leaves it alone.
    if (reportInFlight_->exchange(true)) {
        log(QStringLiteral("Transponder report skipped: the previous report is still being sent"), true);
        return;
    }

    QStringList recipients;
    for (const QString& piece : recipientsString_.split(QLatin1Char(',')))
        recipients << piece.trimmed();
    // Built before queuing, since the worker must not read the position, course and speed that the
    // main thread keeps changing.
    const QString body = reportBody();
    if (!mailQueue_)
        mailQueue_ = std::make_unique<ConcurrentQueue>("transponder", 1);
    const bool queued = mailQueue_->async([recipients, body, log, inFlight = reportInFlight_] {
        for (const QString& recipient : recipients) {
            const bool sent = OSXUtil::sendMail(recipient, QString::fromLatin1(kSubject), body,
                                                QString::fromLatin1(kSender));
            log(QStringLiteral("Transponder sent to: %1 status: %2")
                    .arg(recipient, sent ? QStringLiteral("SUCCESS") : QStringLiteral("FAILED")),
                !sent);
        }
        // Cleared only after the last recipient; a failed mail is logged and the loop goes on to
        // the next one.
        inFlight->store(false);
    });
    if (!queued) {
        // The job will not run to clear the flag, and left set it would make every later report be
        // skipped.
        reportInFlight_->store(false);
        log(QStringLiteral("Transponder report not sent: the program is quitting"), true);
    }
}

bool TransponderModel::waitForReports(std::chrono::milliseconds timeout)
{
    return !mailQueue_ || mailQueue_->waitForAll(timeout);
}

bool TransponderModel::load(const QString& relativePath)
{
    const QString path = OSXUtil::systemPath(OSXUtil::libraryFolder, relativePath);
    if (path.isEmpty())
        return false;
    if (!QFileInfo::exists(path))
        return true;
    QVariant value;
    QString error;
    // The members are assigned only after this test, so an unreadable file leaves them as they
    // were. A file that reads well but is no dictionary has no error text, hence the fallback
    // message.
    if (!PropertyList::readFile(path, value, &error) || value.typeId() != QMetaType::QVariantMap) {
        qCWarning(lcNavInput).noquote() << "transponder settings not read:"
                                        << (error.isEmpty() ? path + QStringLiteral(": not a dictionary") : error);
        return false;
    }
    const QVariantMap map = value.toMap();

    const QVariant recipients = map.value(kRecipientsKey);
    // A missing key or another type reads as no recipients; the addresses themselves are judged
    // later, by start.
    recipientsString_ = recipients.typeId() == QMetaType::QString ? recipients.toString() : QString();

    // Single precision, as stored; anything that is not a number, or below the floor, is off.
    const QVariant frequency = map.value(kFrequencyKey);
    float seconds = 0;
    if (frequency.typeId() == QMetaType::Double || frequency.typeId() == QMetaType::LongLong)
        seconds = frequency.toFloat();
    // 899 reads as 0 and 900 stays 900. NaN fails the comparison, while infinity passes it and
    // needs the second test.
    frequency_ = seconds >= kMinimumStoredFrequency && std::isfinite(seconds) ? double(seconds) : 0.0;

    const QVariant lock = map.value(kLockKey);
    // A boolean or an integer counts, with nonzero meaning locked; a text value leaves the
    // transponder unlocked.
    lock_ = (lock.typeId() == QMetaType::Bool || lock.typeId() == QMetaType::LongLong) && lock.toLongLong() != 0;
    return true;
}

bool TransponderModel::save(const QString& relativePath) const
{
    const QString path = OSXUtil::systemPath(OSXUtil::libraryFolder, relativePath);
    if (path.isEmpty())
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    // The folder is made first, because a missing one would fail the writability test below.
    Paths::ensureDir(folder);
    const bool writable = folderWritable_ ? folderWritable_(folder) : QFileInfo(folder).isWritable();
    if (!writable) {
        qCWarning(lcNavInput).noquote() << "transponder settings not saved:" << folder << "cannot be written";
        SaveReports::failed({path, EACCES, QStringLiteral("%1: the folder %2 cannot be written").arg(path, folder)});
        return false;
    }
    const QVariantMap map{
        {kFrequencyKey, QVariant(float(frequency_))},
        {kRecipientsKey, recipientsString_},
        {kLockKey, lock_},
    };
    QString error;
    if (!SaveReports::writePropertyList(path, map, &error)) {
        qCWarning(lcNavInput).noquote() << "transponder settings not saved:" << error;
        return false;
    }
    return true;
}

} // namespace marlix
