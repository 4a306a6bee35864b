#pragma once
// The lines of an NMEA byte stream that arrives in pieces of any size (a TCP segment, a UDP
// datagram): bytes are appended as they come, and complete lines, line feed included, are taken
// from the front in order. A line keeps whatever carriage return it carries; nothing here
// looks at checksums.
//
// The serial port's rule holds here too: a line longer than kMaximumLine bytes with its line
// feed is dropped whole, and so is a partial line that grows to kMaximumLine bytes without one
// (the rest of it, up to its line feed, goes too). So the buffer never keeps more than one
// partial line of at most kMaximumLine - 1 bytes between arrivals, whatever a peer sends.
//
// Pure code, one thread at a time.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace marlix {

class NMEALineAssembler {
public:
    // The longest line, line feed included (as on the serial port).
    static constexpr std::size_t kMaximumLine = 255;

    // Adds bytes at the end. Bytes of a line being skipped are dropped at once.
    void append(std::string_view bytes);
    // The next complete line with its line feed, removed from the buffer; none when only a
    // partial line (or nothing) is left.
    std::optional<std::string> next();
    // Drops everything buffered, complete lines and the partial one; the rest of that partial
    // line, when it comes, is dropped too. Answers the bytes dropped now.
    std::size_t discardAll();

    // Bytes buffered and not yet taken.
    std::size_t buffered() const { return buffer_.size() - start_; }
    // Lines dropped as over-long since construction.
    std::size_t droppedLines() const { return droppedLines_; }

private:
    void dropOverlongPartial();

    std::string buffer_;
    std::size_t start_ = 0;
    bool skipping_ = false;
    std::size_t droppedLines_ = 0;
};

} // namespace marlix
