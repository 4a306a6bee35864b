#include "library/DownloadManagerController.h"

namespace marlix {

DownloadManagerController::DownloadManagerController(QObject* parent) : QObject(parent) {}

DownloadManagerController::~DownloadManagerController() = default;

void DownloadManagerController::awakeFromNib()
{
    loadSettings();
}

void DownloadManagerController::loadSettings() {}

void DownloadManagerController::saveSettings() {}

} // namespace marlix
