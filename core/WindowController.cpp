#include "core/WindowController.h"

namespace marlix {

WindowController::~WindowController() = default;

} // namespace marlix
