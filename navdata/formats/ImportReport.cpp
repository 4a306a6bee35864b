/*
 * Tallies what an import took in or turned away, then words the result for the user. The tallies
 * fill through refuse(), listedAlready() and merged(), which share one pattern: a short list of
 * texts beside a full count. ImportMessage::of() reads the finished report together with the
 * importer's answer and chooses between nothing found, complete and refused. show() displays the
 * strings that of() built.
 */
#include "navdata/formats/ImportReport.h"

#include "core/Alert.h"
#include "navdata/ChartMarkersModel.h"
#include "platform/Bundle.h"

#include <QFileInfo>

namespace marlix::formats {

namespace {

QString localized(const char* key) { return Bundle::localizedString(QString::fromLatin1(key)); }

} // namespace

void ImportReport::refuse(const QString& what)
{
    // The texts stop at kNamed but the count goes on: ten refusals leave eight texts and a count
    // of 10, and of() reports the difference, 2, as a number.
    if (refused.size() < kNamed)
        refused << what;
    ++refusedCount;
}

void ImportReport::listedAlready(const QString& what)
{
    if (alreadyListed.size() < kNamed)
        alreadyListed << what;
    ++alreadyListedCount;
}

void ImportReport::merged(const QString& name)
{
    if (mergedByName.size() < kNamed)
        mergedByName << QStringLiteral("“%1”").arg(name);
    ++mergedByNameCount;
}

bool ImportReport::empty() const
{
    // Merges need no test of their own, because a waypoint merged by name is counted in waypoints
    // too.
    return waypoints == 0 && routes == 0 && trackPoints == 0 && pointsNotTaken == 0 && refusedCount == 0 &&
           alreadyListedCount == 0;
}

QString ImportReport::mergedText() const
{
    if (mergedByNameCount == 0)
        return QString();
    QString names = mergedByName.join(QStringLiteral(", "));
    if (mergedByNameCount > mergedByName.size())
        names += QLatin1Char(' ') + localized("NSImportMoreListed").arg(mergedByNameCount - mergedByName.size());
    return localized("NSImportMergedByName").arg(names);
}

bool ImportReport::tellsMoreThanTheLists() const
{
    return refusedCount > 0 || mergedByNameCount > 0;
}

ImportMessage ImportMessage::of(const QString& path, bool ok, const QString& error, const ImportReport& report)
{
    const QString file = QFileInfo(path).fileName();
    ImportMessage m;
    // A failure with an error text must reach the user even when the report is empty, so it passes
    // over the nothing-found answer. A failure without a text and with an empty report ends there.
    const bool broken = !ok && !error.isEmpty();
    if (!broken && report.empty()) {
        m.text = localized("NSImportNothingFound").arg(file);
        m.informative = localized("NSImportNothingFoundInfo");
        return m;
    }
    // Refusals warn even when `ok` is true, and a false `ok` warns even without refusals. In the
    // first case `error` may be empty.
    m.warning = !ok || report.refusedCount > 0;
    m.text = m.warning ? ChartMarkersModel::importRefusedMessage(path, error)
                       : localized("NSImportComplete");
    QStringList lines;
    lines << localized("NSImportTakenIn")
                     .arg(file)
                     .arg(report.waypoints)
                     .arg(report.routes)
                     .arg(report.trackPoints);
    if (report.refusedCount > 0) {
        lines << localized("NSImportNotTakenIn");
        for (const QString& r : report.refused)
            lines << QStringLiteral("• ") + r;
        if (report.refusedCount > report.refused.size())
            lines << localized("NSImportMoreNotTakenIn").arg(report.refusedCount - report.refused.size());
    }
    if (report.pointsNotTaken > 0)
        lines << localized("NSImportPointsLeftOut").arg(report.pointsNotTaken);
    if (report.alreadyListedCount > 0) {
        QString listed = report.alreadyListed.join(QStringLiteral(", "));
        if (report.alreadyListedCount > report.alreadyListed.size())
            listed += QLatin1Char(' ') + localized("NSImportMoreListed").arg(report.alreadyListedCount - report.alreadyListed.size());
        lines << localized("NSImportAlreadyListed").arg(listed);
    }
    if (report.mergedByNameCount > 0)
        lines << report.mergedText();
    m.informative = lines.join(QLatin1Char('\n'));
    return m;
}

void ImportMessage::show(QWidget* window) const
{
    Alert::showMessage(window, text, informative, warning ? Alert::Icon::warning : Alert::Icon::information);
}

} // namespace marlix::formats
