/*
 * Toggles an instrument between two channels; the first call sends "B", because the start value is
 * "A".
 */
#include "navinput/devices/NASA.h"

#include <string>

namespace marlix {

bool NASA::switchChannel()
{
    channel_ = channel_ == 'A' ? 'B' : 'A';
    return sendNMEACommand(std::string("$PNMLC,") + channel_);
}

} // namespace marlix
