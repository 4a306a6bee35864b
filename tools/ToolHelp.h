#pragma once
// Every tool answers "--help" (or "-h") with its usage on standard output and exit status 0,
// before any argument is taken as a file or folder: a tool that writes into the folder it is
// given once made a folder named "--help" and filled it.

#include <cstdio>
#include <cstring>

namespace marlix::tools {

// True, with `usage` (one or more lines, without the last line feed) printed, when any argument
// asks for help.
inline bool helpAsked(int argc, char** argv, const char* usage)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf("%s\n", usage);
            return true;
        }
    }
    return false;
}

} // namespace marlix::tools
