#pragma once
// A scripted Garmin unit in host-link mode on the master side of a pseudo-terminal, for the
// host under test (gpsbabel, or our Garmin class) on the slave side. It decodes frames with its
// own small reader (not the one under test), acknowledges every packet the host sends except
// acknowledgements, and answers:
//   Pid_Product_Rqst            -> product data, [extended product data], [protocol array]
//   Cmnd_Transfer_Wpt           -> records, the waypoint packets, transfer complete (7)
//   Cmnd_Transfer_Trk           -> records, the track packets, transfer complete (6)
// Each packet after the first of an answer goes out when the host has acknowledged the one
// before; the last one is not waited for. Everything the host sent is kept in order.

#include "FakeUnit.h"
#include "support/Pty.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace marlix::test {

class FakeGarminUnit {
public:
    struct Packet {
        std::uint8_t id = 0;
        std::string data;
    };
    struct Script {
        std::uint16_t product = 693;
        std::uint16_t version = 310;
        std::string description = "eTrex Fake Software Version 3.10";
        bool extendedProductData = false;
        std::optional<std::string> protocolArray; // none: the unit sends no array
        std::vector<Packet> waypoints;             // Pid_Wpt_Data packets
        std::vector<Packet> track;                 // Pid_Trk_Hdr / Pid_Trk_Data packets
        int acknowledgedWaypoints = -1;            // the host's waypoints acknowledged; -1: all
    };

    // "P000 L001 A010 A100 D108 A201 D201 D108 D210 A301 D310 D301"
    static std::string protocolArray(const std::vector<std::pair<char, std::uint16_t>>& entries)
    {
        std::string out;
        for (const auto& [tag, number] : entries) {
            out += tag;
            out += char(number & 0xFF);
            out += char(number >> 8);
        }
        return out;
    }

    FakeGarminUnit(Pty& pty, Script script) : side_(pty.master()), script_(std::move(script))
    {
        // Held open so that the master never sees a hang-up while no host has the port open.
        holder_ = ::open(pty.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }
    ~FakeGarminUnit()
    {
        side_.stop();
        thread_.join();
        if (holder_ >= 0)
            ::close(holder_);
    }
    FakeGarminUnit(const FakeGarminUnit&) = delete;
    FakeGarminUnit& operator=(const FakeGarminUnit&) = delete;

    std::vector<Packet> received() const
    {
        std::lock_guard lock(mutex_);
        return received_;
    }
    // What the host sent with this identifier, in order.
    std::vector<std::string> received(std::uint8_t id) const
    {
        std::vector<std::string> out;
        for (const Packet& p : received())
            if (p.id == id)
                out.push_back(p.data);
        return out;
    }
    int badFrames() const { return badFrames_; }

    static std::string frame(std::uint8_t id, const std::string& data)
    {
        std::string body;
        body += char(data.size());
        body += data;
        unsigned sum = id + unsigned(std::uint8_t(data.size()));
        for (char c : data)
            sum += std::uint8_t(c);
        body += char(std::uint8_t(-sum));
        std::string out { char(16), char(id) };
        for (char c : body) {
            out += c;
            if (c == char(16))
                out += c;
        }
        out += char(16);
        out += char(3);
        return out;
    }

private:
    void send(const Packet& p) { side_.send(frame(p.id, p.data)); }
    void ack(std::uint8_t id) { send({6, std::string { char(id), '\0' }}); }

    // Sends the first packet of an answer; the rest wait for the host's acknowledgements.
    void answer(std::vector<Packet> packets)
    {
        if (packets.empty())
            return;
        send(packets.front());
        queue_.assign(packets.begin() + 1, packets.end());
    }

    void handle(const Packet& p)
    {
        {
            std::lock_guard lock(mutex_);
            received_.push_back(p);
        }
        if (p.id == 6) { // an acknowledgement: the next packet of the answer
            if (!queue_.empty()) {
                const Packet next = queue_.front();
                queue_.erase(queue_.begin());
                send(next);
            }
            return;
        }
        if (p.id == 21) // not acknowledged: nothing to do here
            return;
        if (p.id == 35 && script_.acknowledgedWaypoints >= 0 && waypointsTaken_++ >= script_.acknowledgedWaypoints)
            return; // the unit refuses it silently
        ack(p.id);
        if (p.id == 254) {
            std::string product(4, '\0');
            product[0] = char(script_.product & 0xFF);
            product[1] = char(script_.product >> 8);
            product[2] = char(script_.version & 0xFF);
            product[3] = char(script_.version >> 8);
            product += script_.description;
            product += '\0';
            std::vector<Packet> packets { {255, product} };
            if (script_.extendedProductData)
                packets.push_back({248, std::string("PRODUCT EXTRA") + '\0'});
            if (script_.protocolArray)
                packets.push_back({253, *script_.protocolArray});
            answer(std::move(packets));
        } else if (p.id == 10 && !p.data.empty() && (p.data[0] == 7 || p.data[0] == 6)) {
            const bool waypoints = p.data[0] == 7;
            const std::vector<Packet>& items = waypoints ? script_.waypoints : script_.track;
            std::vector<Packet> packets;
            packets.push_back({27, std::string { char(items.size() & 0xFF), char(items.size() >> 8) }});
            packets.insert(packets.end(), items.begin(), items.end());
            packets.push_back({12, std::string { char(waypoints ? 7 : 6), '\0' }});
            answer(std::move(packets));
        }
    }

    // One frame off the front of the bytes so far (DLE id, stuffed size, data and checksum, DLE
    // ETX or EOT); false when no whole frame is there yet.
    bool nextFrame()
    {
        const std::size_t start = buffer_.find(char(16));
        if (start == std::string::npos) {
            buffer_.clear();
            return false;
        }
        buffer_.erase(0, start);
        if (buffer_.size() < 2)
            return false;
        const auto id = std::uint8_t(buffer_[1]);
        std::string body;
        for (std::size_t at = 2; at < buffer_.size(); ++at) {
            if (buffer_[at] != char(16)) {
                body += buffer_[at];
                continue;
            }
            if (at + 1 >= buffer_.size())
                return false;
            const char after = buffer_[++at];
            if (after == char(16)) {
                body += after;
                continue;
            }
            buffer_.erase(0, at + 1);
            if ((after != char(3) && after != char(4)) || body.size() < 2
                || std::size_t(std::uint8_t(body[0])) != body.size() - 2) {
                ++badFrames_;
                return true;
            }
            unsigned sum = id;
            for (std::size_t i = 0; i + 1 < body.size(); ++i)
                sum += std::uint8_t(body[i]);
            if (std::uint8_t(-sum) != std::uint8_t(body.back())) {
                ++badFrames_;
                return true;
            }
            handle({id, body.substr(1, body.size() - 2)});
            return true;
        }
        return false;
    }

    void run()
    {
        side_.run([this](std::string_view chunk) {
            buffer_.append(chunk);
            while (nextFrame()) {
            }
        });
    }

    UnitSide side_;
    Script script_;
    int holder_ = -1;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<Packet> received_;
    std::vector<Packet> queue_;
    std::string buffer_;
    int waypointsTaken_ = 0;
    std::atomic<int> badFrames_ { 0 };
};

// ---- what a unit sends, made here rather than by the code under test ----

inline std::string unitLe32(std::int32_t v)
{
    const auto u = std::uint32_t(v);
    return std::string { char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24) };
}

