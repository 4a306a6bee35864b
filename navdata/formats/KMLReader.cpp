/*
 * Turns KML text into sink calls in two passes. A recorder walks the XML once and stores the
 * elements that matter as a flat list of events, each with an index into a side table of texts,
 * positions or unread elements. Replay then feeds the events in order to a walker, which holds the
 * state of the open placemark and chooses between waypoint, route and track. That choice hangs on
 * what the sink answered for earlier placemarks, so it is made at replay and not while recording.
 */
#include "navdata/formats/KMLReader.h"

#include "navdata/formats/GPXReader.h"
#include "navdata/formats/XmlElements.h"

#include <QIODevice>
#include <QXmlStreamReader>

namespace marlix {

std::vector<QPointF> KMLReader::tuples(QStringView text)
{
    std::vector<QPointF> out;
    // White space of every kind separates tuples.
    QString simplified = text.toString().simplified();
    // The views point into `simplified`, which must stay alive and unchanged through the loop.
    for (QStringView tuple : QStringView(simplified).split(u' ', Qt::SkipEmptyParts)) {
        // "8.5,47.3,400" gives three parts, of which the altitude is not used. A blank after a
        // comma breaks a tuple in two: "8.5, 47.3" becomes "8.5," and "47.3", and both are left
        // out.
        const QList<QStringView> parts = tuple.split(u',');
        if (parts.size() < 2)
            continue;
        // KML puts the longitude first, hence the limit of 180 for the first part and 90 for the
        // second.
        const auto lon = GPXReader::coordinate(parts[0], 180.0);
        const auto lat = GPXReader::coordinate(parts[1], 90.0);
        if (lon && lat)
            out.emplace_back(*lon, *lat);
    }
    return out;
}

bool KMLReader::isTimedTrack(QStringView qualifiedName)
{
    // Prefixes are not resolved, so whatever prefix a file binds is accepted by its ending. The
    // case must match.
    return qualifiedName == u"Track" || qualifiedName.endsWith(u":Track");
}

std::optional<std::array<float, 4>> KMLReader::color(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.size() != 8)
        return std::nullopt;
    // Filled in text order, alpha first: "ff0000ff" gives {255, 0, 0, 255}, which the return turns
    // round into red 1, green 0, blue 0, alpha 1.
    std::array<int, 4> v{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[std::size_t(i)] = t.mid(i * 2, 2).toInt(&ok, 16);
        // toInt alone would take "+f" as 15, so a sign in the first place is refused separately.
        if (!ok || t[i * 2] == u'+' || t[i * 2] == u'-')
            return std::nullopt;
    }
    // aa bb gg rr
    return std::array<float, 4>{v[3] / 255.0f, v[2] / 255.0f, v[1] / 255.0f, v[0] / 255.0f};
}

std::vector<QDateTime> KMLReader::trackTimes(QStringView text)
{
    std::vector<QDateTime> out;
    for (QStringView line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        QDateTime time = QDateTime::fromString(line.toString(), Qt::ISODate);
        if (time.isValid())
            time = time.toUTC();
        // An invalid time is kept as well: the walker pairs times with points by index, and
        // leaving one out would give each later point its neighbour's time. Only blank lines take
        // no place.
        out.push_back(time);
    }
    return out;
}

namespace {

// What the reader does with the elements, one at a time: the same whether they come from the
// XML or from a KMLDocument.
class Walker {
public:
    explicit Walker(KMLReader::Sink& sink) : sink_(sink) {}

    // The times go too, so that those of a placemark without a line do not pass to the next
    // placemark's track.
    void placemarkStart()
    {
        placemark_ = KMLPlacemark();
        inPlacemark_ = true;
        times_.clear();
    }

    // Settles what the coordinates to come will be. Events arrive in document order, so `ofTrack`
    // counts here only if its marker element ended before this line string started.
    void lineStringStart()
    {
        // A track we wrote is a track even after waypoints: its placemark said so.
        const bool ourTrack = inPlacemark_ && placemark_.ofTrack;
        // One placemark taken by the sink is enough: point, then line gives a route; line, then
        // point gives a track. A sink that takes nothing gets tracks only.
        if (delivered_ > 0 && !ourTrack) {
            inRoute_ = true;
            routeName_.clear();
            // The route takes over the placemark's name and closes the placemark, so that
            // placemarkEnd does not offer the same placemark as a waypoint too.
            if (inPlacemark_) {
                routeName_ = placemark_.name;
                inPlacemark_ = false;
            }
        } else {
            inTrack_ = true;
            // The placemark of a track stays open and may still become a waypoint; this flag lets
            // the sink decide.
            placemark_.holdsLine = inPlacemark_;
        }
    }

