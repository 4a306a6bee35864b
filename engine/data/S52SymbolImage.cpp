// The pen interpreter of a vector symbol (the Qt side of S52Symbol).
//
// A pen coordinate (x, y) lands on the canvas at x' = x − box column + 60 and y' = box height −
// (y − box row) + 60, so rows grow upward; paths are built in those canvas units and the painter
// maps them to pixels (a scale and the y flip), so the image is drawn at its final size without a
// full-size canvas. Pens have round caps and joins.
//
// State: the current colour (none at first; black strokes and fills until one is chosen), the
// line width (1 unit at first), the plain line path with the pen position and the start of its
// sub-path, a polygon path and a sub-polygon path with their own current points. A command acts
// on the sub-polygon path when there is one, else the polygon path, else the plain line path.
//
//   SP letter  stroke and drop the plain path; colour of the letter's token in the shared
//              library's "DAY" table, plain red when the library, table or entry is missing;
//              it becomes the current, stroke and fill colour
//   SW n       stroke and drop the plain path; width n × 30
//   PU x,y     move the path in use there (plain path: the pen and a new sub-path's start);
//              without exactly one pair (none, or the shipped library's "PU197,797,180"),
//              move to its current point
//   PD x,y...  lines to each point; a plain PD without points is a dot at the pen; a plain
//              sub-path closes when the pen comes back exactly to its start
//   CI r       polygon: a counter-clockwise circle about the current point; sub-polygon: a
//              clockwise one (so it cuts a hole under the non-zero rule); otherwise a circle
//              about the pen, stroked at once
//   ST n       stroke and fill colours become the current colour at opacity 0.25 × n (0 opaque)
//   PM 0|1|2   0 a new polygon at the pen; 1 a new sub-polygon at the polygon's point; 2 nothing
//   FP, EP     fill (non-zero) or stroke the polygon and sub-polygon together, drop both, and
//              return to the current colour
// At the end the plain path is stroked; a polygon never filled or edged is not drawn.
//
// What a well-formed library never holds is skipped, step by step, and the skipped steps are
// named in one line per symbol: a parameter that is no number, an odd number of coordinates in
// PD, SP without a letter of the colour entries, ST before any SP, PM other than 0, 1 or 2, PM 1,
// FP or EP without a polygon, PD without coordinates in polygon mode, and a move, line or
// circle at a point never set.

#include "engine/data/S52.h"
#include "engine/data/S52Symbol.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace marlix {

