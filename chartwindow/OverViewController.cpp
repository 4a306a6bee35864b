#include "chartwindow/OverViewController.h"

namespace marlix {

OverViewController::OverViewController(QObject* parent) : WindowController(parent) {}

OverViewController::~OverViewController() = default;

} // namespace marlix
