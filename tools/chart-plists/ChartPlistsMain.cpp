// chart-plists: the chart property-list utilities from the command line.
//
//   chart-plists objects [FOLDER]           the named objects of every loadable S-57 base cell of
//                                           the user's chart library: FOLDER/objects.plist (XML)
//                                           and FOLDER/Locations.plist (binary); FOLDER defaults
//                                           to the desktop folder
//   chart-plists locations FILE [OUT]       a text list "name,x,y" as a binary property list:
//                                           OUT, or locations.plist beside FILE
//   chart-plists index FILE.xml OUT.plist   a raster chart index as a binary property list
//
// `objects` reads the chart library as the program keeps it and loads its cells itself: run it
// while the program is not running (no chart window, no chart-loading thread). It never
// changes the library's file. Exit status 0 when the output was written.

#include "charts/s57/S57ObjectsModel.h"
#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"
#include "library/S57ChartsModelLibrary.h"
#include "library/plists/BSBChartList.h"
#include "library/plists/S57Properties.h"
#include "platform/Paths.h"
#include "tools/ToolHelp.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

#include <clocale>

using namespace marlix;

namespace {

const char kUsage[] = "usage: chart-plists objects [FOLDER]\n"
                     "       chart-plists locations FILE [OUT]\n"
                     "       chart-plists index FILE.xml OUT.plist";

int usage()
{
    QTextStream(stderr) << kUsage << "\n";
    return 2;
}

int objects(QGuiApplication& application, const QString& folder)
{
    S57ObjectsModel::install();
    ChartManagerModel* library = ChartManagerModel::chartManager();
    library->setS57Model(S57ChartsModelLibrary::shared());
    ChartLibraryS57Model* model = library->s57Model();
    for (const std::shared_ptr<OldCatalog>& catalog : library->catalogs()) {
        if (!catalog->isVisible() || !catalog->isS57Catalog())
            continue;
        if (const auto set = model->loadS57Catalog(catalog->path()))
            catalog->setS57Chart(set);
        else
            QTextStream(stderr) << "skipped (not readable): " << catalog->path() << "\n";
    }

    S57Properties properties(library, folder);
    if (!properties.isOpen())
        return 1;
    bool ok = false;
    properties.setFinished([&](bool written) {
        ok = written;
        application.quit();
    });
    properties.createChartPropertyList();
    application.exec();
    for (const std::shared_ptr<OldCatalog>& catalog : library->catalogs())
        if (const auto set = catalog->s57Chart())
            model->removeS57Chart(set);
    if (ok)
        QTextStream(stdout) << properties.pathString() << "\n" << properties.locationsPath() << "\n";
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (tools::helpAsked(argc, argv, kUsage))
        return 0;
    // No window is ever shown; the chart model only needs the application's services.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QStringList args = application.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args[0];

    if (command == QLatin1String("objects") && args.size() <= 2)
        return objects(application, args.size() == 2 ? QDir(args[1]).absolutePath() : Paths::desktopDir());

    if (command == QLatin1String("locations") && (args.size() == 2 || args.size() == 3)) {
        const QString out = args.size() == 3 ? args[2] : QFileInfo(args[1]).dir().filePath(QStringLiteral("locations.plist"));
        if (!S57Properties::createLocationPropertyList(args[1], out)) {
            QTextStream(stderr) << "no location list written (no line of three fields, or the file could not be read or written)\n";
            return 1;
        }
        return 0;
    }

    if (command == QLatin1String("index") && args.size() == 3) {
        BSBChartList list;
        if (!list.chartListFromFile(args[1])) {
            QTextStream(stderr) << args[1] << ": not a readable chart index\n";
            return 1;
        }
        QString error;
        if (!list.saveChartList(args[2], &error)) {
            QTextStream(stderr) << error << "\n";
            return 1;
        }
        return 0;
    }
    return usage();
}
