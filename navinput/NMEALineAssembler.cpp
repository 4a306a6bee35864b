#include "navinput/NMEALineAssembler.h"

namespace marlix {

void NMEALineAssembler::append(std::string_view bytes)
{
    if (skipping_) {
        const std::size_t feed = bytes.find('\n');
        if (feed == std::string_view::npos)
            return;
        skipping_ = false;
        bytes.remove_prefix(feed + 1);
    }
    if (bytes.empty())
        return;
    // Taken lines are cut from the front only now and then, so a long arrival of short lines
    // costs no quadratic moves.
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    buffer_.append(bytes);
    dropOverlongPartial();
}

void NMEALineAssembler::dropOverlongPartial()
{
    // Only the tail after the last line feed can be a partial line.
    const std::size_t lastFeed = buffer_.rfind('\n');
    const std::size_t partialStart = lastFeed == std::string::npos || lastFeed < start_ ? start_ : lastFeed + 1;
    if (buffer_.size() - partialStart >= kMaximumLine) {
        buffer_.resize(partialStart);
        skipping_ = true;
        ++droppedLines_;
    }
}

std::optional<std::string> NMEALineAssembler::next()
{
    for (;;) {
        const std::size_t feed = buffer_.find('\n', start_);
        if (feed == std::string::npos)
            return std::nullopt;
        const std::size_t length = feed + 1 - start_;
        const std::size_t begin = start_;
        start_ = feed + 1;
        if (start_ == buffer_.size()) {
            // Empty: start again at the front without keeping the bytes.
            std::string line = buffer_.substr(begin, length);
            buffer_.clear();
            start_ = 0;
            if (length > kMaximumLine) {
                ++droppedLines_;
                return std::nullopt;
            }
            return line;
        }
        if (length > kMaximumLine) {
            ++droppedLines_;
            continue;
        }
        return buffer_.substr(begin, length);
    }
}

std::size_t NMEALineAssembler::discardAll()
{
    const std::size_t dropped = buffered();
    // A partial line is cut: what follows of it must not pass for a line of its own.
    if (dropped > 0 && buffer_.back() != '\n')
        skipping_ = true;
    buffer_.clear();
    start_ = 0;
    return dropped;
}

} // namespace marlix
