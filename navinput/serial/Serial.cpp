#include "navinput/serial/Serial.h"

#include "platform/Log.h"

#include <QComboBox>
#include <QObject>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace marlix {

namespace {

// ---- owner slot ----

struct OwnerSlot {
    std::mutex mutex;
    QPointer<QObject> owner;
    const Serial* setter = nullptr; // the port whose setOwner() filled the slot
};

OwnerSlot& ownerSlot()
{
    static OwnerSlot* slot = new OwnerSlot;
    return *slot;
}

// ---- line speeds ----

struct Speed {
    int rate;
    speed_t constant;
};

constexpr Speed kSpeeds[] = {
    { 50, B50 }, { 75, B75 }, { 110, B110 }, { 134, B134 }, { 150, B150 }, { 200, B200 },
    { 300, B300 }, { 600, B600 }, { 1200, B1200 }, { 1800, B1800 }, { 2400, B2400 },
    { 4800, B4800 }, { 9600, B9600 }, { 19200, B19200 }, { 38400, B38400 }, { 57600, B57600 },
    { 115200, B115200 }, { 230400, B230400 }, { 460800, B460800 }, { 500000, B500000 },
    { 576000, B576000 }, { 921600, B921600 }, { 1000000, B1000000 }, { 1152000, B1152000 },
    { 1500000, B1500000 }, { 2000000, B2000000 }, { 2500000, B2500000 }, { 3000000, B3000000 },
    { 3500000, B3500000 }, { 4000000, B4000000 },
};

std::optional<speed_t> speedConstant(int rate)
{
    for (const Speed& s : kSpeeds)
        if (s.rate == rate)
            return s.constant;
    return std::nullopt;
}

// The errors after which the device will not answer again: it was unplugged or hung up.
bool isLostError(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

// Case-insensitive order with runs of digits compared by value.
bool naturalLess(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ie = i, je = j;
            while (ie < a.size() && a[ie].isDigit())
                ++ie;
            while (je < b.size() && b[je].isDigit())
                ++je;
            // Compare the runs without leading zeros: longer is larger, then digit by digit.
            qsizetype is = i, js = j;
            while (is + 1 < ie && a[is] == u'0')
                ++is;
            while (js + 1 < je && b[js] == u'0')
                ++js;
            if (ie - is != je - js)
                return ie - is < je - js;
            for (qsizetype k = 0; k < ie - is; ++k)
                if (a[is + k] != b[js + k])
                    return a[is + k] < b[js + k];
            i = ie;
            j = je;
            continue;
        }
        const QChar ca = a[i].toCaseFolded(), cb = b[j].toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b; // equal ignoring case and zeros: keep a stable, total order
}

} // namespace

Serial::Serial() = default;

Serial::~Serial()
{
    closePort();
    setOwner(nullptr);
}

// ---- opening and closing ----

QString Serial::devicePath(const QString& name)
{
    if (name.isEmpty())
        return QString();
    if (name.startsWith(u'/'))
        return name;
    // A settings name is a device under /dev; it may name a subfolder (serial/by-id/...,
    // pts/3) but never climb out of /dev.
    const QStringList parts = name.split(u'/');
    if (parts.contains(QStringLiteral("..")))
        return QString();
    return QStringLiteral("/dev/") + name;
}

bool Serial::openPort(const QString& name, const QString& rate, bool softwareFlowControl, bool hardwareFlowControl)
{
    bool ok = false;
    const int value = rate.trimmed().toInt(&ok);
    if (!ok) {
        qCWarning(lcNavInput) << "serial port" << name << ": rate is not a number:" << rate;
        return false;
    }
    return openPort(name, value, softwareFlowControl, hardwareFlowControl);
}

