#include "chartwindow/AnnotateController.h"

namespace marlix {

AnnotateController::AnnotateController(QObject* parent) : QObject(parent) {}

AnnotateController::~AnnotateController() = default;

void AnnotateController::awakeFromNib()
{
    loadSettings();
}

void AnnotateController::loadSettings() {}

void AnnotateController::saveSettings() {}

} // namespace marlix