namespace {

std::optional<double> number(const std::string& text)
{
    double value = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The parameters as numbers; none when one is not a number. A bare command's one empty
// parameter is no numbers at all.
std::optional<std::vector<double>> numbers(const std::vector<std::string>& params)
{
    std::vector<double> values;
    if (params.size() == 1 && params[0].empty())
        return values;
    for (const std::string& param : params) {
        const std::optional<double> value = number(param);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

QColor dayColor(const std::string& token)
{
    const std::shared_ptr<const S52> library = S52::shared();
    if (library) {
        if (const auto day = S52::scheme("DAY", library->colorSchemes())) {
            if (const auto entry = S52::color(token, day->colors)) {
                const QColor color = entry->color();
                if (color.isValid())
                    return color;
            }
        }
    }
    return QColor(Qt::red);
}

class PenInterpreter {
public:
    PenInterpreter(const S52Symbol& symbol, QPainter& painter) : symbol_(symbol), painter_(painter) {}

    // False when the step could not be carried out (nothing of it was done).
    bool run(const S52Symbol::Step& step);
    void finish() { strokePlain(); }

private:
    using Command = S52Symbol::Step::Command;

    QPointF canvas(double x, double y) const
    {
        const S52Symbol::Box& box = symbol_.rect();
        return {x - box.x + S52Symbol::kPadding, box.height - (y - box.y) + S52Symbol::kPadding};
    }
    QPen pen() const { return QPen(QBrush(stroke_), width_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }
    bool inPolygon() const { return sub_ || polygon_; }
    QPainterPath& polygonInUse() { return sub_ ? *sub_ : *polygon_; }
    std::optional<QPointF>& polygonPoint() { return sub_ ? subPoint_ : polygonPoint_; }

    void strokePlain();
    void ensurePlain();
    void plainLineTo(const QPointF& point);
    bool pairs(const std::vector<double>& values, std::vector<QPointF>& points) const;

    const S52Symbol& symbol_;
    QPainter& painter_;
    std::optional<QColor> current_;
    QColor stroke_ = Qt::black;
    QColor fill_ = Qt::black;
    double width_ = 1;

    std::optional<QPainterPath> plain_;
    std::optional<QPointF> penPoint_;
    QPointF subpathStart_;
    std::vector<QPointF> dots_; // lines of no length in the plain path: round caps, drawn by hand
    std::optional<QPainterPath> polygon_;
    std::optional<QPointF> polygonPoint_;
    std::optional<QPainterPath> sub_;
    std::optional<QPointF> subPoint_;
};

void PenInterpreter::strokePlain()
{
    if (!plain_)
        return;
    painter_.strokePath(*plain_, pen());
    // Qt's stroker draws nothing for a line of no length, where a round cap leaves a dot.
    if (!dots_.empty()) {
        painter_.save();
        painter_.setPen(Qt::NoPen);
        painter_.setBrush(stroke_);
        for (const QPointF& dot : dots_)
            painter_.drawEllipse(dot, width_ / 2, width_ / 2);
        painter_.restore();
    }
    plain_.reset();
    dots_.clear();
}

void PenInterpreter::ensurePlain()
{
    if (plain_)
        return;
    plain_.emplace();
    plain_->moveTo(*penPoint_);
    subpathStart_ = *penPoint_;
}

void PenInterpreter::plainLineTo(const QPointF& point)
{
    if (point == *penPoint_)
        dots_.push_back(point);
    plain_->lineTo(point);
    penPoint_ = point;
    if (point.x() == subpathStart_.x() && point.y() == subpathStart_.y())
        plain_->closeSubpath();
}

bool PenInterpreter::pairs(const std::vector<double>& values, std::vector<QPointF>& points) const
{
    if (values.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < values.size(); i += 2)
        points.push_back(canvas(values[i], values[i + 1]));
    return true;
}

bool PenInterpreter::run(const S52Symbol::Step& step)
{
    switch (step.command) {
    case Command::SP: {
        if (step.params.size() != 1 || step.params[0].size() != 1)
            return false;
        const auto token = symbol_.colorTokens().find(step.params[0][0]);
        if (token == symbol_.colorTokens().end())
            return false;
        strokePlain();
        current_ = dayColor(token->second);
        stroke_ = fill_ = *current_;
        return true;
    }
    case Command::SW: {
        const std::optional<std::vector<double>> values = numbers(step.params);
        if (!values || values->size() != 1)
            return false;
        strokePlain();
        width_ = (*values)[0] * symbol_.w();
        return true;
    }
    case Command::PU: {
        // Anything but one pair moves to the current point: the shipped library has moves with
        // a third number ("PU197,797,180"), which is not a pair.
        const std::optional<std::vector<double>> values = numbers(step.params);
        if (!values)
            return false;
        std::vector<QPointF> points;
        if (values->size() == 2)
            points.push_back(canvas((*values)[0], (*values)[1]));
        if (inPolygon()) {
            std::optional<QPointF>& at = polygonPoint();
            if (points.size() == 1)
                at = points[0];
            if (!at)
                return false;
            polygonInUse().moveTo(*at);
            return true;
        }
        if (points.size() == 1)
            penPoint_ = points[0];
        if (!penPoint_)
            return false;
        if (!plain_)
            plain_.emplace();
        plain_->moveTo(*penPoint_);
        subpathStart_ = *penPoint_;
        return true;
    }
    case Command::PD: {
        const std::optional<std::vector<double>> values = numbers(step.params);
        std::vector<QPointF> points;
        if (!values || !pairs(*values, points))
            return false;
        if (inPolygon()) {
            std::optional<QPointF>& at = polygonPoint();
            if (points.empty() || !at)
                return false;
            for (const QPointF& point : points) {
                polygonInUse().lineTo(point);
                at = point;
            }
            return true;
        }
        if (!penPoint_)
            return false;
        ensurePlain();
        if (points.empty())
            plainLineTo(*penPoint_);
        for (const QPointF& point : points)
            plainLineTo(point);
        return true;
    }
    case Command::CI: {
        const std::optional<std::vector<double>> values = numbers(step.params);
        if (!values || values->size() != 1)
            return false;
        const double r = (*values)[0];
        if (inPolygon()) {
            const std::optional<QPointF>& at = polygonPoint();
            if (!at)
                return false;
            QPainterPath& path = polygonInUse();
            path.moveTo(at->x() + r, at->y());
            // Opposite turns, so a sub-polygon circle inside a polygon circle cuts a hole.
            path.arcTo(QRectF(at->x() - r, at->y() - r, 2 * r, 2 * r), 0, sub_ ? -360 : 360);
            return true;
        }
        if (!penPoint_)
            return false;
        QPainterPath circle;
        circle.addEllipse(*penPoint_, r, r);
        painter_.strokePath(circle, pen());
        return true;
    }
    case Command::ST: {
        const std::optional<std::vector<double>> values = numbers(step.params);
        if (!values || values->size() != 1 || !current_)
            return false;
        const double level = (*values)[0];
        const double opacity = level == 0 ? 1.0 : std::clamp(0.25 * level, 0.0, 1.0);
        QColor color = *current_;
        color.setAlphaF(float(opacity));
        stroke_ = fill_ = color;
        return true;
    }
    case Command::PM: {
        const std::optional<std::vector<double>> values = numbers(step.params);
        if (!values || values->size() != 1)
            return false;
        const double mode = (*values)[0];
        if (mode == 0) {
            if (!penPoint_)
                return false;
            polygon_.emplace();
            polygon_->moveTo(*penPoint_);
            polygonPoint_ = penPoint_;
            return true;
        }
        if (mode == 1) {
            if (!polygon_ || !polygonPoint_)
                return false;
            sub_.emplace();
            sub_->moveTo(*polygonPoint_);
            subPoint_ = polygonPoint_;
            return true;
        }
        return mode == 2;
    }
    case Command::FP:
    case Command::EP: {
        if (!polygon_)
            return false;
        QPainterPath both = *polygon_;
        if (sub_)
            both.addPath(*sub_);
        both.setFillRule(Qt::WindingFill);
        if (step.command == Command::FP)
            painter_.fillPath(both, fill_);
        else
            painter_.strokePath(both, pen());
        polygon_.reset();
        sub_.reset();
        polygonPoint_.reset();
        subPoint_.reset();
        stroke_ = fill_ = current_.value_or(QColor(Qt::black));
        return true;
    }
    }
    return false;
}

std::string stepText(const S52Symbol::Step& step)
{
    std::string text(S52Symbol::Step::caseName(step.command));
    for (std::size_t i = 0; i < step.params.size(); ++i)
        text += (i ? "," : "") + step.params[i];
    return text;
}

} // namespace

QImage S52Symbol::paintImage(double pixelsPerUnit, std::ostream& out) const
{
    const double canvasWidth = rect_.width + 2 * kPadding;
    const double canvasHeight = rect_.height + 2 * kPadding;
    const int width = std::max(1, int(std::ceil(canvasWidth * pixelsPerUnit)));
    const int height = std::max(1, int(std::ceil(canvasHeight * pixelsPerUnit)));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Canvas units, y up, onto pixels, y down.
    painter.setTransform(QTransform(pixelsPerUnit, 0, 0, -pixelsPerUnit, 0, canvasHeight * pixelsPerUnit));
    PenInterpreter interpreter(*this, painter);
    std::string skipped;
    for (const Step& step : steps_) {
        if (!interpreter.run(step))
            skipped += (skipped.empty() ? "" : ";") + stepText(step);
    }
    interpreter.finish();
    painter.end();
    if (!skipped.empty())
        out << "Symbol [" << token_ << "] steps skipped [" << skipped << "]\n";
    return image;
}

std::shared_ptr<const QImage> S52Symbol::renderImage(double devicePixelRatio, std::ostream& out) const
{
    std::call_once(imageMade_, [&] {
        const double ratio = devicePixelRatio > 0 ? devicePixelRatio : 1;
        auto image = std::make_shared<QImage>(paintImage(kViewScale * ratio, out));
        image->setDevicePixelRatio(ratio);
        image_ = std::move(image);
    });
    return image_;
}

} // namespace marlix
