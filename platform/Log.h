#pragma once
// Qt logging categories, one per subsystem, named "marlix.<subsystem>" so a user can switch
// them with QT_LOGGING_RULES (e.g. "marlix.navinput.debug=true"). Info and above are on by
// default; debug lines only when switched on.

#include <QLoggingCategory>

namespace marlix {

Q_DECLARE_LOGGING_CATEGORY(lcPlatform)     // marlix.platform
Q_DECLARE_LOGGING_CATEGORY(lcApp)          // marlix.app
Q_DECLARE_LOGGING_CATEGORY(lcCharts)       // marlix.charts
Q_DECLARE_LOGGING_CATEGORY(lcChartWindow)  // marlix.chartwindow
Q_DECLARE_LOGGING_CATEGORY(lcNavInput)     // marlix.navinput
Q_DECLARE_LOGGING_CATEGORY(lcNavData)      // marlix.navdata
Q_DECLARE_LOGGING_CATEGORY(lcLibrary)      // marlix.library
Q_DECLARE_LOGGING_CATEGORY(lcStore)        // marlix.store
Q_DECLARE_LOGGING_CATEGORY(lcEngine)       // marlix.engine
Q_DECLARE_LOGGING_CATEGORY(lcAccount)      // marlix.account

} // namespace marlix
