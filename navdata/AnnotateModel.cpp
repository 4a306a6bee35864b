/*
 * Keeps annotation points in one flat list and finds segments by walking it: backwards to the
 * nearest start point, forwards to the next one. Adding, removing and clearing go through the base
 * list and also mark it changed and ask the chart view to redraw the segment concerned. Sorting
 * orders the points by the integer in their names and renames them to their places, and loading
 * relies on that when it works out the next sequence number.
 */
#include "navdata/AnnotateModel.h"

#include "navdata/ChartMarkerView.h"

#include <algorithm>
#include <limits>

namespace marlix {

namespace {

// The integer a name starts with, as the names have always been read: blanks skipped, an
// optional sign, the digits that follow (clamped to 64 bits); 0 when there are none.
qint64 integerValue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+')))
        negative = text.at(i++) == QLatin1Char('-');
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        const int digit = text.at(i).unicode() - '0';
        // The test is made before multiplying, so value * 10 + digit cannot overflow: with digit 7
        // the limit is 922337203685477580, the largest value that still fits.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) {
            value = std::numeric_limits<qint64>::max();
            break;
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

} // namespace

AnnotateModel* AnnotateModel::annotate()
{
    static AnnotateModel* instance = new AnnotateModel();
    return instance;
}

bool AnnotateModel::add(std::shared_ptr<Annotate> point)
{
    if (!point)
        return false;
    // The shared pointer is moved into the list on the next line, so the raw one is kept to name
    // the point afterwards; the list keeps the object alive.
    const Annotate* p = point.get();
    ChartMarkersModel::add(std::move(point));
    setChanged(p);
    incrementSequence();
    return true;
}

void AnnotateModel::remove(const Annotate* point)
{
    if (indexOf(point) == kNotFound)
        return;
    // Must come before the removal: the redraw looks up the point's start through its index, and
    // neither would be found once the segment is gone.
    setChanged(point);
    const std::shared_ptr<Annotate> start = startAnnotate(point);
    if (!start)
        return;
    const qsizetype index = indexOf(start.get());
    ChartMarkersModel::remove(index);
    // index stays put because each removal shifts the following points down. With starts at 0 and
    // 3 in a list of five, removing point 1 takes out 0, 1 and 2 and stops at the old 3.
    while (index < count()) {
        const std::shared_ptr<Annotate> next = annotate(index);
        if (next && next->startSegment())
            break;
        ChartMarkersModel::remove(index);
    }
}

void AnnotateModel::removeAll()
{
    ChartMarkersModel::removeAll();
    setChanged(nullptr);
}

void AnnotateModel::setChanged(const Annotate* point)
{
    ChartMarkersModel::setChanged();
    setNeedsDisplay(chartView(), point);
}

void AnnotateModel::setNeedsDisplay(ChartMarkerView* view, const Annotate* point) const
{
    if (!view)
        return;
    if (!point) {
        view->setNeedsDisplayForAnnotate(nullptr);
        return;
    }
    if (const std::shared_ptr<Annotate> start = startAnnotate(point))
        view->setNeedsDisplayForAnnotate(start.get());
}

std::shared_ptr<Annotate> AnnotateModel::annotate(qsizetype index) const
{
    return std::dynamic_pointer_cast<Annotate>(chartMarker(index));
}

std::shared_ptr<Annotate> AnnotateModel::lastAnnotate() const
{
    return std::dynamic_pointer_cast<Annotate>(lastChartMarker());
}

std::shared_ptr<Annotate> AnnotateModel::nextAnnotate(const Annotate* point) const
{
    const qsizetype index = indexOf(point);
    return index == kNotFound ? nullptr : annotate(index + 1);
}

std::shared_ptr<Annotate> AnnotateModel::previousAnnotate(const Annotate* point) const
{
    const qsizetype index = indexOf(point);
    return index == kNotFound ? nullptr : annotate(index - 1);
}

std::shared_ptr<Annotate> AnnotateModel::startAnnotate(const Annotate* point) const
{
    for (qsizetype i = indexOf(point); i >= 0; --i) {
        std::shared_ptr<Annotate> a = annotate(i);
        if (a && a->startSegment())
            return a;
    }
    return nullptr;
}

void AnnotateModel::resetPath()
{
    for (const auto& m : chartMarkerArray())
        if (auto* a = dynamic_cast<Annotate*>(m.get()))
            a->setPath(std::any());
}

std::shared_ptr<ChartMarker> AnnotateModel::newChartMarker() const
{
    return Annotate::annotate();
}

void AnnotateModel::sort()
{
    // Compared as numbers, "10" comes after "9"; points with equal values keep their order, since
    // the base sort is stable.
    ChartMarkersModel::sort([](const ChartMarker& a, const ChartMarker& b) {
        return integerValue(a.name()) < integerValue(b.name());
    });
    unsigned n = 0;
    for (const auto& m : chartMarkerArray())
        m->setName(QString::number(n++));
}

bool AnnotateModel::load(const QString& path)
{
    const bool loaded = loadChartMarkers(path);
    // After three points are loaded into an empty list they are named "0" to "2" and the sequence
    // becomes 4.
    const auto next = static_cast<std::uint32_t>(count() + 1);
    // After a load that renamed every point "0" ... "n-1", n + 1 is free. A list that kept its
    // old names (the load failed) keeps a sequence past them.
    sequence_ = loaded ? next : std::max(sequence_, next);
    return loaded;
}

} // namespace marlix
