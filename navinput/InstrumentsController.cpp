#include "navinput/InstrumentsController.h"

namespace marlix {

InstrumentsController::InstrumentsController(QObject* parent) : WindowController(parent) {}

InstrumentsController::~InstrumentsController() = default;

} // namespace marlix
