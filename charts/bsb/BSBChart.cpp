/*
 * Holds one raster chart: its header texts, its outline, two indexed images and the conversion
 * between picture points and positions. File reading and decoding fill a private Header without
 * the lock, and install then takes it over under mutex_. The transform, size, angle and corner
 * positions sit in a Published snapshot that is replaced whole and read without the lock; texts,
 * paths and images are read under mutex_. loadHeader sets the path, loadChart then decodes the
 * pixels, and buildImageRefs colours them with the table chosen by setColorTable.
 * buildExtentOnChartPath comes before buildScaledExtentOnChart, which shrinks its result.
 */
#include "charts/bsb/BSBChart.h"

#include "core/NavMath.h"
#include "core/NoPosition.h"
#include "core/S57Controller.h"
#include "charts/bsb/RasterChartInfo.h"
#include "charts/bsb/TiffRgbFile.h"
#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTransform>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <new>

namespace marlix {

namespace {

// Each byte becomes the character with the same code, so no byte sequence can fail to convert, as
// it could with UTF-8.
QString latin1(const std::string& s)
{
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

unsigned toUnsigned(double v)
{
    // Written as a negated test so that NaN, which compares false with everything, also gives 0.
    if (!(v > 0.0))
        return 0;
    // Converting a double outside the range of unsigned is undefined, so large values stop at
    // UINT_MAX. Below that the fraction is cut: 49999.9 gives 49999.
    if (v >= double(UINT_MAX))
        return UINT_MAX;
    return unsigned(v);
}

// The image keeps its index buffer alive: each image holds one reference, freed by Qt.
void releaseBuffer(void* info)
{
    // Deletes one image's holder; the pixels go when the last shared_ptr to them goes, be it the
    // chart's or another image's.
    delete static_cast<std::shared_ptr<std::uint8_t[]>*>(info);
}

// Wraps the pixels without copying them. Missing data or a zero side gives a null image.
QImage indexedImage(const std::shared_ptr<std::uint8_t[]>& data, std::uint32_t width, std::uint32_t height,
                    const QList<QRgb>& colours)
{
    if (!data || width == 0 || height == 0)
        return {};
    // A holder on the heap, because Qt's cleanup hook takes a plain pointer. It keeps the pixels
    // alive after the chart has dropped its own reference.
    auto* keep = new std::shared_ptr<std::uint8_t[]>(data);
    // The stride is passed because the rows are packed: a picture 1001 wide has rows of 1001
    // bytes, where Qt would otherwise expect 1004. The const pointer makes Qt treat the pixels as
    // read-only.
    QImage image(static_cast<const uchar*>(data.get()), int(width), int(height), qsizetype(width),
                 QImage::Format_Indexed8, releaseBuffer, keep);
    // A null image has not taken the holder over, so it is freed here.
    if (image.isNull()) {
        delete keep;
        return {};
    }
    image.setColorTable(colours);
    return image;
}

// Returns null instead of throwing, for a size of zero as well as for lack of memory. The bytes
// are not cleared, so a buffer must be filled before it is shown.
std::shared_ptr<std::uint8_t[]> allocate(std::uint64_t bytes)
{
    if (bytes == 0 || bytes > std::uint64_t(SIZE_MAX))
        return nullptr;
    std::uint8_t* p = new (std::nothrow) std::uint8_t[std::size_t(bytes)];
    if (!p)
        return nullptr;
    try {
        return std::shared_ptr<std::uint8_t[]>(p);  // frees p itself when it throws
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

// Only white space starts a new word: "NORTH SEA" becomes "North Sea", but "NORTH-WEST" becomes
// "North-west".
QString BSBChart::capitalized(const QString& text)
{
    QString out = text;
    bool wordStart = true;
    for (QChar& c : out) {
        if (c.isSpace()) {
            wordStart = true;
            continue;
        }
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = false;
    }
    return out;
}

// What one opening of the file gives, built without the chart's lock.
struct BSBChart::Header {
    std::unique_ptr<RasterChartInfo> info;
    // Shared, as the published snapshot and the readers still holding an older snapshot each keep
    // it alive.
    std::shared_ptr<const RasterTransform> transform;
    QString description, edition, revision, projection, number;
    unsigned version = 0;
    unsigned scaled = 0;
    float angle = 0.0f;
    RasterSize size;
    std::size_t referencePoints = 0;
    std::vector<NavPoint> extents;
};

std::shared_ptr<BSBChart> BSBChart::bsbChart()
{
    return std::make_shared<BSBChart>();
}

namespace {
// One counter for all chart objects: a change in any chart moves it.
std::atomic<std::uint64_t> outlinesGenerationCount{0};
} // namespace

// A reader can keep this number beside what it built from the outlines and build again when the
// number differs. The acquire pairs with the release in outlinesChanged.
std::uint64_t BSBChart::outlinesGeneration()
{
    return outlinesGenerationCount.load(std::memory_order_acquire);
}

void BSBChart::outlinesChanged()
{
    // After the change, so that a reader who sees the new number also sees what changed.
    outlinesGenerationCount.fetch_add(1, std::memory_order_acq_rel);
}

BSBChart::BSBChart()
{
    // The lock-free readers dereference the snapshot without a null test, so there must be one
    // from the start.
    published_.store(std::make_shared<const Published>());
    extentsArray_.reserve(4);
}

BSBChart::~BSBChart() = default;

// Copies the current snapshot, changes the copy and swaps it in, so a reader sees the old state or
// the new one, not a mix. Callers hold mutex_: two publishers at once would both start from the
// same copy and one change would be lost.
template <typename Change>
void BSBChart::publish(Change&& change)
{
    auto next = std::make_shared<Published>(*published_.load());
    change(*next);
    published_.store(std::move(next));
}

// Gives the outline's vertex, or a corner of the picture where the outline has none at that index.
// The empty result is what ends the callers' loops: with no outline, indexes 0 to 3 are corners
// and 4 ends; with six vertices, 6 ends.
std::optional<NavPoint> BSBChart::extentOf(const RasterChartInfo& info, const RasterTransform& transform,
                                           int index) const
{
    if (index < 0)
        return std::nullopt;
    if (std::size_t(index) < info.outline.size()) {
        const RasterOutlineVertex& v = info.outline[std::size_t(index)];
        // The shift is added before clamping, so a shifted vertex still stays within 85 degrees of
        // latitude and 179 of longitude.
        const float lat = std::clamp(v.latitude + info.latitudeShift, -85.0f, 85.0f);
        const float lon = std::clamp(v.longitude + info.longitudeShift, -179.0f, 179.0f);
        return NavPoint{double(lon), double(lat)};
    }
    const double right = double(info.width) - 1.0;
    const double top = double(info.height) - 1.0;
    // The corners go round the picture in turn, so that joining them in index order gives a box
    // whose sides do not cross.
    switch (index) {
    case 0: return transform.pointToPosition({0.0, 0.0});
    case 1: return transform.pointToPosition({0.0, top});
    case 2: return transform.pointToPosition({right, top});
    case 3: return transform.pointToPosition({right, 0.0});
    default: return std::nullopt;
    }
}

// Reads members through no lock and changes none, so a slow file holds nobody up. `why` is filled
// only when the file cannot be opened as a chart; an empty path returns null without a reason.
std::unique_ptr<BSBChart::Header> BSBChart::openHeader(const QString& path, QString* why) const
{
    if (path.isEmpty())
        return nullptr;
    const QByteArray native = QFile::encodeName(path);
    std::string reason;
    std::unique_ptr<RasterChartInfo> info = rasterChartOpen(native.constData(), &reason);
    if (!info) {
        if (why)
            *why = QString::fromStdString(reason);
        return nullptr;
    }
    auto h = std::make_unique<Header>();
    h->transform = std::make_shared<const RasterTransform>(*info);
    h->description = latin1(info->name);
    h->edition = latin1(info->editionDate);
    h->revision = latin1(info->noticeDate);
    h->projection = latin1(info->projection);
    h->version = toUnsigned(info->version);
    h->scaled = toUnsigned(info->scale);
    h->angle = info->skewAngle;
    h->size = {double(info->width), double(info->height)};
    h->referencePoints = info->referencePoints.size();
    // The chart number is the file name without its last extension. Where a backslash is not a
    // path separator it stays in the name, so "CHARTS\12345.KAP" is cut down to "12345".
    QString number = QFileInfo(path).completeBaseName();
    if (!number.isEmpty()) {
        const QStringList parts = number.split(QLatin1Char('\\'));
        if (parts.size() >= 2)
            number = parts.last();
    }
    h->number = number;
    for (int i = 0;; ++i) {
        const std::optional<NavPoint> p = extentOf(*info, *h->transform, i);
        if (!p)
            break;
        h->extents.push_back(*p);
    }
    // Moved last, since the outline loop above still reads it.
    h->info = std::move(info);
    return h;
}

// Replaces the header and what is derived from it. The path, the pixels, the images and the
// outline paths are left as they were.
void BSBChart::install(std::unique_ptr<Header> h)
{
    // Under mutex_.
    psInfo_ = std::move(h->info);
    descriptionString_ = h->description;
    editionString_ = h->edition;
    revisionString_ = h->revision;
    projectionString_ = h->projection;
    numberString_ = h->number;
    version_ = h->version;
    scaled_ = h->scaled;
    referencePointCount_ = h->referencePoints;
    extentsArray_ = std::move(h->extents);
    // One publish for the three, so that a lock-free reader gets a transform, size and angle of
    // the same file.
    publish([&](Published& p) {
        p.transform = h->transform;
        p.size = h->size;
        p.angle = h->angle;
    });
    // The title is made from these texts.
    outlinesChanged();
}

// The path is kept even when reading fails, while the earlier header then stays in place.
bool BSBChart::loadHeader(const QString& path, QString* why)
{
    {
        std::lock_guard lock(mutex_);
        pathString_ = path;
    }
    return readHeader(why);
}

bool BSBChart::readHeader(QString* why)
{
    // path() takes mutex_ itself, so this comes before the lock below.
    std::unique_ptr<Header> h = openHeader(path(), why);
    if (!h)
        return false;
    std::lock_guard lock(mutex_);
    install(std::move(h));
    return true;
}

// Works the outline out again from the header in memory, without opening the file. Does nothing
// before a header is read or after closeChart.
void BSBChart::copyExtents()
{
    std::lock_guard lock(mutex_);
    const std::shared_ptr<const Published> p = published_.load();
    if (!psInfo_ || !p->transform)
        return;
    extentsArray_.clear();
    for (int i = 0;; ++i) {
        const std::optional<NavPoint> e = extentOf(*psInfo_, *p->transform, i);
        if (!e)
            break;
        extentsArray_.push_back(*e);
    }
}

// False has two meanings: the header could not be read and nothing changed, or the pixels could
// not be had in full and the new header was installed all the same.
bool BSBChart::loadChart()
{
    std::unique_ptr<Header> h = openHeader(path());
    if (!h)
        return false;
    RasterChartInfo& info = *h->info;
    const std::uint32_t width = info.width;
    const std::uint32_t height = info.height;
    // Whole sixteenths only: a picture 5000 wide gives 312 and its last 8 columns are left out.
    const std::uint32_t smallWidth = width / 16;
    const std::uint32_t smallHeight = height / 16;
    const NavPoint origin = h->transform->pointToPosition({0.0, 0.0});
    const NavPoint extent = h->transform->pointToPosition({double(width) - 1.0, double(height) - 1.0});

    // Multiplied in 64 bits: 70000 x 70000 is 4,900,000,000, which would wrap in 32.
    std::shared_ptr<std::uint8_t[]> full = allocate(std::uint64_t(width) * height);
    std::shared_ptr<std::uint8_t[]> small;
    if (smallWidth > 0 && smallHeight > 0)
        small = allocate(std::uint64_t(smallWidth) * smallHeight);
    // A picture under 16 pixels on a side has no small copy, which does not count as a failure.
    bool complete = full && (small || smallWidth == 0 || smallHeight == 0);
    if (complete) {
        std::uint32_t r = 0;
        for (; r < height; ++r) {
            std::uint8_t* row = full.get() + std::size_t(r) * width;
            if (!rasterChartReadRow(&info, r, row))
                break;
            // Takes every sixteenth row and pixel, without averaging, as indexes cannot be
            // averaged. The second test guards the end: a height of 4010 gives 250 small rows, and
            // row 4000 would be number 250, one past the last.
            if (r % 16 == 0 && r / 16 < smallHeight) {
                std::uint8_t* out = small.get() + std::size_t(r / 16) * smallWidth;
                for (std::uint32_t k = 0; k < smallWidth; ++k)
                    out[k] = row[std::size_t(k) * 16];
            }
        }
        // An unreadable row leaves the loop early with r below height.
        complete = r == height;
    }

    // Taken only now, so that readers were not held up during the decoding. `info` must not be
    // used through h from here on: install moves it away.
    std::lock_guard lock(mutex_);
    install(std::move(h));
    publish([&](Published& p) {
        p.origin = origin;
        p.extent = extent;
    });
    if (complete) {
        fullImageData_ = std::move(full);
        smallImageData_ = std::move(small);
    }
    scaledExtentOnChartPath_ = scaledPathLocked();
    return complete;
}

// Frees the pixels and the header but keeps the texts, outline and size. Without the transform,
// conversions then answer with no position. Images already handed out stay valid through their own
// reference to the pixels.
void BSBChart::closeChart()
{
    std::lock_guard lock(mutex_);
    fullImageRef_ = QImage();
    smallImageRef_ = QImage();
    fullImageData_.reset();
    smallImageData_.reset();
    psInfo_.reset();
    publish([](Published& p) { p.transform.reset(); });
}

// Called under mutex_. The old images go first, so an unknown table or an absent palette leaves
// null images, not ones in the former colours.
void BSBChart::buildImagesLocked()
{
    fullImageRef_ = QImage();
    smallImageRef_ = QImage();
    if (!psInfo_)
        return;
    const RasterPalette* palette = nullptr;
    switch (colorTable_) {
    case kDay: palette = &psInfo_->day; break;
    case kDusk: palette = &psInfo_->dsk; break;
    case kNight: palette = &psInfo_->ngt; break;
    default: return;
    }
    if (!palette->present())
        return;
    // The table covers every index of the bit depth even if the palette is shorter: depth 4 with
    // 10 entries gives 16 slots, the last 6 black.
    const std::size_t slots = std::max<std::size_t>(palette->entries.size(), std::size_t(1) << psInfo_->depth);
    QList<QRgb> colours(qsizetype(slots), qRgb(0, 0, 0));
    for (std::size_t i = 0; i < palette->entries.size(); ++i) {
        const auto& e = palette->entries[i];
        colours[qsizetype(i)] = qRgb(e[0], e[1], e[2]);
    }
    fullImageRef_ = indexedImage(fullImageData_, psInfo_->width, psInfo_->height, colours);
    smallImageRef_ = indexedImage(smallImageData_, psInfo_->width / 16, psInfo_->height / 16, colours);
}

// True only with both images, so a picture without a small copy gives false although its full
// image is built.
bool BSBChart::buildImageRefs()
{
    std::lock_guard lock(mutex_);
    buildImagesLocked();
    return !fullImageRef_.isNull() && !smallImageRef_.isNull();
}

unsigned BSBChart::colorTable() const
{
    std::lock_guard lock(mutex_);
    return colorTable_;
}

// Only notes the choice; the images keep their colours until buildImageRefs runs.
void BSBChart::setColorTable(unsigned table)
{
    std::lock_guard lock(mutex_);
    colorTable_ = table;
}

QImage BSBChart::fullImageRef() const
{
    std::lock_guard lock(mutex_);
    return fullImageRef_;
}

QImage BSBChart::smallImageRef() const
{
    std::lock_guard lock(mutex_);
    return smallImageRef_;
}

std::optional<QPainterPath> BSBChart::extentOnChart() const
{
    std::lock_guard lock(mutex_);
    return extentOnChartPath_;
}

std::optional<QPainterPath> BSBChart::scaledExtentOnChart() const
{
    std::lock_guard lock(mutex_);
    return scaledExtentOnChartPath_;
}

std::vector<NavPoint> BSBChart::extents() const
{
    std::lock_guard lock(mutex_);
    return extentsArray_;
}

// Set by loadChart, not by loadHeader.
NavPoint BSBChart::originOnGPSPosition() const
{
    return published_.load()->origin;
}

NavPoint BSBChart::extentOnGPSPosition() const
{
    return published_.load()->extent;
}

QString BSBChart::path() const
{
    std::lock_guard lock(mutex_);
    return pathString_;
}

QString BSBChart::number() const
{
    std::lock_guard lock(mutex_);
    return numberString_;
}

RasterSize BSBChart::size() const
{
    return published_.load()->size;
}

unsigned BSBChart::version() const
{
    std::lock_guard lock(mutex_);
    return version_;
}

QString BSBChart::edition() const
{
    std::lock_guard lock(mutex_);
    return editionString_;
}

QString BSBChart::revision() const
{
    std::lock_guard lock(mutex_);
    return revisionString_;
}

unsigned BSBChart::scaled() const
{
    std::lock_guard lock(mutex_);
    return scaled_;
}

float BSBChart::angle() const
{
    return published_.load()->angle;
}

bool BSBChart::loaded() const
{
    std::lock_guard lock(mutex_);
    return loaded_;
}

void BSBChart::setLoaded(bool loaded)
{
    {
        std::lock_guard lock(mutex_);
        loaded_ = loaded;
    }
    // Called once the lock is released, and also when the flag did not change.
    outlinesChanged();
}

QRectF BSBChart::hitRect() const
{
    std::lock_guard lock(mutex_);
    return hitRect_;
}

void BSBChart::setHitRect(const QRectF& rect)
{
    std::lock_guard lock(mutex_);
    hitRect_ = rect;
}

QString BSBChart::description() const
{
    std::lock_guard lock(mutex_);
    return capitalized(descriptionString_);
}

QString BSBChart::projection() const
{
    std::lock_guard lock(mutex_);
    return capitalized(projectionString_);
}

QString BSBChart::depthUnits() const
{
    std::lock_guard lock(mutex_);
    if (!psInfo_)
        return QString();
    return capitalized(latin1(psInfo_->depthUnits));
}

QString BSBChart::title() const
{
    QLocale locale;
    // Clears the option that leaves group separators out, which the C locale sets by default, so
    // 50000 is shown as 50,000 there.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    // The four texts go in with one arg call, so a "%1" inside a chart's own name is not replaced.
    // Each getter takes mutex_ in turn, so this must not run under it.
    return QStringLiteral("%1 %2 %3 1:%4")
        .arg(description(), projection(), number(), locale.toString(qulonglong(scaled())));
}

bool BSBChart::hasCalibration() const
{
    std::lock_guard lock(mutex_);
    return psInfo_ && referencePointCount_ > 1;
}

float BSBChart::phaseShift() const
{
    // The local pointer keeps the transform alive if closeChart publishes a snapshot without one
    // meanwhile.
    const std::shared_ptr<const Published> p = published_.load();
    return p->transform ? p->transform->phaseShift() : 0.0f;
}

double BSBChart::polynomial(const double* coefficients, unsigned order, const NavPoint& point)
{
    return RasterPolynomial::evaluate(coefficients, order, point.x, point.y);
}

NavPoint BSBChart::pointToPosition(const NavPoint& point) const
{
    const std::shared_ptr<const Published> p = published_.load();
    return p->transform ? p->transform->pointToPosition(point) : noPosition<NavPoint>();
}

NavPoint BSBChart::positionToPoint(const NavPoint& position) const
{
    const std::shared_ptr<const Published> p = published_.load();
    return p->transform ? p->transform->positionToPoint(position) : noPosition<NavPoint>();
}

// Turns a point by the chart's skew and the user's rotation. The first point after a reset settles
// the direction, which is kept for later points. rotate_ and angleTransform_ are outside mutex_,
// so this, setRotate and resetAngleTransform need one thread at a time.
NavPoint BSBChart::rotatedPoint(const NavPoint& point)
{
    const float skew = angle();
    if (skew == 0.0f && rotate_ == 0.0f)
        return point;
    if (angleTransform_)
        return angleTransform_->apply(point);
    PlaneRotation turn = PlaneRotation::byDegrees(NavMath::fixBearing(360.0 - double(skew) - double(rotate_)));
    const NavPoint q = turn.apply(point);
    const RasterSize s = size();
    // Compares the picture's proportions with those of the turned point; over 10% apart, the
    // opposite turn is taken. For 1000 x 800 (1.25), a turned point (900, 720) gives 1 and stays;
    // (900, 500) gives 0.69 and changes direction.
    const double ratio = (s.width / s.height) / (q.x / q.y);
    if (ratio < 0.9 || ratio > 1.1)
        turn = PlaneRotation::byDegrees(NavMath::fixBearing(double(skew) + double(rotate_)));
    angleTransform_ = turn;
    return turn.apply(point);
}

void BSBChart::setRotate(float degrees)
{
    if (degrees != rotate_) {
        rotate_ = degrees;
        angleTransform_.reset();
    }
}

// install leaves the kept turn alone, so after a header with another skew angle this must be
// called for the new angle to count.
void BSBChart::resetAngleTransform()
{
    angleTransform_.reset();
}

std::optional<NavPoint> BSBChart::extent(int index) const
{
    std::lock_guard lock(mutex_);
    const std::shared_ptr<const Published> p = published_.load();
    if (!psInfo_ || !p->transform)
        return std::nullopt;
    return extentOf(*psInfo_, *p->transform, index);
}

// The path is in chart points of the given projection, so it must be built again when the
// projection's scale changes. The scaled path is not updated here.
void BSBChart::buildExtentOnChartPath(const S57Controller& projection)
{
    std::lock_guard lock(mutex_);
    QPainterPath path;
    bool started = false;
    for (const NavPoint& position : extentsArray_) {
        const NavPoint p = projection.mercatorPositionToPoint(position);
        if (!isKnown(p) || !std::isfinite(p.x) || !std::isfinite(p.y))
            continue;
        // The first usable vertex opens the path, whichever it is, as those without a finite chart
        // point are skipped.
        if (!started) {
            path.moveTo(p.x, p.y);
            started = true;
        } else {
            path.lineTo(p.x, p.y);
        }
    }
    // Fewer than four outline positions give no path, and an earlier one is dropped.
    if (extentsArray_.size() >= 4) {
        path.closeSubpath();
        extentOnChartPath_ = path;
    } else {
        extentOnChartPath_.reset();
    }
    outlinesChanged();
}

std::optional<QPainterPath> BSBChart::scaledPathLocked() const
{
    if (!extentOnChartPath_)
        return std::nullopt;
    // A sixteenth, the overview's scale: (1600, 800) becomes (100, 50).
    return QTransform::fromScale(0.0625, 0.0625).map(*extentOnChartPath_);
}

void BSBChart::buildScaledExtentOnChart()
{
    std::lock_guard lock(mutex_);
    scaledExtentOnChartPath_ = scaledPathLocked();
}

// The point must be in the same chart points as the path, that is, from the projection it was last
// built with.
bool BSBChart::hasPositionOnChart(const NavPoint& chartPoint) const
{
    std::lock_guard lock(mutex_);
    if (!extentOnChartPath_ || !isKnown(chartPoint))
        return false;
    return extentOnChartPath_->contains(QPointF(chartPoint.x, chartPoint.y));
}

// The smallest whole step that brings both sides within the limit; one step for both keeps the
// proportions. With a limit of 10000, for instance, 25000 gives 3: a half is 12500, a third 8333.
std::uint32_t BSBChart::tiffStep(std::uint32_t width, std::uint32_t height)
{
    std::uint32_t step = 1;
    while (width / step > kMaxTiffSide || height / step > kMaxTiffSide)
        ++step;
    return step;
}

bool BSBChart::writeTiffImage(const QString& path) const
{
    // Held for the whole write, so closeChart or loadChart cannot replace the pixels or palette
    // meanwhile; other callers needing the lock wait.
    std::lock_guard lock(mutex_);
    if (!fullImageData_ || !psInfo_)
        return false;
    const std::uint32_t width = psInfo_->width;
    const std::uint32_t height = psInfo_->height;
    const std::uint32_t step = tiffStep(width, height);
    const std::uint32_t outWidth = width / step;
    const std::uint32_t outHeight = height / step;
    const std::vector<std::uint8_t> head = TiffRgbFile::header(outWidth, outHeight);
    const std::vector<std::uint8_t> tail = TiffRgbFile::trailer(outWidth, outHeight);
    if (head.empty() || tail.empty())
        return false;

    AtomicFile file;
    if (!file.create(QFile::encodeName(path).toStdString()) || !file.write(head.data(), head.size()))
        return false;
    // The file is in day colours, whatever table the screen uses.
    const RasterPalette& day = psInfo_->day;
    std::vector<std::uint8_t> row(std::size_t(outWidth) * 3);
    for (std::uint32_t j = 0; j < outHeight; ++j) {
        // Picks rows and pixels by the step: with 3, output row 2 comes from picture row 6.
        const std::uint8_t* in = fullImageData_.get() + std::size_t(j) * step * width;
        for (std::uint32_t k = 0; k < outWidth; ++k) {
            const std::uint8_t index = in[std::size_t(k) * step];
            static constexpr std::array<std::uint8_t, 3> kBlack = {0, 0, 0};
            // An index beyond the palette is written black, as it is on the screen.
            const auto& rgb = index < day.entries.size() ? day.entries[index] : kBlack;
            std::copy(rgb.begin(), rgb.end(), row.begin() + std::ptrdiff_t(k) * 3);
        }
        if (!file.write(row.data(), row.size()))
            return false;
    }
    // Commit comes only after every part is written; each earlier return leaves the file
    // uncommitted.
    return file.write(tail.data(), tail.size()) && file.commit();
}

} // namespace marlix
