/*
 * Shows a speed held in knots in the unit set in the shared UnitsModel, and reads typed text back
 * as a bare number.
 */
#include "core/NSSogFormatter.h"

#include "core/UnitsModel.h"
#include "platform/Format.h"
#include "platform/QFormat.h"

#include <QRegularExpression>

namespace marlix {

std::optional<QString> NSSogFormatter::stringForObjectValue(const QVariant& value) const
{
    const std::optional<float> v = floatValue(value);
    if (!v)
        return QString(QLatin1String(""));
    const double knots = *v;
    switch (UnitsModel::units()->boatSpeedUnits()) {
    case 0:
        // Only knots can drop their suffix; the other units ignore showUnits_.
        return showUnits_ ? qformat("%.1f KTS", knots) : qformat("%.1f", knots);
    case 1:
        return qformat("%.1f MPH", knots * UnitFactors::mphPerKnot);
    case 2:
        return qformat("%.1f KM/H", knots * UnitFactors::kphPerKnot);
    default:
        return QString(QLatin1String(""));
    }
}

bool NSSogFormatter::getObjectValue(QVariant& object, const QString& string, QString*) const
{
    // One plain decimal number: no units, no exponent, no "inf".
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)$"));
    QString text = string.trimmed();
    if (!number.match(text).hasMatch())
        return false;
    // The plus goes first so that the next test sees the leading point: "+.5" becomes ".5", then
    // "0.5".
    if (text.startsWith(u'+'))
        text.remove(0, 1);
    if (text.startsWith(u'.') || text.startsWith(QLatin1String("-.")))
        text.insert(text.indexOf(u'.'), u'0');
    if (text.endsWith(u'.'))
        text.chop(1);
    double v = 0;
    // The pattern lets a minus through, so "-5" is refused here, as is 100; object stays untouched
    // on failure.
    if (!parseDouble(text.toStdString(), v) || !(v >= 0 && v < 100))
        return false;
    object = QVariant(v);
    return true;
}

} // namespace marlix
