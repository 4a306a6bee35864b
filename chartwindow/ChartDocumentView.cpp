/*
 * Holds the view interface's one out-of-line member, its virtual destructor.
 */
#include "chartwindow/ChartDocumentView.h"

namespace marlix {

ChartDocumentView::~ChartDocumentView() = default;

} // namespace marlix
