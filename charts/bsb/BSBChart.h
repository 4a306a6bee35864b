#pragma once
// One BSB/KAP (or NOS) raster chart file: header values for lists and titles, the coverage
// outline as positions and as a path on the chart view, the decoded image at full size and at
// 1/16, its DAY/DSK/NGT palettes, a TIFF export, and the georeferencing transforms through
// which an attached chart projection (S57Controller::setBSBChart) converts.
//
// Coordinates: chart points of the image are x = pixel column, y = pixel row counted from the
// BOTTOM row 0; positions are x = longitude, y = latitude (degrees); (-10000, -10000) means
// none. See RasterTransform.h for the transforms and RasterChartInfo.h for the file limits.
//
// Life: the folder scan creates a chart, reads its header (loadHeader) and closes it again
// (closeChart); header values and outline stay. BSBChartsModel::loadChart reopens it and decodes
// both images (loadChart), the reader then stays open until closeChart. Only an open chart
// converts: closed, both transforms answer (-10000, -10000) and phaseShift() 0.
//
// Images: Format_Indexed8 images over the decoded index buffer (no copy). The colour table is
// the palette `colorTable` selects, padded with black up to every index the file's colour depth
// can hold, so a damaged file's out-of-palette index draws black. Switching palettes only
// swaps the colour table. An image keeps its buffer alive, so a copy held by a view stays
// valid after closeChart. Draw the full image with smooth scaling, the small one without.
//
// Threads: the conversions, size(), angle() and the origin/extent positions may be called from
// any thread (they read one published snapshot). The other members lock the chart for short
// moments; loadChart decodes without holding the lock. The rotation members belong to the main
// thread, as RasterGeoreference says.

#include "core/ChartProjection.h"
#include "core/NoPosition.h"
#include "core/RasterGeoreference.h"
#include "charts/bsb/RasterTransform.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace marlix {

class S57Controller;
struct RasterChartInfo;

class BSBChart : public RasterGeoreference {
public:
    static constexpr unsigned kDay = 1;
    static constexpr unsigned kDusk = 2;
    static constexpr unsigned kNight = 3;
    // Largest exported TIFF side (pixels); larger charts are sampled every s-th pixel.
    static constexpr std::uint32_t kMaxTiffSide = 10000;

    static std::shared_ptr<BSBChart> bsbChart();
    // A number that moves on after any chart's outline on the chart view, title or loaded flag
    // changed, and after a folder's charts or the shared model's folders changed: whoever keeps
    // what it drew from them asks again once it differs. Any thread.
    static std::uint64_t outlinesGeneration();
    static void outlinesChanged();
    BSBChart();
    ~BSBChart() override;
    BSBChart(const BSBChart&) = delete;
    BSBChart& operator=(const BSBChart&) = delete;

    // Stores the path and reads the header; true when the file opened (the reader stays open).
    // `why`, when given, gets the reason a file was refused.
    bool loadHeader(const QString& path, QString* why = nullptr);
    // Opens the reader on path() and takes the header values and outline; false (nothing
    // changed) when the file cannot be used.
    bool readHeader(QString* why = nullptr);
    // Reads the header again and decodes the full image and the 1/16 image in one pass;
    // true when every row was read. Fails without changing the images for a file that cannot
    // be opened, is cut short, or whose image buffer cannot be allocated.
    bool loadChart();
    // Releases images and buffers and closes the reader; loaded() is not touched.
    void closeChart();
    // Rebuilds both images through the selected palette; true when both exist.
    bool buildImageRefs();

    unsigned colorTable() const;
    void setColorTable(unsigned table);  // kDay, kDusk or kNight; others build no image

    QImage fullImageRef() const;
    QImage smallImageRef() const;
    std::optional<QPainterPath> extentOnChart() const;
    std::optional<QPainterPath> scaledExtentOnChart() const;
    std::vector<NavPoint> extents() const;
    NavPoint originOnGPSPosition() const override;
    NavPoint extentOnGPSPosition() const override;
    QString path() const;
    QString number() const;
    RasterSize size() const override;
    unsigned version() const;
    QString edition() const;
    QString revision() const;
    unsigned scaled() const;
    float angle() const override;
    bool loaded() const;
    void setLoaded(bool loaded);
    QRectF hitRect() const;
    void setHitRect(const QRectF& rect);

    // First letter of each word (words end at white space) upper case, the rest lower case, as
    // the headers' texts are shown.
    static QString capitalized(const QString& text);

    // Header texts with each word capitalized.
    QString description() const;
    QString projection() const;
    // Null without an open reader.
    QString depthUnits() const;
    // "Harbour Entrance Mercator 12345 1:20,000" (grouping mark of the user's locale).
    QString title() const;

    // An open reader with more than one reference point.
    bool hasCalibration() const;
    float phaseShift() const;
    static double polynomial(const double* coefficients, unsigned order, const NavPoint& point);
    NavPoint pointToPosition(const NavPoint& point) const override;
    NavPoint positionToPoint(const NavPoint& position) const override;
    NavPoint rotatedPoint(const NavPoint& point) override;
    void setRotate(float degrees) override;
    void resetAngleTransform() override;
    float rotate() const { return rotate_; }

    // Outline vertex or image corner `index` as a position, none past the end or without an
    // open reader.
    std::optional<NavPoint> extent(int index) const;
    // Replaces extents() by extent(0), extent(1), ... while they exist.
    void copyExtents();
    void buildExtentOnChartPath(const S57Controller& projection);
    void buildScaledExtentOnChart();
    bool hasPositionOnChart(const NavPoint& chartPoint) const;

    // Writes the DAY-palette picture as an uncompressed RGB TIFF, every s-th pixel of every
    // s-th row with s the smallest step keeping both sides at most 10,000; whole or nothing.
    bool writeTiffImage(const QString& path) const;
    // That step for an image of width x height pixels.
    static std::uint32_t tiffStep(std::uint32_t width, std::uint32_t height);

private:
    struct Header;
    struct Published {
        std::shared_ptr<const RasterTransform> transform;  // null while closed
        NavPoint origin{kNoPosition, kNoPosition};
        NavPoint extent{kNoPosition, kNoPosition};
        RasterSize size;
        float angle = 0.0f;
    };

    std::unique_ptr<Header> openHeader(const QString& path, QString* why = nullptr) const;
    void install(std::unique_ptr<Header> header);
    template <typename Change>
    void publish(Change&& change);
    std::optional<NavPoint> extentOf(const RasterChartInfo& info, const RasterTransform& transform, int index) const;
    void buildImagesLocked();
    std::optional<QPainterPath> scaledPathLocked() const;

    mutable std::mutex mutex_;
    std::atomic<std::shared_ptr<const Published>> published_;

    QString pathString_;
    std::unique_ptr<RasterChartInfo> psInfo_;
    QString descriptionString_, editionString_, revisionString_, projectionString_, numberString_;
    unsigned version_ = 0;
    unsigned scaled_ = 0;
    std::size_t referencePointCount_ = 0;
    unsigned colorTable_ = kDay;
    bool loaded_ = false;
    QRectF hitRect_;
    std::vector<NavPoint> extentsArray_;
    std::optional<QPainterPath> extentOnChartPath_;
    std::optional<QPainterPath> scaledExtentOnChartPath_;
    std::shared_ptr<std::uint8_t[]> fullImageData_;
    std::shared_ptr<std::uint8_t[]> smallImageData_;
    QImage fullImageRef_;
    QImage smallImageRef_;

    // Main thread only.
    float rotate_ = 0.0f;
    std::optional<PlaneRotation> angleTransform_;
};

} // namespace marlix