    void placemarkEnd()
    {
        // The order matters: a track's own placemark is passed over before its position is looked
        // at, and only a placemark with no position but noted coordinates is reported as such. The
        // sink's answer then decides whether it counts for later line strings.
        if (inPlacemark_ && placemark_.ofTrack)
            ; // part of a track: no waypoint
        else if (inPlacemark_ && !placemark_.hasPosition && placemark_.coordinatesLine > 0)
            sink_.withoutPosition(placemark_);
        else if (inPlacemark_ && sink_.placemark(placemark_))
            ++delivered_;
        inPlacemark_ = false;
        if (inRoute_)
            sink_.routeEnd(routeName_);
        inRoute_ = false;
    }

    void name(const QString& text)
    {
        // The first name with text wins; a later one in the same placemark does not replace it.
        if (inPlacemark_ && placemark_.name.isEmpty())
            placemark_.name = text;
    }

    void description(const QString& text)
    {
        if (inPlacemark_)
            placemark_.description = text;
    }

    void href(const QString& text)
    {
        // "files/pin.red.png" gives "pin.red": the part after the last slash, cut at its last dot.
        // A path that ends in a slash gives nothing and leaves the earlier icon in place.
        if (inPlacemark_) {
            QString last = text.trimmed();
            last = last.mid(last.lastIndexOf(u'/') + 1);
            const qsizetype dot = last.lastIndexOf(u'.');
            if (dot >= 0)
                last.truncate(dot);
            if (!last.isEmpty())
                placemark_.icon = last;
        }
    }

    void trackTimes(const QString& text)
    {
        if (!inPlacemark_)
            return;
        placemark_.ofTrack = true;
        times_ = KMLReader::trackTimes(text);
    }

    void trackEnd()
    {
        if (inPlacemark_)
            placemark_.ofTrack = true;
    }

    // The colour belongs to no placemark: it holds for each later track point until another
    // readable colour comes, and an unreadable one changes nothing.
    void color(const QString& text)
    {
        if (const auto c = KMLReader::color(text))
            std::copy(c->begin(), c->end(), rgba_);
    }

    void coordinates(const std::vector<QPointF>& points, qint64 line)
    {
        // For a line string this is the line's first point, which is where a track's placemark
        // stands if the sink takes it as a waypoint.
        if (inPlacemark_ && !points.empty()) {
            placemark_.position = points.front();
            placemark_.hasPosition = true;
        } else if (inPlacemark_ && !placemark_.hasPosition && !inRoute_ && !inTrack_) {
            // Noted only outside routes and tracks, so an empty line string is not reported as a
            // placemark without a position.
            placemark_.coordinatesLine = line;
        }
        if (inRoute_)
            for (const QPointF& p : points)
                sink_.routePoint(p);
        if (inTrack_) {
            sink_.trackStart();
            // Points beyond the last time get an invalid one. With three points and two times, the
            // third has none.
            for (std::size_t i = 0; i < points.size(); ++i)
                sink_.trackPoint(points[i], rgba_, i < times_.size() ? times_[i] : QDateTime());
            // Times and track state serve one coordinates element, so a second line string in the
            // placemark starts a new track without times.
            times_.clear();
            inTrack_ = false;
        }
    }

    void notRead(const QString& element, qint64 line) { sink_.notRead(element, line); }

private:
    KMLReader::Sink& sink_;
    KMLPlacemark placemark_;
    bool inPlacemark_ = false;
    bool inRoute_ = false;
    bool inTrack_ = false;
    QString routeName_;
    std::vector<QDateTime> times_; // of the track line in this placemark, a point each
    // Placemarks the sink took during this replay. It only grows, so once it is above zero
    // unmarked line strings stay routes to the end.
    qsizetype delivered_ = 0;
    float rgba_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

} // namespace

// Walks the XML (element names compared exactly) and keeps the elements the Walker acts on.
class KMLRecorder {
public:
    KMLRecorder(QXmlStreamReader& xml, KMLDocument& document) : xml_(xml), d_(document) {}

    void run() { formats::walkElements(xml_, text_, *this, false); }
    std::stop_token stop_;

private:
    // walkElements calls start() and end(), which are private here.
    template <class W>
    friend void formats::walkElements(QXmlStreamReader&, QString&, W&, bool);

