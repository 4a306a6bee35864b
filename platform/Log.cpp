#include "platform/Log.h"

namespace marlix {

// Debug lines are off unless asked for (QT_LOGGING_RULES="marlix.*.debug=true"): Qt enables
// every level by default, so a debug line would reach standard error in every build.

Q_LOGGING_CATEGORY(lcPlatform, "marlix.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "marlix.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCharts, "marlix.charts", QtInfoMsg)
Q_LOGGING_CATEGORY(lcChartWindow, "marlix.chartwindow", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNavInput, "marlix.navinput", QtInfoMsg)
Q_LOGGING_CATEGORY(lcNavData, "marlix.navdata", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLibrary, "marlix.library", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, "marlix.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcEngine, "marlix.engine", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAccount, "marlix.account", QtInfoMsg)

} // namespace marlix
