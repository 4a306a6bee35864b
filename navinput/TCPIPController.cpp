#include "navinput/TCPIPController.h"

namespace marlix {

TCPIPController::TCPIPController(QObject* parent) : WindowController(parent) {}

TCPIPController::~TCPIPController() = default;

} // namespace marlix
