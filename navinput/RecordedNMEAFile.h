#pragma once
// A recorded NMEA file, played a line at a time by the GPS reader: the file is opened and read
// on the thread that asks for its lines (the reader's), through a fixed buffer, so a log of any
// size plays at constant memory and the main thread never waits for the disk.
//
// Lines end at a line feed; a file whose first line end is a lone carriage return (old Mac
// logs) has its lines end at carriage returns. A line keeps a CR before its LF (the player
// drops it). A line longer than kMaxLine bytes keeps its first kMaxLine bytes: no sentence is
// that long, so the cut line fails its checksum downstream and is dropped there.
//
// Standard library only. One thread reads a file at a time.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace marlix {

class RecordedNMEAFile {
public:
    static constexpr std::size_t kMaxLine = 4096;
    static constexpr std::size_t kBuffer = 64 * 1024;

    // The file at `path`, opened at the first line asked for.
    explicit RecordedNMEAFile(std::string path);
    // Lines already in memory (tools and tests), played as they are.
    explicit RecordedNMEAFile(std::vector<std::string> lines);
    ~RecordedNMEAFile();
    RecordedNMEAFile(const RecordedNMEAFile&) = delete;
    RecordedNMEAFile& operator=(const RecordedNMEAFile&) = delete;

    // The next line without its line end; none at the end of the file, and for a file that
    // cannot be opened or read (then `failed` is true).
    std::optional<std::string> nextLine();
    bool failed() const { return failed_; }

private:
    bool fill();

    std::string path_;
    std::FILE* file_ = nullptr;
    bool opened_ = false;
    bool failed_ = false;
    bool atEnd_ = false;
    char separator_ = 0;  // '\n' or '\r' once the first line end is seen
    std::vector<char> buffer_;
    std::size_t position_ = 0;
    std::size_t filled_ = 0;
    std::optional<std::vector<std::string>> lines_;
    std::size_t next_ = 0;
};

} // namespace marlix
