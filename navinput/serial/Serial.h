#pragma once
// One serial port for exclusive use: open with fixed line settings (raw 8N1), bounded reads of
// bytes, lines and blocks, writes, close; the list of the machine's serial ports; and the
// process-wide owner slot through which a GPS-unit transfer finds who holds the GPS port.
//
// Port names are what the settings keep: the device's name under /dev ("ttyUSB0",
// "serial/by-id/usb-FTDI_...", "pts/3"), or an absolute device path ("/dev/pts/3"), which is
// used as it stands (tests open pseudo-terminal slaves that way).
//
// Threads: a port is opened, read and closed by one thread (its reader). isOpen() may be asked
// from any thread; writePort() may be called from two threads (the repeat port is written by
// the GPS reader and, for sentences from TCP/IP, by the main thread): writes are serialized.

#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class QComboBox;
class QObject;

namespace marlix {

class Serial {
public:
    // How the last read ended.
    enum class ReadStatus {
        ok,       // the read returned what was asked
        timedOut, // no byte within the read timeout (a silent line); the partial line is dropped
        tooLong,  // readPortUntilChar reached its maximum before the terminator; the line is dropped
        closed,   // the port is not open
        lost,     // the device is gone (unplugged: EIO/ENXIO, hang-up); every further read fails
                  // at once with this status until the port is closed
    };

    // Each try of a byte waits at most this long (the line settings' 0.5 s), and a byte is
    // given up after kReadTries tries: about 5 s of silence.
    static constexpr std::chrono::milliseconds kReadSlice { 500 };
    static constexpr int kReadTries = 10;

    Serial();
    ~Serial(); // closes the port; clears the owner slot when this port set it
    Serial(const Serial&) = delete;
    Serial& operator=(const Serial&) = delete;

    // Opens and configures the device: exclusive use (no second opener, root included), 8 data
    // bits, no parity, 1 stop bit, modem lines ignored, raw input and output, both speeds
    // `rate`, optional software (XON/XOFF) and hardware (RTS/CTS) flow control. False, with
    // the port closed, when the name or rate is unusable, the device is not a terminal, is
    // held by another opener, or cannot be configured.
    bool openPort(const QString& name, const QString& rate, bool softwareFlowControl, bool hardwareFlowControl);
    bool openPort(const QString& name, int rate, bool softwareFlowControl, bool hardwareFlowControl);

    bool isOpen() const { return fd_.load() >= 0; }
    int fd() const { return fd_.load(); }
    void closePort();
    // Discards unread input (ours and the device's) and unwritten output.
    void flushPort();

    // Writes the bytes; returns how many went out. Stops at the first byte the device does not
    // take within the write timeout (a line held by flow control). 0 on a closed port.
    std::uint32_t writePort(std::string_view bytes);

    // One byte; false on a closed port or when none arrives within the read timeout (see
    // readStatus()).
    bool readPortChar(char& c);
    // The bytes up to and including `terminator`. An empty string when the port is closed.
    // nullopt when a byte does not come, the device is lost, or the line reaches `maxLength`
    // bytes: a line is at most maxLength - 1 bytes with its terminator; the bytes after the one
    // that reached the limit stay unread, so the rest of an over-long line comes as a line of
    // its own. readStatus() tells which.
    std::optional<std::string> readPortUntilChar(char terminator, std::size_t maxLength);
    // Up to `length` bytes: stops early when a byte does not come.
    std::string readPortForLength(std::size_t length);
    // How the last read of this port ended.
    ReadStatus readStatus() const { return readStatus_; }

    // How long one byte may take (kReadTries slices of kReadSlice by default); the port is
    // re-tested for being open every slice.
    void setReadTimeout(std::chrono::milliseconds timeout) { readTimeout_ = timeout; }
    std::chrono::milliseconds readTimeout() const { return readTimeout_; }
    void setWriteTimeout(std::chrono::milliseconds timeout) { writeTimeout_ = timeout; }

    // ---- owner slot of the GPS port ----
    // The GPS reader sets it on its port object to its controller; a GPS-unit transfer reads
    // it and asks the owner to give the port up through the owner's invokable
    // "releaseSerial()" (QMetaObject::invokeMethod; an owner without it is not asked). The
    // slot does not keep the owner alive, and only the port that set it clears it (when that
    // port closes an open descriptor or is destroyed, or by setOwner(nullptr)).
    void setOwner(QObject* owner);
    static QObject* owner();

    // ---- the machine's ports ----
    // Names of all serial devices, case-insensitive with digit runs compared by value
    // (ttyUSB2 before ttyUSB10).
    static QStringList ports();
    // Sorts port names the way ports() gives them.
    static void sortPortNames(QStringList& names);
    // Appends ports() to the box's items (it is not emptied first).
    static void listPorts(QComboBox* box);
    // A device path's name for the settings: the text after "/dev/"; any other path as it is;
    // "????" for an empty path.
    static QString shortPortName(const QString& path);
    // The device path a port name opens: an absolute path as it is, otherwise "/dev/<name>";
    // empty for a name that is empty or would leave /dev ("..").
    static QString devicePath(const QString& name);

private:
    bool fill(); // waits for bytes and reads them into buffer_; sets readStatus_ on failure

    std::atomic<int> fd_ { -1 };
    std::mutex writeMutex_; // serializes writes, and a close against a write
    std::chrono::milliseconds readTimeout_ { kReadSlice * kReadTries };
    std::chrono::milliseconds writeTimeout_ { 2000 };
    ReadStatus readStatus_ = ReadStatus::ok;
    bool lost_ = false;
    // Bytes read from the device and not yet handed out.
    char buffer_[256];
    std::size_t bufferStart_ = 0;
    std::size_t bufferEnd_ = 0;
};

} // namespace marlix
