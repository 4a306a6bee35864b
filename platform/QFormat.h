#pragma once
// format() for Qt strings: printf in the C locale whatever the process locale is.

#include <QString>

namespace marlix {

QString qformat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace marlix
