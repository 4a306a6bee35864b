#include "chartwindow/AnnotateController.h"

namespace marlix {

AnnotateController::AnnotateController(QObject* parent) : WindowController(parent) {}

AnnotateController::~AnnotateController() = default;

} // namespace marlix
