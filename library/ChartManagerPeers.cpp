/*
 * Answers as though no account exists: an empty list and no window.
 */
#include "library/ChartManagerPeers.h"

namespace marlix {

ChartManagerPeers::~ChartManagerPeers() = default;

QStringList ChartManagerPeers::subscriptionDisplayNames() const
{
    return {};
}

void ChartManagerPeers::onKelvaraChartAccount() {}

} // namespace marlix
