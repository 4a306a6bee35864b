#include "navinput/AISSettingsController.h"

namespace marlix {

AISSettingsController::AISSettingsController(QObject* parent) : WindowController(parent) {}

AISSettingsController::~AISSettingsController() = default;

} // namespace marlix
