#pragma once
// The position transponder: mails the own position, course and speed with two map links to a
// list of recipients every `frequency` seconds while the program runs and receives fixes.
// One shared transponder (`transponder()`); the chart window hands it every fix, course and
// speed, and its panel (TransponderController) sets the recipients and the interval.
//
// Running: exactly while its repeating timer exists. `start` stops any timer, then starts one
// when the interval is above 0 and the recipients pass `validateRecipients`. After each start
// the first fix with a known speed sends a report at once; later reports follow the timer.
//
// Mail: one mail per recipient through `OSXUtil::sendMail` ("mail" with "-r" and the no-reply
// sender), sent on a worker so a slow `mail` never stalls the chart. One report is in flight
// at a time: a report due while the previous one is still going out is skipped (and logged),
// so reports never pile up behind a stuck `mail`. Each mail's real outcome is logged:
// "Transponder sent to: <recipient> status: SUCCESS" or "... status: FAILED".
//
// The settings live in the property list "Preferences/MarlixTransponder.plist" under the
// user's Library ("recipients" string, "frequency" real in seconds where a value below 900
// reads as 0, "lock" boolean, which this program keeps but never sets).
//
// Threads: main thread only, except that the log sink is called from the mail worker.

#include "core/NoPosition.h"

#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace marlix {

class ConcurrentQueue;

class TransponderModel : public QObject {
    Q_OBJECT
public:
    // Where the settings live, relative to the user's Library.
    static constexpr char kPropertyListPath[] = "Preferences/MarlixTransponder.plist";
    static constexpr char kSubject[] = "Marlix transponder";
    // The no-reply sender and the two map pages (navinput/README.md).
    static constexpr char kSender[] = "no-reply@marlix.app";
    static constexpr char kMapsHost[] = "https://maps.apple.com";
    static constexpr char kSecondMapsHost[] = "https://maps.google.com";
    // A stored interval below this many seconds reads as 0 (off).
    static constexpr float kMinimumStoredFrequency = 900;
    // A missing course or speed.
    static constexpr float kMissing = -1000;

    // The shared transponder, made on first use and never freed. Main thread.
    static TransponderModel* transponder();

    // A transponder of its own (tests); stops its timer and waits for its mail at destruction.
    explicit TransponderModel(QObject* parent = nullptr);
    ~TransponderModel() override;

    const QString& recipients() const { return recipientsString_; }
    void setRecipients(const QString& recipients) { recipientsString_ = recipients; }
    // The reporting interval (seconds); 0 = off.
    double frequency() const { return frequency_; }
    void setFrequency(double seconds) { frequency_ = seconds; }
    bool lock() const { return lock_; }

    // Stops the timer when there is one; then starts a repeating timer of `frequency` seconds
    // when the interval is above 0 and the recipients are not empty and valid, and clears
    // firstReportSent.
    void start();
    bool isRunning() const { return timer_ != nullptr; }

    // An own fix (x longitude, y latitude, degrees). Nothing while stopped or for the
    // no-position point; otherwise stores it with the time now and, when no report went out
    // since the start and the speed is known, sends one at once.
    void plotPosition(const QPointF& position);
    // Own course (degrees true) and speed (knots); -1000 = missing.
    void setCog(float degrees) { cog_ = degrees; }
    void setSog(float knots) { sog_ = knots; }

    // One report. Nothing without a position, before the first fix, or with empty or invalid
    // recipients; otherwise firstReportSent and one mail per trimmed recipient, on the worker.
    void transpond();

    // True for a null or empty text; otherwise every piece between "," holds "@" and ".".
    static bool validateRecipients(const QString& recipients);

    // Reads the property list at `relativePath` under the user's Library. True also when the
    // file is missing; false (values unchanged, the reason logged) when it cannot be read.
    bool load(const QString& relativePath);
    // Writes "frequency", "recipients" and "lock" whole or not at all. False when the folder
    // that should hold the file cannot be written, or the write failed.
    bool save(const QString& relativePath) const;

    // ---- what the tests read ----
    QPointF positionOnGPSPoint() const { return positionOnGPSPoint_; }
    const QDateTime& lastPositionDate() const { return lastPositionDate_; }
    float cog() const { return cog_; }
    float sog() const { return sog_; }
    bool firstReportSent() const { return firstReportSent_; }
    const QTimer* timer() const { return timer_.get(); }
    // The body a report would carry now (the six parts filled in); empty when there is no fix.
    QString reportBody() const;

    // ---- seams for tests ----
    // Now (default: the system clock).
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }
    // The login name in the body (default: the user of this process).
    void setLoginName(std::function<QString()> name) { loginName_ = std::move(name); }
    // The timer's interval for an interval in seconds (default: seconds x 1000, capped).
    void setTimerInterval(std::function<std::chrono::milliseconds(double)> interval)
    {
        timerInterval_ = std::move(interval);
    }
    // Whether a folder may be written (default: the file system's answer; the tests run as root).
    void setFolderWritable(std::function<bool(const QString&)> writable) { folderWritable_ = std::move(writable); }
    // The system log's lines (default: the "marlix.navinput" category). Reports already on
    // their way keep the sink they were sent with; it is called on the worker.
    void setLogSink(std::function<void(const QString&)> sink) { logSink_ = std::move(sink); }
    // Waits (serving the main queue) until no report is going out; false on timeout.
    bool waitForReports(std::chrono::milliseconds timeout);

private:
    void stopTimer();

    QString recipientsString_;
    double frequency_ = 0;
    bool lock_ = false;
    QPointF positionOnGPSPoint_ = noPosition<QPointF>();
    QDateTime lastPositionDate_;
    float cog_ = kMissing;
    float sog_ = kMissing;
    bool firstReportSent_ = false;
    std::unique_ptr<QTimer> timer_;

    std::function<QDateTime()> clock_;
    std::function<QString()> loginName_;
    std::function<std::chrono::milliseconds(double)> timerInterval_;
    std::function<bool(const QString&)> folderWritable_;
    std::function<void(const QString&)> logSink_;
    // Made at the first report, so a transponder that never sends starts no thread.
    std::unique_ptr<ConcurrentQueue> mailQueue_;
    std::shared_ptr<std::atomic<bool>> reportInFlight_;
};

} // namespace marlix
