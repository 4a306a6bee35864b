#pragma once
// Reads KML and KMZ files.

#include <QString>

namespace marlix {

class KMLImport {
public:
    // True for a path whose extension is "KML" or "KMZ" in any case.
    static bool isKML(const QString& path);
};

} // namespace marlix
