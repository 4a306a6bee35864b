#include "navdata/RouteController.h"

namespace marlix {

RouteController::RouteController(QObject* parent) : WindowController(parent) {}

RouteController::~RouteController() = default;

} // namespace marlix
