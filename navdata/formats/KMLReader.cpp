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
    for (QStringView tuple : QStringView(simplified).split(u' ', Qt::SkipEmptyParts)) {
        const QList<QStringView> parts = tuple.split(u',');
        if (parts.size() < 2)
            continue;
        const auto lon = GPXReader::coordinate(parts[0], 180.0);
        const auto lat = GPXReader::coordinate(parts[1], 90.0);
        if (lon && lat)
            out.emplace_back(*lon, *lat);
    }
    return out;
}

std::optional<std::array<float, 4>> KMLReader::color(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.size() != 8)
        return std::nullopt;
    std::array<int, 4> v{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[std::size_t(i)] = t.mid(i * 2, 2).toInt(&ok, 16);
        if (!ok || t[i * 2] == u'+' || t[i * 2] == u'-')
            return std::nullopt;
    }
    // aa bb gg rr
    return std::array<float, 4>{v[3] / 255.0f, v[2] / 255.0f, v[1] / 255.0f, v[0] / 255.0f};
}

namespace {

class Walker {
public:
    Walker(QXmlStreamReader& xml, KMLReader::Sink& sink) : xml_(xml), sink_(sink) {}

    void run() { formats::walkElements(xml_, text_, *this, false); }

private:
    template <class W>
    friend void formats::walkElements(QXmlStreamReader&, QString&, W&, bool);

    void start()
    {
        text_.clear();
        const QStringView name = xml_.qualifiedName();
        if (name == u"Placemark") {
            placemark_ = KMLPlacemark();
            inPlacemark_ = true;
        } else if (name == u"LineString") {
            if (delivered_ > 0) {
                inRoute_ = true;
                routeName_.clear();
                if (inPlacemark_) {
                    routeName_ = placemark_.name;
                    inPlacemark_ = false;
                }
            } else {
                inTrack_ = true;
            }
        }
    }

    void end()
    {
        const QStringView name = xml_.qualifiedName();
        if (name == u"Placemark") {
            if (inPlacemark_ && sink_.placemark(placemark_))
                ++delivered_;
            inPlacemark_ = false;
            if (inRoute_)
                sink_.routeEnd(routeName_);
            inRoute_ = false;
        } else if (name == u"name") {
            if (inPlacemark_ && placemark_.name.isEmpty())
                placemark_.name = text_;
        } else if (name == u"description") {
            if (inPlacemark_)
                placemark_.description = text_;
        } else if (name == u"href") {
            if (inPlacemark_) {
                QString last = text_.trimmed();
                last = last.mid(last.lastIndexOf(u'/') + 1);
                const qsizetype dot = last.lastIndexOf(u'.');
                if (dot >= 0)
                    last.truncate(dot);
                if (!last.isEmpty())
                    placemark_.icon = last;
            }
        } else if (name == u"color") {
            if (const auto c = KMLReader::color(text_))
                std::copy(c->begin(), c->end(), rgba_);
        } else if (name == u"coordinates") {
            const std::vector<QPointF> points = KMLReader::tuples(text_);
            if (inPlacemark_ && !points.empty()) {
                placemark_.position = points.front();
                placemark_.hasPosition = true;
            }
            if (inRoute_)
                for (const QPointF& p : points)
                    sink_.routePoint(p);
            if (inTrack_) {
                for (const QPointF& p : points)
                    sink_.trackPoint(p, rgba_);
                inTrack_ = false;
            }
        }
    }

    QXmlStreamReader& xml_;
    KMLReader::Sink& sink_;
    QString text_;
    KMLPlacemark placemark_;
    bool inPlacemark_ = false;
    bool inRoute_ = false;
    bool inTrack_ = false;
    QString routeName_;
    qsizetype delivered_ = 0;
    float rgba_[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

} // namespace

bool KMLReader::read(QIODevice& device, Sink& sink, QString* error)
{
    return formats::readDocument<Walker>(device, sink, error);
}

} // namespace marlix
