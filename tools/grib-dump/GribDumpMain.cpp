// grib-dump FILE...: prints every message of GRIB edition 1 files in the canonical form of
// Grib1Dump.h (header keys, then one line per point). A bzip2-compressed file (".bz2", or
// bytes starting "BZh") is refused with status 2: unpack it first (bunzip2 -k). Reading it as
// it stands would print "0 messages" and pass for an empty file.
//
// Exit status: 0 when every message found decoded with values, 1 when a message was refused
// or a file ended inside a message, 2 when a file could not be read or the usage was wrong.

#include "weather/Grib1Decoder.h"
#include "weather/Grib1Dump.h"
#include "tools/ToolHelp.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    static const char usage[] = "usage: grib-dump [--headers] FILE...";
    if (marlix::tools::helpAsked(argc, argv, usage))
        return 0;
    bool withPoints = true;
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--headers") == 0) {
        withPoints = false;
        first = 2;
    }
    if (first >= argc) {
        std::fprintf(stderr, "%s\n", usage);
        return 2;
    }
    int status = 0;
    for (int f = first; f < argc; ++f) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!marlix::grib1LoadFile(argv[f], bytes, &error)) {
            std::fprintf(stderr, "grib-dump: %s\n", error.c_str());
            status = 2;
            continue;
        }
        const std::string name = argv[f];
        const bool bz2Name = name.size() >= 4 && (name.compare(name.size() - 4, 4, ".bz2") == 0
                                                  || name.compare(name.size() - 4, 4, ".BZ2") == 0
                                                  || name.compare(name.size() - 4, 4, ".Bz2") == 0
                                                  || name.compare(name.size() - 4, 4, ".bZ2") == 0);
        if (bz2Name || (bytes.size() >= 3 && bytes[0] == 'B' && bytes[1] == 'Z' && bytes[2] == 'h')) {
            std::fprintf(stderr, "grib-dump: %s is compressed with bzip2; unpack it first (bunzip2 -k)\n", argv[f]);
            status = 2;
            continue;
        }
        std::printf("file %s\n", argv[f]);
        marlix::Grib1Input input(bytes);
        marlix::Grib1Message message;
        unsigned index = 0;
        int read = 0;
        while ((read = marlix::grib1ReadMessage(input, message)) == marlix::grib1MessageRead) {
            std::string out;
            marlix::grib1DumpMessage(out, message, ++index, withPoints);
            std::fwrite(out.data(), 1, out.size(), stdout);
            if (!message.error.empty()) {
                std::fprintf(stderr, "grib-dump: %s: message %u at offset %zu refused: %s\n", argv[f],
                             index, message.offset, message.error.c_str());
                if (status == 0)
                    status = 1;
            }
        }
        if (read == marlix::grib1Truncated) {
            std::printf("truncated at offset %zu\n", message.offset);
            std::fprintf(stderr, "grib-dump: %s: the file ends inside a message at offset %zu\n", argv[f],
                         message.offset);
            if (status == 0)
                status = 1;
        }
        std::printf("end %u messages\n", index);
    }
    return status;
}
