#include "platform/Log.h"

namespace marlix {

Q_LOGGING_CATEGORY(lcPlatform, "marlix.platform")
Q_LOGGING_CATEGORY(lcApp, "marlix.app")
Q_LOGGING_CATEGORY(lcCharts, "marlix.charts")
Q_LOGGING_CATEGORY(lcChartWindow, "marlix.chartwindow")
Q_LOGGING_CATEGORY(lcNavInput, "marlix.navinput")
Q_LOGGING_CATEGORY(lcNavData, "marlix.navdata")
Q_LOGGING_CATEGORY(lcLibrary, "marlix.library")
Q_LOGGING_CATEGORY(lcStore, "marlix.store")
Q_LOGGING_CATEGORY(lcEngine, "marlix.engine")
Q_LOGGING_CATEGORY(lcAccount, "marlix.account")

} // namespace marlix
