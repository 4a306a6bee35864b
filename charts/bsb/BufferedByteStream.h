#pragma once
// A read-only byte stream over a stdio file with its own 64 KiB buffer, for decoders that take
// one byte at a time: next() is an inline load from the buffer, refilled with one fread per
// 64 KiB. No allocation after construction. Standard library only.
//
// Reading past the end answers -1 and sets atEnd(); every later read answers -1 too.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace marlix {

class BufferedByteStream {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    // Takes ownership of `file` (closed by the destructor); null gives a stream at its end.
    explicit BufferedByteStream(std::FILE* file);
    ~BufferedByteStream();
    BufferedByteStream(const BufferedByteStream&) = delete;
    BufferedByteStream& operator=(const BufferedByteStream&) = delete;

    bool isOpen() const { return file_ != nullptr; }

    // The next byte (0 .. 255), or -1 at the end of the file or on a read error.
    int next()
    {
        if (pos_ < end_) [[likely]]
            return buffer_[pos_++];
        return refillAndNext();
    }

    // Reads up to `count` bytes into `out`; answers how many were read.
    std::size_t read(std::uint8_t* out, std::size_t count);

    // Back to the first byte of the file; false when the file cannot seek.
    bool rewind();

    // Bytes from the next byte to the end of the file; -1 when the file cannot tell (a pipe).
    long long remaining();

    // True once a read found the end of the file (or a read error).
    bool atEnd() const { return atEnd_; }

private:
    int refillAndNext();

    std::FILE* file_ = nullptr;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
};

} // namespace marlix
