// ais-decode LOG: reads an NMEA log (or standard input for "-"), assembles its "VDM" and "VDO"
// sentences and prints every complete AIS message as one line of JSON (AISMessage::canonical),
// in the order the messages complete. Lines with a bad or missing checksum are skipped, as the
// AIS input skips them, and so are comment lines (first character "#") of recorded logs. tools/ais-vs-gpsdecode compares this output with gpsdecode.
//
// Exit status: 0 on success, 2 when the log cannot be read.

#include "navinput/ais/AISAssembler.h"
#include "navinput/ais/AISMessage.h"
#include "navinput/nmea/NMEA.h"
#include "tools/ToolHelp.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

namespace {
const char kUsage[] = "usage: ais-decode LOG (\"-\" for standard input)";
}

int main(int argc, char** argv)
{
    if (marlix::tools::helpAsked(argc, argv, kUsage))
        return 0;
    if (argc != 2) {
        std::fprintf(stderr, "%s\n", kUsage);
        return 2;
    }
    std::ifstream file;
    std::istream* in = &std::cin;
    if (std::strcmp(argv[1], "-") != 0) {
        file.open(argv[1], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "ais-decode: cannot read %s\n", argv[1]);
            return 2;
        }
        in = &file;
    }

    marlix::AISAssembler assembler;
    std::string line;
    while (std::getline(*in, line)) {
        if (!line.empty() && line[0] == '#')
            continue;
        std::string sentence(marlix::NMEA::start(line));
        sentence.push_back('\0');
        if (!marlix::NMEA::checkSumValid(sentence, false))
            continue;
        const auto payload = assembler.processSentence(sentence);
        if (!payload)
            continue;
        if (const auto message = marlix::AISMessage::decode(*payload))
            std::printf("%s\n", message->canonical().c_str());
    }
    if (in->bad()) {
        std::fprintf(stderr, "ais-decode: read error on %s\n", argv[1]);
        return 2;
    }
    return 0;
}
