#pragma once
// Reads GPX 1.1 files.

#include <QString>

namespace marlix {

class GPXImport {
public:
    // True when the beginning of the file (its first 128 bytes, up to a zero byte) holds
    // "<gpx"; false when it cannot be read.
    static bool isGPX(const QString& path);
};

} // namespace marlix
