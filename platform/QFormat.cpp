/*
 * Runs the arguments through vformat, then decodes its result as UTF-8 into a QString.
 */
#include "platform/QFormat.h"

#include "platform/Format.h"

namespace marlix {

QString qformat(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const std::string out = vformat(fmt, args);
    va_end(args);
    return QString::fromStdString(out);
}

} // namespace marlix
