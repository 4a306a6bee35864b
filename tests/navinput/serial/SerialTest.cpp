#include "navinput/serial/Serial.h"

#include "navinput/nmea/NMEA.h"
#include "support/TestSupport.h"
#include "support/Pty.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QObject>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using namespace marlix;
using namespace std::chrono;

using marlix::test::Pty;

namespace {


struct OpenPort {
    Pty pty;
    Serial port;
    OpenPort(int rate = 4800)
    {
        EXPECT_TRUE(port.openPort(pty.path(), rate, false, false)) << pty.path().toStdString();
    }
};

double secondsSince(steady_clock::time_point t)
{
    return duration<double>(steady_clock::now() - t).count();
}

// Upper limits come from the port's own slices: a read that should end early must end well
// before the default silence limit, which it would reach if it waited its turn out.
constexpr double kDefaultLimitSeconds = duration<double>(Serial::kReadSlice * Serial::kReadTries).count();

// Waits (with a generous bound) until the port's side holds `count` unread bytes.
bool waitForUnread(const Serial& port, int count)
{
    const auto deadline = steady_clock::now() + seconds(20);
    int unread = 0;
    while (steady_clock::now() < deadline) {
        if (::ioctl(port.fd(), FIONREAD, &unread) == 0 && unread >= count)
            return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

} // namespace

// ---- opening ----

TEST(Serial, DevicePathsAndNames)
{
    EXPECT_EQ(Serial::devicePath("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(Serial::devicePath("serial/by-id/usb-FTDI_A1"), "/dev/serial/by-id/usb-FTDI_A1");
    EXPECT_EQ(Serial::devicePath("/dev/pts/3"), "/dev/pts/3");
    EXPECT_EQ(Serial::devicePath("../etc/passwd"), "");
    EXPECT_EQ(Serial::devicePath("pts/../../etc/passwd"), "");
    EXPECT_EQ(Serial::devicePath(""), "");

    EXPECT_EQ(Serial::shortPortName(""), "????");
    EXPECT_EQ(Serial::shortPortName("/dev/ttyUSB0"), "ttyUSB0");
    EXPECT_EQ(Serial::shortPortName("/dev/pts/3"), "pts/3");
    EXPECT_EQ(Serial::shortPortName("/tmp/gps"), "/tmp/gps");
    // A short name and the path it came from open the same device.
    EXPECT_EQ(Serial::devicePath(Serial::shortPortName("/dev/pts/3")), "/dev/pts/3");
}

TEST(Serial, OpenConfiguresRawLine)
{
    struct Case {
        const char* rate;
        bool software, hardware;
        speed_t speed;
    };
    const Case cases[] = {
        { "4800", false, false, B4800 },
        { " 38400 ", false, true, B38400 },
        { "115200", true, false, B115200 },
    };
    for (const Case& c : cases) {
        Pty pty;
        Serial port;
        ASSERT_TRUE(port.openPort(pty.path(), QString::fromLatin1(c.rate), c.software, c.hardware)) << c.rate;
        termios t {};
        ASSERT_EQ(::tcgetattr(port.fd(), &t), 0);
        EXPECT_EQ(::cfgetispeed(&t), c.speed) << c.rate;
        EXPECT_EQ(::cfgetospeed(&t), c.speed) << c.rate;
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
        EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.hardware) << c.rate;
        EXPECT_EQ((t.c_iflag & IXON) != 0, c.software) << c.rate;
        EXPECT_EQ(t.c_cc[VMIN], 0);
        EXPECT_EQ(t.c_cc[VTIME], 5);
    }
    // The rate as text and as a number configure the same speed.
    Pty pty;
    Serial port;
    ASSERT_TRUE(port.openPort(pty.path(), 4800, false, false));
    termios t {};
    ASSERT_EQ(::tcgetattr(port.fd(), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B4800));
}

TEST(Serial, OpenFailuresLeaveThePortClosed)
{
    Pty pty;
    const QString regularFile = QString::fromLocal8Bit(qgetenv("TMPDIR")) + "/not-a-device";
    QFile file(regularFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();

    struct Case {
        const char* what;
        QString name;
        QString rate;
    };
    const Case cases[] = {
        { "empty name", "", "4800" },
        { "rate not a number", pty.path(), "fast" },
        { "empty rate", pty.path(), "" },
        { "rate 0 (would hang up)", pty.path(), "0" },
        { "rate no line runs at", pty.path(), "4801" },
        { "missing device", "/dev/marlix-no-such-port", "4800" },
        { "missing short name", "marlix-no-such-port", "4800" },
        { "name leaving /dev", "../" + regularFile, "4800" },
        { "not a terminal", regularFile, "4800" },
    };
    for (const Case& c : cases) {
        Serial port;
        EXPECT_FALSE(port.openPort(c.name, c.rate, false, false)) << c.what;
        EXPECT_FALSE(port.isOpen()) << c.what;
        EXPECT_EQ(port.fd(), -1) << c.what;
    }
    QFile::remove(regularFile);
}

TEST(Serial, ExclusiveOpen)
{
    Pty pty;
    Serial first;
    ASSERT_TRUE(first.openPort(pty.path(), 4800, false, false));

    // A second opener is refused, even as root (the tests run as root, which TIOCEXCL lets in).
    Serial second;
    EXPECT_FALSE(second.openPort(pty.path(), 4800, false, false));
    EXPECT_FALSE(second.isOpen());
    EXPECT_EQ(second.fd(), -1);
    // The refused opener did not disturb the holder.
    EXPECT_TRUE(first.isOpen());
    pty.send("$GPTXT,held*00\r\n");
    first.setReadTimeout(2000ms);
    EXPECT_EQ(first.readPortUntilChar('\n', 256), "$GPTXT,held*00\r\n");

    // An ordinary user is kept out by the device's exclusive mark, and let in once we closed it:
    // the mark must not outlive our port.
    ASSERT_EQ(::chmod(pty.path().toLocal8Bit().constData(), 0666), 0);
    auto otherUserCanOpen = [&]() {
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
            const int fd = ::open(pty.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            ::_exit(fd >= 0 ? 0 : (errno == EBUSY ? 1 : 2));
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    if (::geteuid() == 0) {
        EXPECT_EQ(otherUserCanOpen(), 1) << "busy while we hold it";
        first.closePort();
        EXPECT_EQ(otherUserCanOpen(), 0) << "free after we closed it";
    } else {
        first.closePort();
    }

    // Closed, the device can be opened again.
    EXPECT_TRUE(second.openPort(pty.path(), 4800, false, false));
}

TEST(Serial, DeviceHeldExclusivelyByAnotherProgramIsRefused)
{
    // Another program that marks the line exclusive without our lock (gpsd does that): root
    // would get in regardless, so the mark itself is honoured.
    Pty pty;
    const int other = ::open(pty.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::ioctl(other, TIOCEXCL), 0);
    Serial port;
    EXPECT_FALSE(port.openPort(pty.path(), 4800, false, false));
    EXPECT_FALSE(port.isOpen());
    // Refusing must not take the other program's mark away.
    int exclusive = 0;
    ASSERT_EQ(::ioctl(other, TIOCGEXCL, &exclusive), 0);
    EXPECT_TRUE(exclusive);
    ::ioctl(other, TIOCNXCL);
    ::close(other);
    EXPECT_TRUE(port.openPort(pty.path(), 4800, false, false));
}

TEST(Serial, DescriptorZeroIsOpen)
{
    // A program started with its standard input closed hands out descriptor 0 to the first
    // device it opens: that port is open like any other.
    Pty pty;
    const int savedStdin = ::dup(STDIN_FILENO);
    ASSERT_GE(savedStdin, 0);
    ::close(STDIN_FILENO);
    Serial port;
    const bool opened = port.openPort(pty.path(), 4800, false, false);
    const int fd = port.fd();
    const bool open = port.isOpen();
    pty.send("$GPTXT,0*00\n");
    port.setReadTimeout(1000ms);
    const std::optional<std::string> line = port.readPortUntilChar('\n', 256);
    const std::uint32_t written = port.writePort("ok");
    port.closePort();
    ::dup2(savedStdin, STDIN_FILENO);
    ::close(savedStdin);

    ASSERT_TRUE(opened);
    EXPECT_EQ(fd, 0);
    EXPECT_TRUE(open);
    EXPECT_EQ(line, "$GPTXT,0*00\n");
    EXPECT_EQ(written, 2u);
    EXPECT_FALSE(port.isOpen());
}

// ---- reading ----

TEST(Serial, ReadsLinesBlocksAndBytes)
{
    OpenPort p;
    p.port.setReadTimeout(Serial::kReadSlice * 2);
    const std::string gga = "$GPGGA,030129.00,2638.1726,N,08011.3892,W,1,06,1.5,00016,M,-0028,M,,*50\r\n";
    const std::string rmc = "$GPRMC,030129.0,A,2638.1726,N,08011.3892,W,0.00,219.6,010413,,*26\r\n";
    p.pty.send(gga + rmc + "abcdef");
    EXPECT_EQ(p.port.readPortUntilChar('\n', 256), gga);
    EXPECT_EQ(p.port.readStatus(), Serial::ReadStatus::ok);
    EXPECT_EQ(p.port.readPortUntilChar('\n', 256), rmc);
    EXPECT_EQ(p.port.readPortForLength(4), "abcd");
    char c = 0;
    EXPECT_TRUE(p.port.readPortChar(c));
    EXPECT_EQ(c, 'e');
    // A block stops at the silence and keeps what came.
    EXPECT_EQ(p.port.readPortForLength(10), "f");
    EXPECT_EQ(p.port.readStatus(), Serial::ReadStatus::timedOut);
    EXPECT_EQ(p.port.readPortForLength(0), "");

    // Binary bytes (a Garmin packet) come through unchanged: no CR/LF or XON/XOFF handling.
    const std::string binary { "\x10\x0d\x0a\x11\x13\x00\xff\x03", 8 };
    p.pty.send(binary);
    EXPECT_EQ(p.port.readPortForLength(binary.size()), binary);
}

TEST(Serial, LineLimit)
{
    OpenPort p; // the default limit: no read here should wait for silence
    auto sentence = [](std::size_t length) {
        // "$GPTXT,AAA...*hh\r\n" of exactly `length` bytes.
        std::string body = "$GPTXT," + std::string(length - 7 - 5, 'A');
        return NMEA::withChecksum(body);
    };
    const std::string longest = sentence(255);
    const std::string tooLong = sentence(256);
    const std::string overlong = sentence(300);
    ASSERT_EQ(longest.size(), 255u);
    ASSERT_EQ(tooLong.size(), 256u);
    const std::string next = "$GPGLL,4916.45,N,12311.12,W,225444,A,*1D\r\n";

    p.pty.send(longest + tooLong + next + overlong + next);
    EXPECT_EQ(p.port.readPortUntilChar('\n', 256), longest);
    // 256 bytes with the line feed: dropped whole, and the next line is intact.
    EXPECT_EQ(p.port.readPortUntilChar('\n', 256), std::nullopt);
    EXPECT_EQ(p.port.readStatus(), Serial::ReadStatus::tooLong);
    EXPECT_EQ(p.port.readPortUntilChar('\n', 256), next);
    // An over-long line: its first 256 bytes are dropped, the rest comes as a line of its own,
    // which the codec refuses (it has no start character).
    EXPECT_EQ(p.port.readPortUntilChar('\n', 256), std::nullopt);
    const std::optional<std::string> rest = p.port.readPortUntilChar('\n', 256);
    ASSERT_TRUE(rest);
    EXPECT_EQ(*rest, overlong.substr(256));
    std::string buffer(NMEA::start(*rest));
    buffer.push_back('\0');
    EXPECT_FALSE(NMEA::checkSumValid(buffer, true));
    EXPECT_EQ(p.port.readPortUntilChar('\n', 256), next);
}

TEST(Serial, Timeouts)
{
    OpenPort p;
    EXPECT_EQ(p.port.readTimeout(), Serial::kReadSlice * Serial::kReadTries); // about 5 s of silence
    p.port.setReadTimeout(300ms);

    auto t0 = steady_clock::now();
    EXPECT_EQ(p.port.readPortUntilChar('\n', 256), std::nullopt);
    EXPECT_EQ(p.port.readStatus(), Serial::ReadStatus::timedOut);
    EXPECT_GE(secondsSince(t0), 0.29);
    EXPECT_LT(secondsSince(t0), kDefaultLimitSeconds);

    // A line interrupted by silence is dropped; the next line is read whole.
    p.pty.send("$GPGGA,0301");
    EXPECT_EQ(p.port.readPortUntilChar('\n', 256), std::nullopt);
    EXPECT_EQ(p.port.readStatus(), Serial::ReadStatus::timedOut);
    p.pty.send("$GPTXT,1*00\n");
    EXPECT_EQ(p.port.readPortUntilChar('\n', 256), "$GPTXT,1*00\n");

    // Bytes that trickle in keep the line alive: the limit is per byte, not per line. Each
    // gap is a quarter of the limit (a busy machine may stretch it by three quarters), and the
    // line as a whole takes longer than the limit.
    const milliseconds limit = Serial::kReadSlice * 2;
    const std::string trickled = "$GPTX\n";
    std::thread slow([&] {
        for (char c : trickled) {
            std::this_thread::sleep_for(limit / 4);
            p.pty.send(std::string_view(&c, 1));
        }
    });
    p.port.setReadTimeout(limit);
    const auto t1 = steady_clock::now();
    EXPECT_EQ(p.port.readPortUntilChar('\n', 256), trickled);
    EXPECT_GT(secondsSince(t1), duration<double>(limit).count());
    slow.join();
}

TEST(Serial, DeviceVanishing)
{
    OpenPort p;
    // The default limit: a vanished device must be reported at once, not after 5 s.
    p.pty.send("$GPGGA,0301");
    std::thread unplug([&] {
        std::this_thread::sleep_for(200ms);
        p.pty.hangUp();
    });
    const auto t0 = steady_clock::now();
    EXPECT_EQ(p.port.readPortUntilChar('\n', 256), std::nullopt);
    unplug.join();
    EXPECT_EQ(p.port.readStatus(), Serial::ReadStatus::lost);
    EXPECT_LT(secondsSince(t0), kDefaultLimitSeconds);
    EXPECT_TRUE(p.port.isOpen()) << "the reader closes it";

    // Every further read fails at once with the same status, until the port is closed.
    const auto t1 = steady_clock::now();
    char c;
    EXPECT_FALSE(p.port.readPortChar(c));
    EXPECT_EQ(p.port.readStatus(), Serial::ReadStatus::lost);
    EXPECT_EQ(p.port.readPortForLength(10), "");
    EXPECT_EQ(p.port.readStatus(), Serial::ReadStatus::lost);
    EXPECT_LT(secondsSince(t1), kDefaultLimitSeconds);

    p.port.closePort();
    EXPECT_FALSE(p.port.isOpen());
    EXPECT_EQ(p.port.readPortUntilChar('\n', 256), "");
    EXPECT_EQ(p.port.readStatus(), Serial::ReadStatus::closed);
}

TEST(Serial, ClosedPort)
{
    Serial port;
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.fd(), -1);
    EXPECT_EQ(port.writePort("$GPTXT,1*00\r\n"), 0u);
    char c;
    EXPECT_FALSE(port.readPortChar(c));
    EXPECT_EQ(port.readStatus(), Serial::ReadStatus::closed);
    EXPECT_EQ(port.readPortUntilChar('\n', 256), "");
    EXPECT_EQ(port.readPortForLength(5), "");
    port.closePort();
    port.flushPort();
}

// ---- writing ----

TEST(Serial, Writes)
{
    OpenPort p;
    const std::string sentence = NMEA::withChecksum("$GPAPB,A,A,0.10,R,N,V,V,011,M,DEST,011,M,011,M");
    EXPECT_EQ(p.port.writePort(sentence), sentence.size());
    EXPECT_EQ(p.pty.receive(sentence.size()), sentence) << "raw output: no CR added";
    EXPECT_EQ(p.port.writePort(""), 0u);

    // Flushing drops what was received and not read.
    p.pty.send("stale\n");
    ASSERT_TRUE(waitForUnread(p.port, 6));
    p.port.flushPort();
    p.pty.send("fresh\n");
    p.port.setReadTimeout(1000ms);
    EXPECT_EQ(p.port.readPortUntilChar('\n', 256), "fresh\n");
}

TEST(Serial, WriteToAStalledLineGivesUp)
{
    // Nobody reads the other side: once its buffer is full the write stops after the write
    // timeout and reports what went out, rather than blocking the writing thread for ever.
    OpenPort p;
    p.port.setWriteTimeout(200ms);
    const std::string block(1 << 20, 'x');
    const auto t0 = steady_clock::now();
    const std::uint32_t written = p.port.writePort(block);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, block.size());
    EXPECT_LT(secondsSince(t0), 5.0);
}

// ---- owner slot and port list ----

TEST(Serial, OwnerSlot)
{
    auto gps = std::make_unique<QObject>();
    {
        auto gpsPort = std::make_unique<Serial>();
        gpsPort->setOwner(gps.get());
        EXPECT_EQ(Serial::owner(), gps.get());

        // Other ports come and go (the repeat port, the instruments, a transfer's port): the
        // GPS port's owner stays.
        {
            Serial repeat;
            repeat.setOwner(nullptr);
        }
        auto transfer = std::make_unique<Serial>();
        EXPECT_EQ(Serial::owner(), gps.get());
        transfer.reset();
        EXPECT_EQ(Serial::owner(), gps.get());

        // Released with its port.
        gpsPort.reset();
        EXPECT_EQ(Serial::owner(), nullptr);
    }
    {
        // The slot does not keep the owner alive, nor point at a destroyed one.
        Serial port;
        port.setOwner(gps.get());
        gps.reset();
        EXPECT_EQ(Serial::owner(), nullptr);
    }
    {
        auto owner = std::make_unique<QObject>();
        Serial port;
        port.setOwner(owner.get());
        port.setOwner(nullptr);
        EXPECT_EQ(Serial::owner(), nullptr);
    }
    {
        // The GPS reader sets the owner on a new port before it opens it, and says the port is
        // closed while its object may still live on its thread: the owner goes with the open
        // descriptor, so a transfer that heard of the close finds the slot empty.
        Pty pty;
        auto owner = std::make_unique<QObject>();
        Serial port;
        port.setOwner(owner.get());
        ASSERT_TRUE(port.openPort(pty.path(), 4800, false, false));
        EXPECT_EQ(Serial::owner(), owner.get());
        port.closePort();
        EXPECT_EQ(Serial::owner(), nullptr);
    }
}

TEST(Serial, PortList)
{
    QStringList names { "ttyUSB10", "ttyUSB2", "TTYS1", "ttyACM0", "ttyUSB2", "ttyUSB02x" };
    Serial::sortPortNames(names);
    EXPECT_EQ(names, (QStringList { "ttyACM0", "TTYS1", "ttyUSB2", "ttyUSB02x", "ttyUSB10" }));

    const QStringList ports = Serial::ports();
    QStringList sorted = ports;
    Serial::sortPortNames(sorted);
    EXPECT_EQ(ports, sorted);
    for (const QString& name : ports)
        EXPECT_FALSE(name.startsWith("/dev/")) << name.toStdString();

    QComboBox box;
    box.addItem("kept");
    Serial::listPorts(&box);
    EXPECT_EQ(box.count(), ports.size() + 1);
    EXPECT_EQ(box.itemText(0), "kept");
    Serial::listPorts(nullptr);
}
