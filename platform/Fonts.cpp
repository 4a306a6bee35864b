#include "platform/Fonts.h"

#include "platform/Log.h"

#include <QFontInfo>
#include <QGuiApplication>

#include <cmath>
#include <algorithm>
#include <utility>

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

QString Fonts::standInFamily(const QString& family)
{
    static const std::pair<const char*, const char*> kStandIns[] = {
        {"American Typewriter", "Courier Prime"},
        {"Kodchasan", "URW Gothic"},
        {"Apple Chancery", "Z003"},
    };
    for (const auto& [asked, used] : kStandIns) {
        if (family == QLatin1String(asked))
            return QString::fromLatin1(used);
    }
    return family;
}

QFont Fonts::named(const QString& family, qreal size)
{
    QFont font(standInFamily(family));
    font.setPixelSize(std::max(1, int(std::lround(size))));
    return font;
}

} // namespace marlix
