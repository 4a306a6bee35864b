/*
 * Turns a GPX document into calls on a Sink, in document order, holding only the point and route
 * name being read. formats::readDocument works through a Walker, whose start() opens a point,
 * route or segment and whose end() fills in fields from the element's text and delivers the item
 * at its closing tag. The flags for being inside a point, route or track point decide where a
 * shared child element such as a name belongs. Number, coordinate and time parsing are static
 * helpers, used by the Walker for attributes and text.
 */
#include "navdata/formats/GPXReader.h"

#include "navdata/formats/XmlElements.h"

#include <QIODevice>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace marlix {

std::optional<double> GPXReader::number(QStringView text)
{
    text = text.trimmed();
    // The plain form "-?digits[.digits]" by hand: Qt's reader costs a third of a track import.
    // Both round correctly, so they agree; anything else ("+", exponents, "nan", very long
    // numbers) goes through Qt's reader as before.
    constexpr qsizetype kLongest = 32; // no float overflow or underflow within this length
    if (!text.isEmpty() && text.size() <= kLongest) {
        char plain[kLongest];
        qsizetype at = 0;
        if (text[0] == u'-')
            plain[at++] = '-';
        const qsizetype whole = at;
        while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
            plain[at] = char(text[at].unicode());
            ++at;
        }
        bool plainForm = at > whole;
        if (plainForm && at < text.size() && text[at] == u'.') {
            plain[at++] = '.';
            const qsizetype fraction = at;
            while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
                plain[at] = char(text[at].unicode());
                ++at;
            }
            plainForm = at > fraction;
        }
        if (plainForm && at == text.size()) {
            double v = 0.0;
            const auto [end, ec] = std::from_chars(plain, plain + at, v);
            if (ec == std::errc() && end == plain + at)
                return v;
        }
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<double> GPXReader::coordinate(QStringView text, double limit)
{
    const std::optional<double> v = number(text);
    // NaN passes both range comparisons, so it takes the isfinite test to keep it out. The limits
    // themselves are allowed: a latitude of exactly 90 is good.
    if (!v || !std::isfinite(*v) || *v < -limit || *v > limit)
        return std::nullopt;
    return v;
}

