#include "navinput/ais/AISAssembler.h"

#include "navinput/nmea/NMEA.h"

#include <algorithm>

namespace marlix {

namespace {

// A one-digit field in [lo, hi]; -1 otherwise (empty, several digits, not a digit).
int digit(std::string_view text, int lo, int hi)
{
    if (text.size() != 1 || text[0] < '0' || text[0] > '9')
        return -1;
    const int v = text[0] - '0';
    return v >= lo && v <= hi ? v : -1;
}

} // namespace

std::vector<AISAssembler::Pending>::iterator AISAssembler::find(bool own, std::string_view channel, int sequence)
{
    return std::find_if(pending_.begin(), pending_.end(), [&](const Pending& p) {
        return p.own == own && p.sequence == sequence && p.channel == channel;
    });
}

std::optional<AISPayload> AISAssembler::processVD(bool own, std::string_view countText, std::string_view numberText,
                                                  std::string_view sequenceText, std::string_view channel,
                                                  std::string_view payload, std::string_view fillText)
{
    const int count = digit(countText, 1, 9);
    const int number = digit(numberText, 1, 9);
    const int fill = digit(fillText, 0, 5);
    if (count < 0 || number < 0 || fill < 0 || number > count)
        return std::nullopt;
    // A sequential identifier other than one digit is not one the standard allows: such a
    // fragment cannot be matched safely with its neighbours.
    int sequence = -1;
    if (!sequenceText.empty() && (sequence = digit(sequenceText, 0, 9)) < 0)
        return std::nullopt;
    // Channels are one character; a longer field is damaged and would only grow the keys.
    if (channel.size() > 1)
        return std::nullopt;

    if (count == 1) {
        AISPayload message;
        if (!message.bits.appendPayload(payload))
            return std::nullopt;
        message.bits.removeLast(static_cast<std::size_t>(fill));
        message.own = own;
        message.channel = std::string(channel);
        return message;
    }

    auto it = find(own, channel, sequence);
    if (number == 1) {
        if (it == pending_.end()) {
            if (pending_.size() >= kMaxPending) {
                pending_.erase(std::min_element(pending_.begin(), pending_.end(),
                    [](const Pending& a, const Pending& b) { return a.age < b.age; }));
            }
            pending_.emplace_back();
            it = pending_.end() - 1;
            it->own = own;
            it->channel = std::string(channel);
            it->sequence = sequence;
        }
        // A first fragment always starts over: what was waiting under this key has lost its end.
        it->bits.clear();
        it->count = static_cast<unsigned>(count);
        it->next = 1;
    } else if (it == pending_.end()) {
        return std::nullopt;  // no first fragment: nothing to add to
    } else if (it->next != static_cast<unsigned>(number) || it->count != static_cast<unsigned>(count)) {
        pending_.erase(it);  // a gap, a repeat or another message: the partial one is lost
        return std::nullopt;
    }

    it->age = ++clock_;
    if (!it->bits.appendPayload(payload)) {
        pending_.erase(it);
        return std::nullopt;
    }
    it->bits.removeLast(static_cast<std::size_t>(fill));
    if (number < count) {
        ++it->next;
        return std::nullopt;
    }

    AISPayload message;
    message.bits = std::move(it->bits);
    message.own = own;
    message.channel = std::string(channel);
    pending_.erase(it);
    return message;
}

std::optional<AISPayload> AISAssembler::processSentence(std::string_view sentence)
{
    const std::optional<std::string> command = NMEA::command(sentence);
    if (!command || (*command != "VDM" && *command != "VDO"))
        return std::nullopt;
    const auto field = [&](std::uint32_t i) { return NMEA::field(sentence, i); };
    return processVD(*command == "VDO", field(1), field(2), field(3), field(4), field(5), field(6));
}

} // namespace marlix
