#include "navdata/formats/GPXReader.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <cmath>

namespace marlix {

std::optional<double> GPXReader::coordinate(QStringView text, double limit)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < -limit || v > limit)
        return std::nullopt;
    return v;
}

QDateTime GPXReader::parseTime(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2}):(\d{2})(?:[.,]\d+)?)?\s*(?:(Z|z)|([+-])(\d{2})(?::?(\d{2}))?)?$)"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time = m.captured(4).isEmpty()
        ? QTime(0, 0)
        : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    QDateTime utc(date, time, Qt::UTC);
    if (!m.captured(8).isEmpty()) {
        const int hours = m.captured(9).toInt();
        const int minutes = m.captured(10).toInt();
        if (hours > 23 || minutes > 59)
            return {};
        const int offset = (hours * 3600 + minutes * 60) * (m.captured(8) == QLatin1String("-") ? -1 : 1);
        utc = utc.addSecs(-offset);
    }
    return utc;
}

namespace {

class Walker {
public:
    Walker(QXmlStreamReader& xml, GPXReader::Sink& sink) : xml_(xml), sink_(sink) {}

    void run()
    {
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::StartElement:
                start();
                break;
            case QXmlStreamReader::EndElement:
                end();
                text_.clear();
                break;
            case QXmlStreamReader::Characters:
                text_ += xml_.text();
                break;
            default:
                break;
            }
        }
    }

private:
    void readPosition(bool& has, QPointF& position)
    {
        const QXmlStreamAttributes a = xml_.attributes();
        const auto lat = GPXReader::coordinate(a.value(QLatin1String("lat")), 90.0);
        const auto lon = GPXReader::coordinate(a.value(QLatin1String("lon")), 180.0);
        has = lat && lon;
        position = has ? QPointF(*lon, *lat) : QPointF();
    }

    void start()
    {
        text_.clear();
        const QStringView name = xml_.qualifiedName();
        if (name == u"wpt" || name == u"rtept") {
            point_ = GPXPoint();
            inPoint_ = true;
            readPosition(point_.hasPosition, point_.position);
        } else if (name == u"rte") {
            inRoute_ = true;
            routeName_.clear();
            sink_.routeStart();
        } else if (name == u"trkseg") {
            sink_.segmentStart();
        } else if (name == u"trkpt") {
            track_ = GPXTrackPoint();
            inTrack_ = true;
            readPosition(track_.hasPosition, track_.position);
        }
    }

    void end()
    {
        const QStringView name = xml_.qualifiedName();
        if (name == u"wpt") {
            if (inPoint_)
                sink_.waypoint(point_);
            inPoint_ = false;
        } else if (name == u"rtept") {
            if (inPoint_ && inRoute_)
                sink_.routePoint(point_);
            inPoint_ = false;
        } else if (name == u"rte") {
            if (inRoute_)
                sink_.routeEnd(routeName_);
            inRoute_ = false;
        } else if (name == u"trkpt") {
            if (inTrack_)
                sink_.trackPoint(track_);
            inTrack_ = false;
        } else if (name == u"name") {
            if (inPoint_ && point_.name.isEmpty())
                point_.name = text_;
            if (inRoute_ && routeName_.isEmpty())
                routeName_ = text_;
        } else if (name == u"desc") {
            if (inPoint_) {
                point_.description = text_;
            }
        } else if (name == u"cmt") {
            if (inPoint_ && point_.description.isEmpty())
                point_.description = text_;
        } else if (name == u"sym") {
            if (inPoint_)
                point_.icon = text_.trimmed();
        } else if (name == u"type") {
            const QString type = text_.trimmed();
            if (inPoint_ && type == QLatin1String("Tide Station"))
                point_.icon = QStringLiteral("TIDESTATION");
            else if (inPoint_ && type == QLatin1String("Current Station"))
                point_.icon = QStringLiteral("CURRENTSTATION");
        } else if (name == u"time") {
            if (inTrack_) {
                const QDateTime t = GPXReader::parseTime(text_);
                if (t.isValid())
                    track_.time = t;
            }
        } else if (name == u"course") {
            if (inTrack_)
                track_.cog = number(track_.cog);
        } else if (name == u"speed") {
            if (inTrack_) {
                const float mps = number(kNone);
                if (mps != kNone)
                    track_.sog = mps / 0.5144f;
            }
        }
    }

    // The text as a float; `otherwise` when it is no finite number.
    float number(float otherwise) const
    {
        bool ok = false;
        const float v = text_.trimmed().toFloat(&ok);
        return ok && std::isfinite(v) ? v : otherwise;
    }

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
    QXmlStreamReader xml(&device);
    xml.setNamespaceProcessing(false);
    Walker walker(xml, sink);
    walker.run();
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("line %1, column %2: %3")
                         .arg(xml.lineNumber())
                         .arg(xml.columnNumber())
                         .arg(xml.errorString());
        return false;
    }
    return true;
}

} // namespace marlix
