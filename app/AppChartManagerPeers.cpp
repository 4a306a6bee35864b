/*
 * Passes the chart-account request on to the application controller, or drops it once that
 * controller is gone.
 */
#include "app/AppChartManagerPeers.h"

#include "app/AppController.h"

namespace marlix {

AppChartManagerPeers::AppChartManagerPeers(AppController* app) : app_(app) {}

AppChartManagerPeers::~AppChartManagerPeers() = default;

void AppChartManagerPeers::onKelvaraChartAccount()
{
    if (app_)
        app_->onFileKelvaraAccount();
}

} // namespace marlix
