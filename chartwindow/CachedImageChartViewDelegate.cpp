#include "chartwindow/CachedImageChartViewDelegate.h"

namespace marlix {

CachedImageChartViewDelegate::CachedImageChartViewDelegate() = default;

CachedImageChartViewDelegate::~CachedImageChartViewDelegate() = default;

} // namespace marlix