inline std::int32_t unitSemicircles(double degrees)
{
    return std::int32_t(std::lround(degrees * 2147483648.0 / 180.0));
}

// What a unit sends for a track point without a fix.
constexpr std::int32_t kUnitNoFix = 0x7FFFFFFF;

// A D108 waypoint as a unit sends it: fixed part, then the variable texts.
inline std::string unitD108(const std::string& name, const std::string& comment, double lat, double lon)
{
    std::string r(48, '\0');
    r[1] = char(255);
    r[3] = char(0x60);
    r[4] = 18;
    r.replace(24, 4, unitLe32(unitSemicircles(lat)));
    r.replace(28, 4, unitLe32(unitSemicircles(lon)));
    return r + name + '\0' + comment + '\0' + std::string(4, '\0');
}

// A D301 track point: position, time, altitude, depth, new-track flag.
inline std::string unitD301(std::int32_t lat, std::int32_t lon, std::uint32_t time, float depth)
{
    std::string r = unitLe32(lat) + unitLe32(lon) + unitLe32(std::int32_t(time)) + std::string(4, '\0');
    std::uint32_t bits;
    std::memcpy(&bits, &depth, 4);
    return r + unitLe32(std::int32_t(bits)) + '\0';
}

inline std::string unitD310(const std::string& ident) { return std::string { char(1), char(255) } + ident + '\0'; }

// A marine unit (D108 waypoints, D210 route links, D310 track headers with D301 points) holding
// three waypoints and a log of two tracks whose second point has no fix (times in the unit's
// seconds since 1989-12-31).
inline FakeGarminUnit::Script marineUnit()
{
    constexpr std::uint8_t wpt = 35, trkHdr = 99, trk = 34;
    FakeGarminUnit::Script s;
    s.protocolArray = FakeGarminUnit::protocolArray({{'P', 0}, {'L', 1}, {'A', 10}, {'A', 100}, {'D', 108},
                                                     {'A', 201}, {'D', 201}, {'D', 108}, {'D', 210}, {'A', 301},
                                                     {'D', 310}, {'D', 301}});
    s.waypoints = {
        {wpt, unitD108("MOORING-12", "RED BUOY", 45.0, -3.25)},
        {wpt, unitD108("HARBOUR", "", -33.8, 151.25)},
        {wpt, unitD108("FUEL-D", "DIESEL   PETROL", 60.1234, 24.9876)},
    };
    s.track = {
        {trkHdr, unitD310("ACTIVE LOG")},
        {trk, unitD301(unitSemicircles(45.0), unitSemicircles(-3.25), 600000000, 12.5f)},
        {trk, unitD301(kUnitNoFix, kUnitNoFix, 600000010, 0.0f)},
        {trk, unitD301(unitSemicircles(45.001), unitSemicircles(-3.249), 600000020, 1.0e25f)},
        {trkHdr, unitD310("SECOND")},
        {trk, unitD301(unitSemicircles(-12.5), unitSemicircles(-45.25), 600000030, 3.0f)},
    };
    return s;
}

} // namespace marlix::test