namespace {

// Reads `n` digits at `at`; -1 when any is not a digit or the text ends.
int digits(QStringView t, qsizetype at, int n)
{
    // Tested before a character is read, so callers may ask for a field past the end of a short
    // text.
    if (at + n > t.size())
        return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const char16_t c = t[at + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

} // namespace

// By hand: one call per track point, where a regular expression costs more than the rest of the
// point together.
QDateTime GPXReader::parseTime(const QString& text)
{
    const QStringView t = QStringView(text).trimmed();
    const int year = digits(t, 0, 4);
    const int month = digits(t, 5, 2);
    const int day = digits(t, 8, 2);
    // The digit tests come first: a day that could be read proves at least 10 characters, so t[4]
    // and t[7] exist.
    if (year < 0 || month < 0 || day < 0 || t[4] != u'-' || t[7] != u'-')
        return {};
    const QDate date(year, month, day);
    QTime time(0, 0);
    qsizetype at = 10;
    // A blank separates date and time only when a digit follows. Otherwise the loop below skips
    // it, so "2024-05-01 Z" is a date with a zone.
    if (at < t.size() && (t[at] == u'T' || t[at] == u' ') && at + 1 < t.size() && t[at + 1].isDigit()) {
        const int h = digits(t, 11, 2);
        const int m = digits(t, 14, 2);
        const int sec = digits(t, 17, 2);
        if (h < 0 || m < 0 || sec < 0 || t[13] != u':' || t[16] != u':')
            return {};
        time = QTime(h, m, sec);
        at = 19;
        if (at < t.size() && (t[at] == u'.' || t[at] == u',')) {
            ++at;
            const qsizetype first = at;
            while (at < t.size() && t[at].isDigit())
                ++at;
            if (at == first)
                return {};
        }
    }
    while (at < t.size() && t[at].isSpace())
        ++at;
    int offset = 0;
    if (at < t.size()) {
        const QChar c = t[at];
        if (c == u'Z' || c == u'z') {
            ++at;
        } else if (c == u'+' || c == u'-') {
            const int hours = digits(t, at + 1, 2);
            if (hours < 0 || hours > 23)
                return {};
            // Past the sign and the two hour digits. Minutes may be missing, but what follows must
            // be two digits, with or without a colon: "+0530" and "+05:30" both give 5 * 3600 + 30
            // * 60 = 19800.
            at += 3;
            int minutes = 0;
            if (at < t.size()) {
                if (t[at] == u':')
                    ++at;
                minutes = digits(t, at, 2);
                if (minutes < 0 || minutes > 59)
                    return {};
                at += 2;
            }
            offset = (hours * 3600 + minutes * 60) * (c == u'-' ? -1 : 1);
        }
    }
    // Text left over refuses the whole. The digit tests let 2023-02-30 and 24:00:00 through; QDate
    // and QTime find them invalid here.
    if (at != t.size() || !date.isValid() || !time.isValid())
        return {};
    // The offset says how far local time is ahead of UTC, so it is subtracted: 12:00:00+02:00 has
    // offset 7200 and becomes 10:00:00 UTC.
    return QDateTime(date, time, Qt::UTC).addSecs(-offset);
}

namespace {

enum class Tag { other, wpt, rtept, rte, trkseg, trkpt, name, desc, cmt, sym, type, time, course, speed };

// Exact comparison inline: QStringView's operator== is a library call per name.
template <qsizetype N> bool is(QStringView n, const char16_t (&s)[N])
{
    return n.size() == N - 1 &&
           std::char_traits<char16_t>::compare(reinterpret_cast<const char16_t*>(n.utf16()), s, N - 1) == 0;
}

// The element's tag among those read, by length first: this runs for every start and end.
Tag tagOf(QStringView n)
{
    switch (n.size()) {
    case 3:
        if (is(n, u"wpt"))
            return Tag::wpt;
        if (is(n, u"rte"))
            return Tag::rte;
        if (is(n, u"cmt"))
            return Tag::cmt;
        if (is(n, u"sym"))
            return Tag::sym;
        break;
    case 4:
        if (is(n, u"name"))
            return Tag::name;
        if (is(n, u"desc"))
            return Tag::desc;
        if (is(n, u"type"))
            return Tag::type;
        if (is(n, u"time"))
            return Tag::time;
        break;
    case 5:
        if (is(n, u"rtept"))
            return Tag::rtept;
        if (is(n, u"trkpt"))
            return Tag::trkpt;
        if (is(n, u"speed"))
            return Tag::speed;
        break;
    case 6:
        if (is(n, u"trkseg"))
            return Tag::trkseg;
        if (is(n, u"course"))
            return Tag::course;
        break;
    default:
        break;
    }
    return Tag::other;
}

// The handler given to formats::walkElements, which is a friend so that it can reach the private
// start() and end(). The flags are set at a start tag and cleared at its end tag, so a child
// outside the elements of interest, such as the name of a track, changes nothing.
class Walker {
public:
    Walker(QXmlStreamReader& xml, GPXReader::Sink& sink) : xml_(xml), sink_(sink) {}

    void run() { formats::walkElements(xml_, text_, *this, true); }

private:
    template <class W>
    friend void formats::walkElements(QXmlStreamReader&, QString&, W&, bool);

    void readPosition(bool& has, QPointF& position, qint64& line)
    {
        const QXmlStreamAttributes a = xml_.attributes();
        const auto lat = GPXReader::coordinate(a.value(QLatin1String("lat")), 90.0);
        const auto lon = GPXReader::coordinate(a.value(QLatin1String("lon")), 180.0);
        // Half a position is none: a good lat with a bad lon drops both and keeps the line
        // instead.
        has = lat && lon;
        position = has ? QPointF(*lon, *lat) : QPointF();
        if (!has)
            line = xml_.lineNumber();
    }

    void start()
    {
        // QXmlStreamReader goes no further after a raised error, so a stop leaves the walk the way
        // malformed XML does.
        if (sink_.stopRequested()) {
            xml_.raiseError(QStringLiteral("the read was stopped"));
            return;
        }
        text_.resize(0);
        const Tag tag = tagOf(xml_.qualifiedName());
        if (tag == Tag::wpt || tag == Tag::rtept) {
            // Waypoints and route points share point_, so it is built afresh; nothing of the
            // previous point carries over.
            point_ = GPXPoint();
            inPoint_ = true;
            readPosition(point_.hasPosition, point_.position, point_.line);
        } else if (tag == Tag::rte) {
            inRoute_ = true;
            routeName_.clear();
            sink_.routeStart();
        } else if (tag == Tag::trkseg) {
            sink_.segmentStart();
        } else if (tag == Tag::trkpt) {
            track_ = GPXTrackPoint();
            inTrack_ = true;
            readPosition(track_.hasPosition, track_.position, track_.line);
        }
    }

    void end()
    {
        const Tag tag = tagOf(xml_.qualifiedName());
        if (tag == Tag::other)
            return;
        if (tag == Tag::wpt) {
            if (inPoint_)
                sink_.waypoint(point_);
            inPoint_ = false;
        } else if (tag == Tag::rtept) {
            if (inPoint_ && inRoute_)
                sink_.routePoint(point_);
            inPoint_ = false;
        } else if (tag == Tag::rte) {
            if (inRoute_)
                sink_.routeEnd(routeName_);
            inRoute_ = false;
        } else if (tag == Tag::trkpt) {
            if (inTrack_)
                sink_.trackPoint(track_);
            inTrack_ = false;
        } else if (tag == Tag::name) {
            // Inside a route point both tests can hold: the name goes to the point, and to the
            // route too if that has none yet. For each, the first name that is not empty wins.
            if (inPoint_ && point_.name.isEmpty())
                point_.name = text();
            if (inRoute_ && routeName_.isEmpty())
                routeName_ = text();
        } else if (tag == Tag::desc) {
            // Overwrites what a "cmt" left, while "cmt" fills only an empty description, so "desc"
            // wins in either order.
            if (inPoint_) {
                point_.description = text();
            }
        } else if (tag == Tag::cmt) {
            if (inPoint_ && point_.description.isEmpty())
                point_.description = text();
        } else if (tag == Tag::sym) {
            if (inPoint_)
                point_.icon = text().trimmed();
        } else if (tag == Tag::type) {
            const QString type = text_.trimmed();
            if (inPoint_ && type == QLatin1String("Tide Station"))
                point_.icon = QStringLiteral("TIDESTATION");
            else if (inPoint_ && type == QLatin1String("Current Station"))
                point_.icon = QStringLiteral("CURRENTSTATION");
        } else if (tag == Tag::time) {
            if (inTrack_) {
                const QDateTime t = GPXReader::parseTime(text_);
                if (t.isValid())
                    track_.time = t;
            }
        } else if (tag == Tag::course) {
            if (inTrack_)
                track_.cog = number(track_.cog);
        } else if (tag == Tag::speed) {
            if (inTrack_) {
                // kNone doubles as the mark for an unreadable number, so sog then keeps its value.
                // Metres per second become knots: 5.144 / 0.5144 = 10.
                const float mps = number(kNone);
                if (mps != kNone)
                    track_.sog = mps / 0.5144f;
            }
        }
    }

    // The text as a float; `otherwise` when it is no finite number.
    float number(float otherwise) const
    {
        const std::optional<double> plain = GPXReader::number(text_);
        if (!plain)
            return otherwise;
        // As QString::toFloat: a finite double beyond float's range, or one that underflows
        // to zero, is no number.
        const double d = *plain;
        if (!std::isfinite(d) || std::fabs(d) > double(std::numeric_limits<float>::max()))
            return otherwise;
        const float v = float(d);
        if (d != 0.0 && v == 0.0f)
            return otherwise;
        return v;
    }

    // The element's text as the lists have always had it: null when empty.
    QString text() const { return text_.isEmpty() ? QString() : text_; }

    static constexpr float kNone = -1000.0f;

    QXmlStreamReader& xml_;
    GPXReader::Sink& sink_;
    QString text_;
    GPXPoint point_;
    bool inPoint_ = false;
    bool inRoute_ = false;
    QString routeName_;
    GPXTrackPoint track_;
    bool inTrack_ = false;
};

} // namespace

bool GPXReader::read(QIODevice& device, Sink& sink, QString* error)
{
    return formats::readDocument<Walker>(device, sink, error);
}

} // namespace marlix
