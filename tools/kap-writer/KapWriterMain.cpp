// kap-writer OUT.KAP [--size W H] [--depth D] [--ref X,Y,LAT,LON]... [--ply LAT,LON]...
//            [--line "RECORD/..."]... [--name TEXT] [--number TEXT]
// Writes a synthetic BSB/KAP chart with a four-colour palette, the given reference points and
// outline and no georeferencing polynomials (the reader then fits them), its pixels a fixed
// pattern. Extra header lines (--line) go before the palettes. Exit 0 written, 2 usage or I/O.

#include "tools/kap-writer/KapWriter.h"
#include "tools/ToolHelp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace marlix::kapwriter;

int main(int argc, char** argv)
{
    static const char usage[] = "usage: kap-writer OUT.KAP [--size W H] [--depth D] [--ref X,Y,LAT,LON]... "
                                "[--ply LAT,LON]... [--line TEXT]... [--name TEXT] [--number TEXT]";
    if (marlix::tools::helpAsked(argc, argv, usage))
        return 0;
    if (argc < 2) {
        std::fprintf(stderr, "%s\n", usage);
        return 2;
    }
    Chart c;
    for (int i = 2; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (std::strcmp(argv[i], "--size") == 0 && i + 2 < argc) {
            c.width = std::uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
            c.height = std::uint32_t(std::strtoul(argv[i + 2], nullptr, 10));
            i += 2;
        } else if (std::strcmp(argv[i], "--depth") == 0 && more) {
            c.depth = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--ref") == 0 && more) {
            Reference r;
            if (std::sscanf(argv[++i], "%lf,%lf,%lf,%lf", &r.x, &r.y, &r.latitude, &r.longitude) != 4)
                return 2;
            c.references.push_back(r);
        } else if (std::strcmp(argv[i], "--ply") == 0 && more) {
            std::array<double, 2> v{};
            if (std::sscanf(argv[++i], "%lf,%lf", &v[0], &v[1]) != 2)
                return 2;
            c.outline.push_back(v);
        } else if (std::strcmp(argv[i], "--line") == 0 && more) {
            c.extraLines.push_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--name") == 0 && more) {
            c.name = argv[++i];
        } else if (std::strcmp(argv[i], "--number") == 0 && more) {
            c.number = argv[++i];
        } else {
            std::fprintf(stderr, "kap-writer: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (c.width == 0 || c.height == 0 || c.depth < 1 || c.depth > 7) {
        std::fprintf(stderr, "kap-writer: bad size or depth\n");
        return 2;
    }
    if (!writeFile(argv[1], fileBytes(c))) {
        std::fprintf(stderr, "kap-writer: cannot write %s\n", argv[1]);
        return 2;
    }
    return 0;
}
