/*
 * Hands out one line per call, from memory or from a file read in blocks. The read position and
 * the separator, once settled by the first line end, carry over from call to call.
 */
#include "navinput/RecordedNMEAFile.h"

#include <cstdio>

namespace marlix {

RecordedNMEAFile::RecordedNMEAFile(std::string path) : path_(std::move(path)) {}

RecordedNMEAFile::RecordedNMEAFile(std::vector<std::string> lines) : lines_(std::move(lines)) {}

RecordedNMEAFile::~RecordedNMEAFile()
{
    if (file_)
        std::fclose(file_);
}

// Overwrites the buffer, so it may be called only once every byte in it has been used.
bool RecordedNMEAFile::fill()
{
    if (atEnd_ || !file_)
        return false;
    position_ = 0;
    filled_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    if (filled_ == 0) {
        failed_ = failed_ || std::ferror(file_) != 0;
        atEnd_ = true;
        return false;
    }
    return true;
}

std::optional<std::string> RecordedNMEAFile::nextLine()
{
    if (lines_) {
        if (next_ >= lines_->size())
            return std::nullopt;
        return (*lines_)[next_++];
    }
    if (!opened_) {
        opened_ = true;
        file_ = std::fopen(path_.c_str(), "rb");
        failed_ = file_ == nullptr;
        buffer_.resize(kBuffer);
    }
    // Testing for the end before starting a line keeps a file that ends in a separator from giving
    // an extra empty line.
    if (!file_ || (position_ >= filled_ && !fill()))
        return std::nullopt;

    std::string line;
    for (;;) {
        if (position_ >= filled_ && !fill())
            return line;  // the last line, without an end
        const char c = buffer_[position_++];
        if (separator_ == 0 && c == '\r') {
            // The first line end decides: CR LF is a line feed file whose lines keep their CR.
            if (position_ >= filled_ && !fill()) {
                separator_ = '\r';
                return line;
            }
            // The next byte is only peeked at: for "A\r\nB" the CR joins the line, and the LF ends
            // it on the next pass.
            separator_ = buffer_[position_] == '\n' ? '\n' : '\r';
        } else if (separator_ == 0 && c == '\n') {
            separator_ = '\n';
        }
        if (c == separator_)
            return line;
        // Excess bytes are still consumed, so the next call starts at a true line start.
        if (line.size() < kMaxLine)
            line.push_back(c);
    }
}

} // namespace marlix
