/*
 * Serves bytes from a block buffer that is refilled from the file when pos_ reaches end_. The end
 * is remembered in atEnd_, which stops further reads until rewind clears it.
 */
#include "charts/bsb/BufferedByteStream.h"

#include <algorithm>
#include <cstring>
#include <sys/types.h>

namespace marlix {

BufferedByteStream::BufferedByteStream(std::FILE* file)
    : file_(file)
    , buffer_(new std::uint8_t[kBufferSize])
{
    if (!file_)
        atEnd_ = true;
}

BufferedByteStream::~BufferedByteStream()
{
    if (file_)
        std::fclose(file_);
}

int BufferedByteStream::refillAndNext()
{
    if (atEnd_)
        return -1;
    end_ = std::fread(buffer_.get(), 1, kBufferSize, file_);
    pos_ = 0;
    if (end_ == 0) {
        atEnd_ = true;
        return -1;
    }
    return buffer_[pos_++];
}

std::size_t BufferedByteStream::read(std::uint8_t* out, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        if (pos_ == end_) {
            if (atEnd_)
                break;
            end_ = std::fread(buffer_.get(), 1, kBufferSize, file_);
            pos_ = 0;
            if (end_ == 0) {
                atEnd_ = true;
                break;
            }
        }
        const std::size_t n = std::min(count - done, end_ - pos_);
        std::memcpy(out + done, buffer_.get() + pos_, n);
        pos_ += n;
        done += n;
    }
    return done;
}

bool BufferedByteStream::rewind()
{
    if (!file_ || std::fseek(file_, 0, SEEK_SET) != 0)
        return false;
    // Clears the stdio end and error marks; emptying the buffer as well makes the next read fetch
    // from the start of the file.
    std::clearerr(file_);
    pos_ = end_ = 0;
    atEnd_ = false;
    return true;
}

long long BufferedByteStream::remaining()
{
    if (!file_)
        return 0;
    // The stdio position is past the bytes buffered and not read yet.
    const off_t here = ftello(file_);
    if (here < 0 || fseeko(file_, 0, SEEK_END) != 0)
        return -1;
    const off_t end = ftello(file_);
    if (fseeko(file_, here, SEEK_SET) != 0 || end < here)
        return -1;
    // With a 100,000 byte file, 65,536 bytes buffered and 2,000 of them consumed, this is 34,464 +
    // 63,536 = 98,000. The file position was restored above, so the buffer and later refills still
    // fit together.
    return static_cast<long long>(end - here) + static_cast<long long>(end_ - pos_);
}

} // namespace marlix
