#include "platform/Fonts.h"

#include "platform/Log.h"

#include <QFontInfo>
#include <QGuiApplication>

#include <cmath>
#include <algorithm>

namespace marlix {

namespace {

struct Resolution {
    QString family;
    bool matches = false;
};

const Resolution& resolution()
{
    static const Resolution r = [] {
        Resolution out;
        QFont font(Fonts::chartFamily());
        font.setPixelSize(12);
        out.family = QFontInfo(font).family();
        // Qt names the foundry when several provide a family: "Nimbus Sans [urw]".
        QString bare = out.family;
        if (const qsizetype bracket = bare.indexOf(QStringLiteral(" ["));
            bracket > 0 && bare.endsWith(u']'))
            bare.truncate(bracket);
        out.family = bare;
        out.matches = bare.compare(Fonts::chartFamily(), Qt::CaseInsensitive) == 0;
        if (!out.matches)
            qCWarning(lcPlatform).noquote()
                << "chart text font" << Fonts::chartFamily() << "is not installed; using" << out.family
                << "(text widths will differ; install fonts-urw-base35)";
        return out;
    }();
    return r;
}

} // namespace

QString Fonts::chartFamily() { return QStringLiteral("Nimbus Sans"); }

QFont Fonts::chartFont(qreal size)
{
    if (QGuiApplication::instance())
        resolution();
    QFont font(chartFamily());
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

bool Fonts::checkChartFamily() { return resolution().matches; }

QString Fonts::resolvedChartFamily() { return resolution().family; }

namespace {

struct StandIn {
    const char* asked;
    const char* used;
    bool bold;  // the stand-in's regular face is lighter than the face asked for
};

// Debian's Courier Prime (fonts-courier-prime) would suit "American Typewriter" better, but its
// files all call themselves regular, so the italic face is as likely to be drawn.
constexpr StandIn kStandIns[] = {
    {"American Typewriter", "Nimbus Mono PS", true},
    {"Kodchasan", "URW Gothic", false},
    {"Apple Chancery", "Z003", false},
};

const StandIn* standInOf(const QString& family)
{
    for (const StandIn& s : kStandIns) {
        if (family == QLatin1String(s.asked))
            return &s;
    }
    return nullptr;
}

} // namespace

QString Fonts::standInFamily(const QString& family)
{
    const StandIn* s = standInOf(family);
    return s ? QString::fromLatin1(s->used) : family;
}

QFont Fonts::named(const QString& family, qreal size)
{
    QFont font(standInFamily(family));
    font.setPixelSize(std::max(1, int(std::lround(size))));
    if (const StandIn* s = standInOf(family); s && s->bold)
        font.setWeight(QFont::Bold);
    return font;
}

} // namespace marlix