bool Serial::openPort(const QString& name, int rate, bool softwareFlowControl, bool hardwareFlowControl)
{
    closePort();
    const QString path = devicePath(name);
    if (path.isEmpty()) {
        qCWarning(lcNavInput) << "serial port: unusable name" << name;
        return false;
    }
    const std::optional<speed_t> speed = speedConstant(rate);
    if (!speed) {
        qCWarning(lcNavInput) << "serial port" << path << ": unsupported rate" << rate;
        return false;
    }

    const QByteArray encoded = path.toLocal8Bit();
    // Not our controlling terminal, and no wait on the modem lines while opening.
    const int fd = ::open(encoded.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        qCWarning(lcNavInput) << "serial port" << path << ":" << std::strerror(errno);
        return false;
    }
    auto fail = [&](const char* what, int error) {
        qCWarning(lcNavInput) << "serial port" << path << ":" << what << std::strerror(error);
        ::close(fd);
        return false;
    };
    if (!::isatty(fd))
        return fail("not a terminal device:", ENOTTY);

    // Exclusive use. TIOCEXCL keeps other openers out, but root (the super-user privilege)
    // ignores it, so a device another program marked exclusive is refused here, and every
    // opener of ours also takes an advisory lock that holds for root too.
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive)
        return fail("held exclusively by another program:", EBUSY);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return fail("in use:", errno);
    if (::ioctl(fd, TIOCEXCL) != 0)
        return fail("cannot claim exclusive use:", errno);
    // From here on close through closePort(), which gives the exclusive mark back.
    fd_.store(fd);

    auto failOpen = [&](const char* what, int error) {
        qCWarning(lcNavInput) << "serial port" << path << ":" << what << std::strerror(error);
        closePort();
        return false;
    };

    // The descriptor stays non-blocking: every wait is a poll bounded by the port's read or
    // write timeout, so that neither a silent line nor one held back by flow control can
    // block a thread beyond them (a blocking write waits until ALL its bytes went out).

    termios settings;
    std::memset(&settings, 0, sizeof settings);
    settings.c_cflag = CS8 | CREAD | CLOCAL; // 8N1, receiver on, modem lines ignored
    if (hardwareFlowControl)
        settings.c_cflag |= CRTSCTS;
    if (softwareFlowControl) {
        settings.c_iflag |= IXON | IXOFF | IXANY;
        settings.c_cc[VSTART] = 0x11; // DC1
        settings.c_cc[VSTOP] = 0x13;  // DC3
    }
    // Raw: no echo, no line editing, no signals, no output processing (all left 0).
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 5;
    if (::cfsetispeed(&settings, *speed) != 0 || ::cfsetospeed(&settings, *speed) != 0)
        return failOpen("cannot set the rate:", errno);
    if (::tcsetattr(fd, TCSAFLUSH, &settings) != 0)
        return failOpen("cannot apply the line settings:", errno);

    flushPort();
    return true;
}

void Serial::closePort()
{
    std::lock_guard lock(writeMutex_);
    const int fd = fd_.exchange(-1);
    bufferStart_ = bufferEnd_ = 0;
    lost_ = false;
    if (fd < 0)
        return;
    // The exclusive mark belongs to the terminal, not to our descriptor: give it back so
    // the next opener (not being root) is not refused. The lock goes with the descriptor.
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
    // A closed port is nobody's: the owner says its port is closed as soon as this returns, and
    // a transfer that heard it must find the slot empty, not wait for this object to go.
    setOwner(nullptr);
}

void Serial::flushPort()
{
    const int fd = fd_.load();
    if (fd < 0)
        return;
    bufferStart_ = bufferEnd_ = 0;
    ::tcflush(fd, TCIOFLUSH);
}

// ---- writing ----

