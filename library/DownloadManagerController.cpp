#include "library/DownloadManagerController.h"

namespace marlix {

DownloadManagerController::DownloadManagerController(QObject* parent) : WindowController(parent) {}

DownloadManagerController::~DownloadManagerController() = default;

} // namespace marlix
