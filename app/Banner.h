#pragma once
// The line the program writes to standard output when it starts.

#include <cstdio>
#include <string>

namespace marlix {

class Banner {
public:
    // "=== [ Marlix ] " followed by 76 "=".
    static std::string text();
    // Writes the banner and a line feed, then one more line feed, so an empty line follows.
    static void write(std::FILE* out);
};

} // namespace marlix
