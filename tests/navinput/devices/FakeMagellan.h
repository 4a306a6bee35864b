#pragma once
// A scripted Magellan unit: it acknowledges every host sentence with "$PMGNCSM" (its
// checksum), answers "$PMGNCMD,VERSION" with "$PMGNVER", and sends its waypoint or track
// records one at a time, each after the host's acknowledgement of the one before, then
// "$PMGNCMD,END". It takes a "$PMGNCMD,HANDOFF" first (gpsbabel starts with one) without an
// answer, answers no HANDON, and keeps the host's "$PMGNWPL" and "$PMGNRTE" sentences.

#include "FakeUnit.h"

#include <deque>
#include <string>
#include <vector>

namespace marlix::test {

class FakeMagellan {
public:
    // What the unit does besides the protocol.
    enum class Quirk {
        none,
        endRightAfterRequest, // "$PMGNCMD,END" at once, no acknowledgement of the request
        chattyNoVersion,      // unrelated sentences in place of the version, forever
    };

    static constexpr const char* kVersion = "$PMGNVER,19,3.05,MERIDIAN GPS";

    FakeMagellan(std::vector<std::string> waypoints, std::vector<std::string> tracks, Quirk quirk = Quirk::none)
        : waypoints_(std::move(waypoints))
        , tracks_(std::move(tracks))
        , quirk_(quirk)
        , unit_([this](const std::string& line, FakeUnit& unit) { answer(line, unit); })
    {
    }

    const QString& path() const { return unit_.path(); }
    FakeUnit& unit() { return unit_; }

private:
    void answer(const std::string& line, FakeUnit& unit)
    {
        const std::string body = line.substr(0, line.find('*'));
        if (body.rfind("$PMGNCSM", 0) == 0) {
            // The host acknowledged what we sent: the next record, or the end.
            if (!outgoing_.empty()) {
                unit.sendSentence(outgoing_.front());
                outgoing_.pop_front();
            }
            return;
        }
        // HANDON is not acknowledged (gpsbabel takes an answer to it for a wrong one to the next
        // sentence and sends that again).
        if (body == "$PMGNCMD,HANDON")
            return;
        // Nor is a HANDOFF before the first version request (gpsbabel's opening one): only the
        // closing HANDOFF is answered, which gpsbabel reads before it ends.
        if (body == "$PMGNCMD,VERSION")
            asked_ = true;
        if (body == "$PMGNCMD,HANDOFF" && !asked_)
            return;
        // gpsbabel asks "$PMGNCMD,TRACK,2" (the newer track format); either way the records below.
        const bool wantsTracks = body.rfind("$PMGNCMD,TRACK", 0) == 0;
        const bool wantsWaypoints = body == "$PMGNCMD,WAYPOINT";
        if (quirk_ == Quirk::chattyNoVersion && body == "$PMGNCMD,VERSION") {
            for (int i = 0; i < 300; ++i)
                unit.sendSentence("$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00");
            return;
        }
        if (quirk_ == Quirk::endRightAfterRequest && (wantsWaypoints || wantsTracks)) {
            unit.sendSentence("$PMGNCMD,END");
            return;
        }
        unit.sendSentence("$PMGNCSM," + FakeUnit::checksumOf(line));
        if (body == "$PMGNCMD,VERSION") {
            unit.sendSentence(kVersion);
        } else if (wantsWaypoints || wantsTracks) {
            const std::vector<std::string>& records = wantsWaypoints ? waypoints_ : tracks_;
            outgoing_.assign(records.begin(), records.end());
            outgoing_.push_back("$PMGNCMD,END");
            unit.sendSentence(outgoing_.front());
            outgoing_.pop_front();
        }
    }

    std::vector<std::string> waypoints_;
    std::vector<std::string> tracks_;
    Quirk quirk_;
    std::deque<std::string> outgoing_;
    bool asked_ = false;
    FakeUnit unit_; // last: its thread runs the script over the members above
};

} // namespace marlix::test
