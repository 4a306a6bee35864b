// navdata-convert [--position-format N] IN OUT.gpx|OUT.csv: reads a GPX, KML, KMZ or CSV file
// through the program's own readers into the waypoint, route and track lists (a private settings
// folder, no window) and writes them with the program's writers: GPX (waypoints, routes, the
// track list), or CSV (the waypoints as a waypoint file in position format N; the track list as
// a track file when the input was one). A CSV file whose first field is a date is read as a
// track file, any other as a waypoint file in position format N (0-3, default 0).
// Exit 0 only when the input was read whole and the output written; 1 with a message naming
// the file and what was wrong otherwise (a file the readers could not open, or elements and
// lines they left out, such as KML tracks written as <gx:Track>: nothing is written then, as an
// output of part of the input would pass for the whole of it); 2 for a usage error. Waypoints
// the input gave under one name, which the lists hold as one, are named on standard error
// (the import's rule, not a fault: exit 0).

#include "core/UnitsModel.h"
#include "navdata/RoutesModel.h"
#include "navdata/TracksModel.h"
#include "navdata/WaypointController.h"
#include "navdata/WaypointsModel.h"
#include "navdata/formats/CSVExport.h"
#include "navdata/formats/CSVReader.h"
#include "navdata/formats/GPXExport.h"
#include "navdata/formats/GPXImport.h"
#include "navdata/formats/ImportReport.h"
#include "navdata/formats/KMLImport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace marlix;

namespace {

bool isTrackCSV(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString first = QString::fromUtf8(file.readLine(1024));
    const QString field = first.section(u',', 0, 0).trimmed();
    return CSVReader::trackDate(field).isValid();
}

} // namespace

int main(int argc, char** argv)
{
    int format = 0;
    int at = 1;
    if (argc >= 3 && std::string(argv[1]) == "--position-format") {
        format = std::atoi(argv[2]);
        at = 3;
    }
    const QString out = argc - at == 2 ? QString::fromLocal8Bit(argv[at + 1]) : QString();
    if (argc - at != 2 || format < 0 || format > 3 || !(GPXExport::isGPX(out) || CSVExport::isCSV(out))) {
        std::fprintf(stderr, "usage: navdata-convert [--position-format 0-3] IN OUT.gpx|OUT.csv\n");
        return 2;
    }
    // A private settings and library folder: nothing of the user's is read or written.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "navdata-convert: cannot make a private folder\n");
        return 1;
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    QDir(home.path()).mkdir(QStringLiteral("runtime"));
    QFile::setPermissions(home.filePath(QStringLiteral("runtime")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.filePath(QStringLiteral("runtime"))));
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UnitsModel::units()->setPositionFormatUnits(uint32_t(format));

    // A message the readers show goes to standard error instead of a window.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            std::fprintf(stderr, "navdata-convert: %s\n", qPrintable(box->text().replace(u'\n', u' ')));
            box->accept();
        }
    });
    answer.start(0);

    const QString in = QString::fromLocal8Bit(argv[at]);
    WaypointsModel* waypoints = WaypointsModel::waypoints();
    WaypointController delegate(nullptr, waypoints);
    TracksModel* tracks = TracksModel::tracks();

    bool ok;
    bool tracksIn = false; // a CSV track file
    QString error;
    formats::ImportReport report;
    if (GPXImport::isGPX(in)) {
        ok = RoutesModel::routes()->gpxImport(in, QColor(), &delegate);
        error = RoutesModel::routes()->importError();
        report = RoutesModel::routes()->importReport();
    } else if (KMLImport::isKML(in)) {
        ok = RoutesModel::routes()->kmlImport(in, &delegate);
        error = RoutesModel::routes()->importError();
        report = RoutesModel::routes()->importReport();
    } else if ((tracksIn = isTrackCSV(in))) {
        ok = tracks->csvImportTracks(in, QColor());
        error = tracks->importError();
        report = tracks->importReport();
    } else {
        ok = waypoints->csvImportWaypoints(in, &delegate);
        error = waypoints->importError();
        report = waypoints->importReport();
    }
    if (!ok) {
        std::fprintf(stderr, "navdata-convert: %s: %s\n", qPrintable(in),
                     qPrintable(error.isEmpty() ? QStringLiteral("not read") : error));
        return 1;
    }
    // Read, but not whole: each part left out is named (the first few, then how many more).
    if (report.refusedCount > 0 || report.pointsNotTaken > 0) {
        std::fprintf(stderr, "navdata-convert: %s: not read whole; %s not written\n", qPrintable(in), qPrintable(out));
        for (const QString& line : report.refused)
            std::fprintf(stderr, "navdata-convert: %s: %s\n", qPrintable(in), qPrintable(line));
        if (report.refusedCount > report.refused.size())
            std::fprintf(stderr, "navdata-convert: %s: %lld more left out\n", qPrintable(in),
                         static_cast<long long>(report.refusedCount - report.refused.size()));
        if (report.pointsNotTaken > 0)
            std::fprintf(stderr, "navdata-convert: %s: %lld points no waypoint list took\n", qPrintable(in),
                         static_cast<long long>(report.pointsNotTaken));
        return 1;
    }
    if (report.mergedByNameCount > 0)
        std::fprintf(stderr, "navdata-convert: %s: %s\n", qPrintable(in), qPrintable(report.mergedText()));
    waypoints->setMatch(QString());
    const bool written = !CSVExport::isCSV(out) ? GPXExport().exportAll(out)
        : tracksIn                              ? CSVExport().exportTracks(out)
                                                : CSVExport().exportWaypoints(out);
    if (!written) {
        std::fprintf(stderr, "navdata-convert: %s: cannot be written\n", qPrintable(out));
        return 1;
    }
    return 0;
}
