#include "navinput/AISController.h"

namespace marlix {

AISController::AISController(QObject* parent) : WindowController(parent) {}

AISController::~AISController() = default;

} // namespace marlix