std::uint32_t Serial::writePort(std::string_view bytes)
{
    std::lock_guard lock(writeMutex_);
    const int fd = fd_.load();
    if (fd < 0 || bytes.empty())
        return 0;
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A line held back by flow control must not hang the writing thread for ever.
        pollfd p { fd, POLLOUT, 0 };
        const int ready = ::poll(&p, 1, static_cast<int>(writeTimeout_.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0 || !(p.revents & POLLOUT))
            break;
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    return static_cast<std::uint32_t>(written);
}

// ---- reading ----

bool Serial::fill()
{
    using namespace std::chrono;
    if (lost_) {
        readStatus_ = ReadStatus::lost;
        return false;
    }
    const steady_clock::time_point deadline = steady_clock::now() + readTimeout_;
    for (;;) {
        const int fd = fd_.load();
        if (fd < 0) {
            readStatus_ = ReadStatus::closed;
            return false;
        }
        const milliseconds left = duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left <= milliseconds(0)) {
            readStatus_ = ReadStatus::timedOut;
            return false;
        }
        pollfd p { fd, POLLIN, 0 };
        const int ready = ::poll(&p, 1, static_cast<int>(std::min(left, milliseconds(kReadSlice)).count()));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            lost_ = true;
            readStatus_ = ReadStatus::lost;
            return false;
        }
        if (ready == 0)
            continue; // one slice of silence; test the port again
        if (p.revents & POLLNVAL) {
            lost_ = true;
            readStatus_ = ReadStatus::lost;
            return false;
        }
        // Readable, or hung up / in error: the read tells which.
        const ssize_t n = ::read(fd, buffer_, sizeof buffer_);
        if (n > 0) {
            bufferStart_ = 0;
            bufferEnd_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // End of file after the device said it was ready means a hang-up (a terminal that is
        // gone reads as EOF or fails with EIO); any other lasting error ends the port too,
        // so that its reader stops and does not spin on it.
        if (n < 0 && !isLostError(errno))
            qCWarning(lcNavInput) << "serial port read:" << std::strerror(errno);
        lost_ = true;
        readStatus_ = ReadStatus::lost;
        return false;
    }
}

bool Serial::readPortChar(char& c)
{
    if (bufferStart_ == bufferEnd_ && !fill())
        return false;
    c = buffer_[bufferStart_++];
    readStatus_ = ReadStatus::ok;
    return true;
}

std::optional<std::string> Serial::readPortUntilChar(char terminator, std::size_t maxLength)
{
    std::string line;
    if (!isOpen()) {
        readStatus_ = ReadStatus::closed;
        return line;
    }
    line.reserve(maxLength);
    for (;;) {
        char c;
        if (!readPortChar(c))
            return std::nullopt;
        line.push_back(c);
        if (line.size() >= maxLength) {
            readStatus_ = ReadStatus::tooLong;
            return std::nullopt;
        }
        if (c == terminator)
            return line;
    }
}

std::string Serial::readPortForLength(std::size_t length)
{
    std::string block;
    if (!isOpen()) {
        readStatus_ = ReadStatus::closed;
        return block;
    }
    readStatus_ = ReadStatus::ok;
    block.reserve(std::min<std::size_t>(length, 65536));
    char c;
    while (block.size() < length && readPortChar(c))
        block.push_back(c);
    return block;
}

// ---- owner slot ----

void Serial::setOwner(QObject* owner)
{
    OwnerSlot& slot = ownerSlot();
    std::lock_guard lock(slot.mutex);
    if (!owner) {
        // Another port clearing the slot would hide the GPS port's owner from a transfer.
        if (slot.setter == this) {
            slot.owner.clear();
            slot.setter = nullptr;
        }
        return;
    }
    slot.owner = owner;
    slot.setter = this;
}

QObject* Serial::owner()
{
    OwnerSlot& slot = ownerSlot();
    std::lock_guard lock(slot.mutex);
    return slot.owner.data();
}

// ---- the machine's ports ----

QString Serial::shortPortName(const QString& path)
{
    if (path.isEmpty())
        return QStringLiteral("????");
    static const QString dev = QStringLiteral("/dev/");
    return path.startsWith(dev) ? path.mid(dev.size()) : path;
}

QStringList Serial::ports()
{
    QStringList names;
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : infos)
        names.append(shortPortName(info.systemLocation()));
    sortPortNames(names);
    return names;
}

void Serial::sortPortNames(QStringList& names)
{
    std::sort(names.begin(), names.end(), naturalLess);
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

void Serial::listPorts(QComboBox* box)
{
    if (!box)
        return;
    box->addItems(ports());
}

} // namespace marlix