    void start()
    {
        // Drops the white space and text that stood before a child element, so that an element's
        // text holds only what follows the last tag inside it.
        text_.clear();
        // Raising a parser error ends the walk at its next atEnd() test and makes the document
        // count as not whole, by the same path as broken XML. A stop is noticed only at a start
        // tag.
        if (stop_.stop_requested()) {
            xml_.raiseError(QStringLiteral("the read was stopped"));
            return;
        }
        const QStringView name = xml_.qualifiedName();
        if (name == u"Placemark") {
            event(KMLDocument::Element::placemarkStart, 0);
        } else if (name == u"LineString") {
            event(KMLDocument::Element::lineStringStart, 0);
        } else if (KMLReader::isTimedTrack(name)) {
            // The index is the table's size before the entry is added, so it names the entry of
            // the next line; event first, then push, or the index is one too high.
            event(KMLDocument::Element::notRead, std::uint32_t(d_.notRead_.size()));
            d_.notRead_.emplace_back(name.toString(), xml_.lineNumber());
        }
    }

    void end()
    {
        const QStringView name = xml_.qualifiedName();
        if (name == u"Placemark")
            event(KMLDocument::Element::placemarkEnd, 0);
        else if (name == u"name")
            text(KMLDocument::Element::name);
        else if (name == u"description")
            text(KMLDocument::Element::description);
        else if (name == u"href")
            text(KMLDocument::Element::href);
        else if (name == u"color")
            text(KMLDocument::Element::color);
        else if (name == QLatin1String(KMLReader::kTrackTimes))
            text(KMLDocument::Element::trackTimes);
        else if (name == QLatin1String(KMLReader::kTrackEnd))
            event(KMLDocument::Element::trackEnd, 0);
        else if (name == u"coordinates") {
            event(KMLDocument::Element::coordinates, std::uint32_t(d_.tuples_.size()));
            d_.tuples_.push_back(KMLReader::tuples(text_));
            // Pushed together with the positions, even when there are none, so that one index
            // serves both tables. The line is that of the end tag.
            d_.tupleLines_.push_back(xml_.lineNumber());
        }
    }

    void event(KMLDocument::Element element, std::uint32_t index) { d_.events_.push_back({element, index}); }
    void text(KMLDocument::Element element)
    {
        event(element, std::uint32_t(d_.texts_.size()));
        d_.texts_.push_back(text_);
    }

    QXmlStreamReader& xml_;
    KMLDocument& d_;
    QString text_;
};

KMLDocument KMLDocument::read(QIODevice& device, std::stop_token stop)
{
    KMLDocument document;
    QXmlStreamReader xml(&device);
    // Names keep their prefix as written, which the comparisons with "marlix:times" need, and a
    // prefix the file never declared is not an error.
    xml.setNamespaceProcessing(false);
    KMLRecorder recorder(xml, document);
    recorder.stop_ = std::move(stop);
    recorder.run();
    document.whole_ = !xml.hasError();
    if (xml.hasError())
        document.error_ = QStringLiteral("line %1, column %2: %3")
                              .arg(xml.lineNumber())
                              .arg(xml.columnNumber())
                              .arg(xml.errorString());
    return document;
}

// Not whole and without events: a replay of it calls nothing on the sink.
KMLDocument KMLDocument::failed(const QString& error)
{
    KMLDocument document;
    document.error_ = error;
    return document;
}

void KMLDocument::replay(KMLReader::Sink& sink) const
{
    // A new walker for each replay: no state is left over from an earlier one, and the document
    // itself is not changed.
    Walker walker(sink);
    for (const Event& e : events_) {
        switch (e.element) {
        case Element::placemarkStart:
            walker.placemarkStart();
            break;
        case Element::lineStringStart:
            walker.lineStringStart();
            break;
        case Element::placemarkEnd:
            walker.placemarkEnd();
            break;
        case Element::name:
            walker.name(texts_[e.index]);
            break;
        case Element::description:
            walker.description(texts_[e.index]);
            break;
        case Element::href:
            walker.href(texts_[e.index]);
            break;
        case Element::color:
            walker.color(texts_[e.index]);
            break;
        case Element::trackTimes:
            walker.trackTimes(texts_[e.index]);
            break;
        case Element::trackEnd:
            walker.trackEnd();
            break;
        case Element::coordinates:
            walker.coordinates(tuples_[e.index], tupleLines_[e.index]);
            break;
        case Element::notRead:
            walker.notRead(notRead_[e.index].first, notRead_[e.index].second);
            break;
        }
    }
}

bool KMLReader::read(QIODevice& device, Sink& sink, QString* error)
{
    const KMLDocument document = KMLDocument::read(device);
    // Replayed before the error is looked at, so the sink gets what came before the break. `error`
    // may be null and is written only on failure.
    document.replay(sink);
    if (!document.whole() && error)
        *error = document.error();
    return document.whole();
}

} // namespace marlix
