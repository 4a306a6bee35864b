#include "engine/render/Chart.h"

#include "engine/render/FeatureClasses.h"
#include "engine/render/Map.h"

namespace marlix {

Chart::Chart(std::string key, std::uint64_t scale, std::vector<std::shared_ptr<Feature>> features,
             std::vector<std::shared_ptr<const Geoshape>> geoshapes)
    : key_(std::move(key)), scale_(scale), features_(std::move(features)), geoshapes_(std::move(geoshapes))
{
    std::vector<GeoRect> extents;
    extents.reserve(geoshapes_.size());
    for (const auto& geoshape : geoshapes_)
        extents.push_back(geoshape->extent());
    extent_ = GeoRect::unionRect(extents);

    coveragePath_.setFillRule(Qt::WindingFill);
    for (const auto& feature : features_) {
        const auto* coverage = dynamic_cast<const CoverageFeature*>(feature.get());
        if (!coverage || coverage->negative)
            continue;
        QPainterPath figure;
        for (const Feature::Geopath& geopath : coverage->geopaths()) {
            figure.moveTo(geopath.latlons.front()->point());
            for (std::size_t i = 1; i < geopath.latlons.size(); ++i)
                figure.lineTo(geopath.latlons[i]->point());
            figure.closeSubpath();
        }
        coveragePath_.addPath(figure);
    }
}

std::vector<std::shared_ptr<Feature>> Chart::features(unsigned scale, const GeoRect& rect,
                                                      const std::optional<GeoRect>& reach) const
{
    std::vector<std::shared_ptr<Feature>> result;
    for (const auto& feature : features_) {
        if (!feature->intersects(rect)) {
            const std::optional<GeoRect> extent = reach ? feature->positionedExtent() : std::nullopt;
            if (!extent || !reach->intersects(*extent))
                continue;
        }
        const std::optional<std::int64_t> maximum = feature->maxScale();
        if (maximum && (*maximum < 0 || *maximum < static_cast<std::int64_t>(scale)))
            continue;
        result.push_back(feature);
    }
    return result;
}

std::vector<std::shared_ptr<Feature>> Chart::features(const Map& map, const QPointF& point) const
{
    std::vector<std::shared_ptr<Feature>> result;
    for (const auto& feature : features_) {
        if (feature->isHitTestable() && feature->contains(map, point))
            result.push_back(feature);
    }
    return result;
}

SafeArray<std::shared_ptr<const ISOFile>>& ISOFiles::files()
{
    static auto* const list = new SafeArray<std::shared_ptr<const ISOFile>>();
    return *list;
}

void ISOFiles::addWithFile(std::shared_ptr<const ISOFile> file)
{
    files().append(std::move(file));
}

} // namespace marlix
