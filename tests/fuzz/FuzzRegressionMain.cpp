// A fuzz target as a plain program: runs the target once over every file named on the command
// line (folders are walked), so the seed corpus and every input that once crashed it run under
// the sanitizer tree's checks on each build, without libFuzzer. A broken promise or a sanitizer
// report aborts, and the file it ran last is named on standard error. Running no input at all
// fails: a target whose corpus went missing would otherwise pass without testing anything.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::filesystem::path> inputs(const std::filesystem::path& place, std::error_code& error)
{
    std::vector<std::filesystem::path> found;
    if (std::filesystem::is_directory(place, error)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(place, error)) {
            if (entry.is_regular_file())
                found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
    } else if (std::filesystem::is_regular_file(place, error)) {
        found.push_back(place);
    } else if (!error) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    std::size_t ran = 0;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        const auto files = inputs(argv[i], error);
        if (error) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.message().c_str());
            return 2;
        }
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (!in.eof() && in.fail()) {
                std::fprintf(stderr, "%s: cannot read\n", file.c_str());
                return 2;
            }
            std::fprintf(stderr, "running %s (%zu bytes)\n", file.c_str(), bytes.size());
            // A copy of exactly the file's size, as libFuzzer gives it: a read past the end is a
            // heap overflow the address sanitizer sees.
            std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
            static std::uint8_t none = 0;
            LLVMFuzzerTestOneInput(data.empty() ? &none : data.data(), data.size());
            ++ran;
        }
    }
    if (ran == 0) {
        std::fprintf(stderr, "no input ran: name the seed corpus and the kept crash cases\n");
        return 2;
    }
    std::fprintf(stderr, "%zu inputs ran\n", ran);
    return 0;
}
