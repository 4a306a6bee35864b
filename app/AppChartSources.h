#pragma once
// The chart source panel reached from the File menu ("Add Chart Source…"): the user adds one of
// the predefined sources, or one of their own, to their chart sources.
// stand-in: filled by the download manager window, whose add and edit buttons run the same panel;
// until then the File menu is where a user finds it.

#include <memory>

class QString;
class QWidget;

namespace marlix {

class DownloadManagerCatalog;
class DownloadManagerModel;

// Runs the panel for adding over `parent` with the user's default charts folder and appends its
// result to `sources` (which saves it). Answers the source added, or null when the user added
// none. A source that could not be saved stays listed, and the user is told.
std::shared_ptr<DownloadManagerCatalog> addChartSourceFromPanel(QWidget* parent, const QString& baseChartsPath,
                                                                DownloadManagerModel& sources);

} // namespace marlix
