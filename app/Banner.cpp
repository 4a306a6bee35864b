/*
 * Builds one fixed line and flushes it at once, so a buffered pipe shows it too.
 */
#include "app/Banner.h"

namespace marlix {

std::string Banner::text()
{
    return "=== [ Marlix ] " + std::string(76, '=');
}

void Banner::write(std::FILE* out)
{
    const std::string line = text() + "\n";
    std::fputs(line.c_str(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

} // namespace marlix
