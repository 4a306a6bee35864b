// The application delegate: files handed over, the quit question and the shut-down order,
// sleep and wake, scripting keys.

#include "FoundationFixtures.h"
#include "core/Alert.h"
#include "core/AppNotifications.h"
#include "navdata/GroupsModel.h"
#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/TracksModel.h"
#include "navdata/WaypointsModel.h"
#include "platform/Lifecycle.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"
#include "weather/GribModel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace marlix;
using namespace marlix::test;
using Log = std::vector<std::string>;
using namespace std::chrono_literals;

namespace {

// The order in which the controllers must be asked to save. The quit tests compare the whole log
// with this list behind their own opening entries, so a controller added, dropped or moved in
// saveSettings() has to be changed here as well.
const Log kNineteenSaves = {
    "save gps", "save gpsSettings", "save gpsSimulate", "save instruments", "save instrumentsSettings",
    "save ais", "save aisSettings", "save chart", "save chartManager", "save chartSettings",
    "save preferences", "save waypoints", "save route", "save tracks", "save annotate",
    "save grib", "save overview", "save tcpip", "save units"};

// Reads the settings file from disk and not the store in memory, so a value shows up here once it
// has really been written. A file that cannot be read gives an empty map, and the checks on its
// keys then fail in the ordinary way.
QVariantMap storedSettings()
{
    QVariant root;
    if (!PropertyList::readFile(Paths::settingsFile(), root))
        return {};
    return root.toMap();
}

// Runs the program's quit path with an exit that only notes it was reached.
class QuitPath {
public:
    explicit QuitPath(AppController& app)
    {
        // The action captures this object, so the object has to be alive whenever the shared
        // lifecycle quits.
        Lifecycle::shared().setExitAction([this](int, bool) { exited = true; });
        app.connectToLifecycle(Lifecycle::shared());
    }
    // The shared lifecycle outlives this object, and the exit action set above points into it, so
    // the lifecycle is reset before the object goes.
    ~QuitPath() { Lifecycle::shared().resetForTests(); }
    bool exited = false;
};

// The barrier for "nothing more happened": what the main thread was handed run to its end, then
// any message that raised answered (the answerer's watchdog runs on a timer of its own), then
// what that answer queued.
void settle()
{
    test::runPending();
    // A failed ASSERT leaves settle() alone; the calling test records the failure and goes on with
    // its next line.
    ASSERT_TRUE(spinUntil([] { return QApplication::activeModalWidget() == nullptr; }));
    test::runPending();
}

// Closes every message shown, keeping its text and the text under it.
std::function<void(QWidget*)> closeMessages(QStringList& told)
{
    // The returned function holds a reference to the list, not a copy. The list has to be declared
    // before the answerer that uses the function, so that it is destroyed after it.
    return [&told](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            told << box->text() + QLatin1Char('\n') + box->informativeText();
            box->reject();
        } else {
            // Some other modal window is closed as well, without a note, so that it cannot hold up
            // the test. It does not count among the messages told.
            modal->close();
        }
    };
}

// A file of `dir` named `name` holding `bytes`; empty when it cannot be written.
QString fileWith(const QTemporaryDir& dir, const char* name, const QByteArray& bytes)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    // The conditional takes the whole && expression as its test, so a short write gives the empty
    // path just as a failed open does. The file is closed when the function returns, before the
    // caller hands the path on.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() ? path : QString();
}

} // namespace

TEST(AppControllerTest, SaveSettingsCallsTheNineteenControllersInOrderThenWritesTheStoreOnce)
{
    ScopedDataHome home;
    RecordingInterface ui;
    ui.app->saveSettings();

    // No controller found the store written; the one write holds what every one of them stored.
    EXPECT_EQ(ui.log, kNineteenSaves);
    // Three keys stand for the first, the tenth and the last controller in the order.
    const QVariantMap stored = storedSettings();
    for (const char* key : {"gpsSaved", "chartSettingsSaved", "unitsSaved"})
        EXPECT_TRUE(stored.value(QString::fromLatin1(key)).toBool()) << key;
    // One key for each controller and nothing beside them. The version is not among them: it is
    // stored on the quit path, as the next tests check, and not by saveSettings() itself.
    EXPECT_EQ(stored.size(), 19);
}

TEST(AppControllerTest, UserQuitOffersToSaveThenStoresTheVersionAndSavesEverything)
{
    ScopedDataHome home;
    RecordingInterface ui;
    // Declared after the interface and so destroyed first: the lifecycle is reset while the
    // application delegate it was connected to still exists.
    QuitPath quit(*ui.app);

    ui.app->terminate();  // no goto: nothing to ask

    ASSERT_TRUE(quit.exited);
    Log expected = {"shouldSave"};
    expected.insert(expected.end(), kNineteenSaves.begin(), kNineteenSaves.end());
    EXPECT_EQ(ui.log, expected);
    // Read from the file, so the version must have been put in the store before the write that
    // ends the saving.
    EXPECT_EQ(storedSettings().value(QStringLiteral("appVersion")).toString(),
              Alert::localizedStringWithKey(QStringLiteral("CFBundleGetInfoString")));
}

TEST(AppControllerTest, SignalQuitSavesWithoutAskingAnything)
{
    ScopedDataHome home;
    RecordingInterface ui;
    // With a goto active the user's quit would ask its question, as the test of that question
    // shows. The signal path has to get through the same state without it.
    ui.setActiveGoto();
    QuitPath quit(*ui.app);

    // What SIGTERM runs: a dialog here would fail the test through the watchdog.
    Lifecycle::shared().quit(0);

    ASSERT_TRUE(quit.exited);
    // No question and no save offer, the goto left alone; the changed lists kept unasked first.
    Log expected = {"keepChangedLists"};
    expected.insert(expected.end(), kNineteenSaves.begin(), kNineteenSaves.end());
    EXPECT_EQ(ui.log, expected);
    EXPECT_TRUE(storedSettings().contains(QStringLiteral("appVersion")));
}

TEST(AppControllerTest, QuitQuestionWithActiveGotoKeepsOrCancelsIt)
{
    struct Case {
        const char* answer;
        bool quits;
    };
    // Each answer gets its own home, interface and lifecycle connection, so the refused quit
    // leaves nothing behind for the accepted one.
    for (const Case& c : {Case{"No", false}, Case{"Yes", true}}) {
        SCOPED_TRACE(c.answer);
        ScopedDataHome home;
        RecordingInterface ui;
        ui.setActiveGoto();
        QuitPath quit(*ui.app);
        ModalAnswerer answerer(pressButton(QString::fromLatin1(c.answer)));
        const int before = answerer.count();

        ui.app->terminate();

        EXPECT_EQ(answerer.count() - before, 1);
        EXPECT_EQ(quit.exited, c.quits);
        // A refused quit must end before the first side effect: even the save offer, which comes
        // ahead of the saving, may not have been logged.
        if (!c.quits) {
            EXPECT_TRUE(ui.log.empty());  // goto kept, nothing saved, still running
            continue;
        }
        // The goto is cancelled before anything is saved, so no goto comes back next time.
        ASSERT_GE(ui.log.size(), 3u);
        EXPECT_EQ(ui.log[0], "cancelGoto");
        EXPECT_EQ(ui.log[1], "shouldSave");
        EXPECT_EQ(ui.log[2], "save gps");
    }
}

TEST(AppControllerTest, QuitQuestionIsAskedOncePerQuit)
{
    ScopedDataHome home;
    RecordingInterface ui;
    ui.setActiveGoto();
    ModalAnswerer answerer(pressButton(QStringLiteral("Yes")));
    const int before = answerer.count();
    // The first call asks the question and, on Yes, cancels the goto and offers to save. The
    // second has to rely on that answer: if it went through the steps again, the counts below
    // would be two instead of one.
    EXPECT_TRUE(ui.app->sessionEnding());
    EXPECT_TRUE(ui.app->shouldQuit());  // the session's end then runs the quit path
    EXPECT_EQ(answerer.count() - before, 1);
    EXPECT_EQ(ui.entries("cancelGoto").size(), 1u);
    EXPECT_EQ(ui.entries("shouldSave").size(), 1u);
}

TEST(AppControllerTest, CatalogueIsAddedAtOnceOnlyForTheExactExtension)
{
    RecordingInterface ui;
    // Short, because the refused files are reported after this delay while the catalogues are
    // added during the call itself.
    ui.app->setOpenFileDelay(20ms);
    const struct {
        const char* path;
        bool added;
    } cases[] = {
        {"/charts/ENC_ROOT/CATALOG.031", true},
        {"/charts/catalog.031", true},
        {"/charts/CATALOG.0310", false},
        {"/charts/CATALOG.031.bak", false},
        {"/charts/CATALOG", false},
    };
    QStringList told;
    ModalAnswerer answerer(closeMessages(told));
    for (const auto& c : cases) {
        // Emptied for each path, so that an entry left by the one before cannot pass for this
        // one's.
        ui.log.clear();
        EXPECT_EQ(ui.app->openFile(QString::fromLatin1(c.path)), c.added) << c.path;
        // The path serves as both the name and the location: /charts/catalog.031 must log
        // "newCatalog /charts/catalog.031 | /charts/catalog.031". The case of the letters does not
        // matter, but CATALOG.0310 logs nothing, since its extension merely begins with the right
        // digits.
        const Log expected = c.added ? Log{std::string("newCatalog ") + c.path + " | " + c.path} : Log{};
        EXPECT_EQ(ui.log, expected) << c.path;
    }
    // One listed already goes to the chart manager's add, which selects it and says so.
    auto* manager = static_cast<RecordingChartManagerController*>(ui.app->chartManager());
    // Makes the recording chart manager treat the path as listed. The offer of a new catalogue is
    // still made first, and the add follows it within the same call.
    manager->listed << "/charts/ENC_ROOT/CATALOG.031";
    ui.log.clear();
    EXPECT_TRUE(ui.app->openFile("/charts/ENC_ROOT/CATALOG.031"));
    EXPECT_EQ(ui.log, (Log{"newCatalog /charts/ENC_ROOT/CATALOG.031 | /charts/ENC_ROOT/CATALOG.031",
                          "addCatalogWithPath /charts/ENC_ROOT/CATALOG.031 | /charts/ENC_ROOT/CATALOG.031 open"}));
    ASSERT_TRUE(spinUntil([&] { return !told.empty(); }));
    // The wait ends at the first message, so a second one could still be on its way. Settling
    // first gives the count of one its meaning.
    settle();
    EXPECT_TRUE(ui.entries("openGRIB").empty());
    // The three others, handed over on one turn, are named in one message.
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('|')).toStdString();
    // The bare name is looked for with its folder and the colon that follows it in the message,
    // because plain CATALOG would also be found inside the other two names.
    for (const char* name : {"CATALOG.0310", "CATALOG.031.bak", "/charts/CATALOG:"})
        EXPECT_TRUE(told.front().contains(QLatin1String(name))) << name;

    // Once the program runs, a new one handed over is not only listed: it is read and shown at
    // once, selected, as adding it in the chart manager does.
    ui.app->setLaunched(true);
    // Before the launch an unlisted catalogue is only offered as new. From here on the same kind
    // of path must go straight to the add, with no newCatalog entry.
    ui.log.clear();
    EXPECT_TRUE(ui.app->openFile("/charts/new/CATALOG.031"));
    EXPECT_EQ(ui.log, (Log{"addCatalogWithPath /charts/new/CATALOG.031 | /charts/new/CATALOG.031 open"}));
}

TEST(AppControllerTest, ChartFilesGoToTheLibraryThroughTheirFolderAndOtherFilesAreNamedWithTheReason)
{
    RecordingInterface ui;
    ui.app->setOpenFileDelay(20ms);
    QTemporaryDir dir;
    // Creates the parent folder and a file of one byte, which is closed on return. The content
    // plays no part here: the files are sorted by their names and by whether they exist.
    const auto make = [&](const QString& name) {
        QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return dir.filePath(name);
    };
    const QString cell = make(QStringLiteral("maui/US5HA24M.000"));
    const QString update = make(QStringLiteral("maui/US5HA24M.001"));
    const QString kap = make(QStringLiteral("raster/14988_2.KAP"));
    const QString cap = make(QStringLiteral("raster/old.cap"));
    const QString notes = make(QStringLiteral("notes.txt"));
    const std::string maui = dir.filePath(QStringLiteral("maui")).toStdString();
    const std::string raster = dir.filePath(QStringLiteral("raster")).toStdString();
    struct Case {
        QString path;
        bool taken;
        std::string logged;  // after the delay; empty: nothing
        const char* reason;  // in the one message; null: not named
    };
    // The eight paths split evenly. Four are taken, giving four log entries: a cell or an update
    // passes on the file together with its folder, while a raster chart passes on the folder
    // alone, which leaves the middle field empty. The other four must end up in a single message,
    // each with its own reason.
    const std::vector<Case> cases = {
        {cell, true, "addCatalogWithPath " + cell.toStdString() + " | " + maui + " open", nullptr},
        {update, true, "addCatalogWithPath " + update.toStdString() + " | " + maui + " open", nullptr},
        {kap, true, "addFolderWithPaths " + raster + " |  open", nullptr},
        {cap, true, "addFolderWithPaths " + raster + " |  open", nullptr},
        {notes, false, "", "NSFileKindNotOpened"},
        {dir.filePath(QStringLiteral("gone/US5HA24M.000")), false, "", "NSFileNotFound"},
        {dir.filePath(QStringLiteral("maui")), false, "", "NSFileIsFolder"},
        {dir.filePath(QStringLiteral("folder.000")), false, "", "NSFileIsFolder"},
    };
    // A folder with a cell's extension: the name alone would have it taken, so what the path
    // really is has to be looked at as well. The cases hold nothing but paths, so it is early
    // enough to make it here.
    QDir().mkpath(dir.filePath(QStringLiteral("folder.000")));
    QStringList told;
    ModalAnswerer answerer(closeMessages(told));
    for (const Case& c : cases)
        EXPECT_EQ(ui.app->openFile(c.path), c.taken) << c.path.toStdString();
    EXPECT_TRUE(ui.log.empty()) << "the library's adds wait for the delay";
    // Waits for both results, since the library's entries and the message need not arrive on the
    // same turn. The settling that follows lets any surplus entry or message turn up before the
    // comparisons.
    ASSERT_TRUE(spinUntil([&] { return ui.log.size() == 4 && told.size() == 1; }));
    settle();
    Log expected;
    for (const Case& c : cases)
        if (!c.logged.empty())
            expected.push_back(c.logged);
    EXPECT_EQ(ui.log, expected);
    ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(told.front().startsWith(Alert::localizedStringWithKey(QStringLiteral("NSFilesNotOpened"))));
    for (const Case& c : cases) {
        if (!c.reason)
            continue;
        // The reason for a folder is asked of the delegate instead of being looked up under its
        // key, so the key in the table is no more than a marker for that case.
        const QString reason = QLatin1String(c.reason) == QLatin1String("NSFileIsFolder")
                                   ? AppController::folderReason()
                                   : Alert::localizedStringWithKey(QLatin1String(c.reason));
        const QString line = c.path + QStringLiteral(": ") + reason;
        EXPECT_TRUE(told.front().contains(line)) << line.toStdString() << " in " << told.front().toStdString();
    }
}

TEST(AppControllerTest, OpenChartOffersAPanelOfTheKindsHandedOverAndOpensTheChosenAtOnce)
{
    RecordingInterface ui;
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("maui")));
    const QString cell = dir.filePath(QStringLiteral("maui/US5HA24M.000"));
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    // The files have to exist, or the cell would be refused as not found; they may be empty.
    for (const QString& path : {cell, notes}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList told;
    ModalAnswerer answerer(closeMessages(told));
    // Stands in for the user: it inspects the panel while it is shown, and the list it returns is
    // what the panel hands back. One file is of a kind that is taken and one is not, so both
    // outcomes come from one choice.
    test::FilePanelAnswerer panel([&](QFileDialog& shown) {
        EXPECT_EQ(shown.fileMode(), QFileDialog::ExistingFiles);
        EXPECT_TRUE(shown.testOption(QFileDialog::DontUseNativeDialog));
        // value(0) gives an empty string when there are no filters, so the pattern checks fail
        // without reading past the end of the list.
        const QString filter = shown.nameFilters().value(0);
        for (const char* pattern : {"*.000", "*.031", "*.KAP", "*.kap", "*.grb", "*.GPX", "*.kml", "*.kmz"})
            EXPECT_TRUE(filter.contains(QLatin1String(pattern))) << pattern;
        return QStringList{cell, notes};
    });
    ui.app->onFileOpenChart(nullptr);
    EXPECT_EQ(panel.count(), 1);
    // No three seconds' wait: the user chose them now.
    ASSERT_TRUE(spinUntil([&] { return !ui.entries("addCatalogWithPath").empty() && told.size() == 1; }));
    // This test leaves the opening delay at its default, so the entry has to come from a path that
    // does not use it.
    EXPECT_EQ(ui.entries("addCatalogWithPath"),
              Log{"addCatalogWithPath " + cell.toStdString() + " | " + dir.filePath(QStringLiteral("maui")).toStdString() + " open"});
    EXPECT_TRUE(told.front().contains(notes));
    EXPECT_FALSE(told.front().contains(cell));
}

// Handed over, GRIB files open as the Weather menu opens them: in any case, and compressed too.
TEST(AppControllerTest, GribFilesInAnyCaseOpenAfterTheDelay)
{
    RecordingInterface ui;
    ui.app->setOpenFileDelay(50ms);
    const QStringList paths = {QStringLiteral("/w/a.grb"), QStringLiteral("/w/b.GRB"), QStringLiteral("/w/c.Grb"),
                               QStringLiteral("/w/d.grb.bz2"), QStringLiteral("/w/e.GRIB"), QStringLiteral("/w/f.grib.BZ2")};
    for (const QString& p : paths)
        EXPECT_TRUE(ui.app->openFile(p));
    EXPECT_TRUE(ui.log.empty());  // not at once
    // The files need not exist, because the recording controller just notes each call. The
    // comparison that follows also holds the calls to the order in which the files were handed
    // over.
    ASSERT_TRUE(spinUntil([&] { return ui.log.size() == 6; }));
    EXPECT_EQ(ui.log, (Log{"openGRIB /w/a.grb", "openGRIB /w/b.GRB", "openGRIB /w/c.Grb", "openGRIB /w/d.grb.bz2",
                           "openGRIB /w/e.GRIB", "openGRIB /w/f.grib.BZ2"}));
    // A compressed file of another kind is no GRIB file.
    EXPECT_FALSE(GribModel::isGribFile(QStringLiteral("/w/charts.tar.bz2")));
    // Once .bz2 is taken off, charts.tar is left in the one case and grb in the other. The second
    // is a bare name without an extension, so it does not count as a GRIB file either.
    EXPECT_FALSE(GribModel::isGribFile(QStringLiteral("/w/grb.bz2")));
}

TEST(AppControllerTest, HandedOverFilesWaitThreeSecondsByDefault)
{
    RecordingInterface ui;
    EXPECT_EQ(AppController::kOpenFileDelay, 3000ms);
    ui.app->openFile(QStringLiteral("/w/a.grb"));
    // Spinning for 200 ms of the 3000 shows that nothing opens at once without making the test
    // wait out the delay. The constant is compared separately, which holds the length itself.
    spinFor(200);
    EXPECT_TRUE(ui.log.empty());
}

TEST(AppControllerTest, KmlKmzAndGpxAreImportedAfterTheDelayAndUnknownFilesAreNamed)
{
    RecordingInterface ui;
    ui.app->setOpenFileDelay(30ms);
    int reloads = 0;
    // The tracks model is shared and outlives this test. With the interface's owner as context,
    // the connection ends with the interface, and the lambda is not called later with a reference
    // to a counter that is gone.
    QObject::connect(TracksModel::tracks(), &TracksModel::dataReloaded, ui.owner.get(), [&] { ++reloads; });
    // None of the three files exists: each refusal is told once, in a window of its own.
    QStringList told;
    ModalAnswerer answerer([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            told << box->text();
            box->reject();
        } else {
            modal->close();
        }
    });
    for (const char* p : {"/w/a.kmz", "/w/b.KML", "/w/c.Gpx"})
        EXPECT_TRUE(ui.app->openFile(QString::fromLatin1(p))) << p;
    // Not taken, so not answered yes: the text file is named in a message of its own.
    for (const char* p : {"/w/readme.txt", ""})
        EXPECT_FALSE(ui.app->openFile(QString::fromLatin1(p))) << p;
    EXPECT_EQ(reloads, 0);
    // Each of the three imports reloads the tracks although its file is missing. The four messages
    // are three refusals, one for each import, and one for the files of unknown kind.
    ASSERT_TRUE(spinUntil([&] { return reloads == 3 && told.size() == 4; }));
    settle();
    EXPECT_EQ(reloads, 3);
    ASSERT_EQ(told.size(), 4) << told.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(told.contains(Alert::localizedStringWithKey(QStringLiteral("NSFilesNotOpened"))));
    for (const char* name : {"a.kmz", "b.KML", "c.Gpx"})
        EXPECT_TRUE(told.join(QLatin1Char('|')).contains(QLatin1String(name)))
            << name << " in " << told.join(QLatin1Char('|')).toStdString();
    // None of these files may reach a recorded controller: imports go to the models, and the
    // refused files go no further than the message.
    EXPECT_TRUE(ui.log.empty());
}

TEST(AppControllerTest, AHandedOverGpxOrKmlIsReadOffTheMainThreadThenTakenInAtOnce)
{
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* route; // the route the file adds, or none (a KML line string without a
                           // waypoint before it is a track)
    };
    const std::vector<Case> cases = {
        {"passage.gpx",
         "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><rte><name>Passage</name></rte><trk><trkseg>"
         "<trkpt lat=\"50\" lon=\"1\"/><trkpt lat=\"50.1\" lon=\"1.1\"/></trkseg></trk></gpx>\n",
         "Passage"},
        {"passage.kml",
         "<?xml version=\"1.0\"?>\n<kml><Document><Placemark><name>Wake</name><LineString>"
         "<coordinates>1,50 1.1,50.1</coordinates></LineString></Placemark></Document></kml>\n",
         nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        RecordingInterface ui;
        ui.app->setOpenFileDelay(1ms);
        QTemporaryDir dir;
        const QString path = fileWith(dir, k.file, k.bytes);
        ASSERT_FALSE(path.isEmpty());
        TracksModel* tracks = TracksModel::tracks();
        // The models are shared between tests, so the results are measured against what is there
        // at the start.
        const qsizetype before = tracks->count();
        const qsizetype routesBefore = RoutesModel::routes()->count();
        // A copy of the array, which is put back at the end after the list has been emptied.
        const auto kept = tracks->chartMarkerArray();
        int reloads = 0;
        QObject::connect(tracks, &TracksModel::dataReloaded, ui.owner.get(), [&] { ++reloads; });
        ModalAnswerer answerer([](QWidget* modal) { modal->close(); });

        ASSERT_TRUE(ui.app->openFile(path));
        // The read runs off the main thread, so the reload is the sign that the import is
        // complete. Both files hold two points, the GPX as trkpt elements and the KML as a
        // coordinate pair each, hence the gain of two.
        ASSERT_TRUE(spinUntil([&] { return reloads == 1; }));
        // The route and both points at once, with the one reload of the lists.
        EXPECT_EQ(tracks->count(), before + 2);
        if (k.route) {
            const auto& routes = RoutesModel::routes()->routeArray();
            ASSERT_FALSE(routes.empty());
            EXPECT_EQ(routes.back()->name(), k.route);
            // The routes window lists it without its search being edited.
            const auto& listed = RoutesModel::routes()->matchArray();
            ASSERT_FALSE(listed.empty());
            EXPECT_EQ(listed.back()->name(), k.route);
        }
        EXPECT_EQ(RoutesModel::routes()->count(), routesBefore + (k.route ? 1 : 0));
        settle();
        EXPECT_EQ(reloads, 1);
        // Removes from the end until the old count is reached, which leaves the routes that were
        // there before in their places.
        while (RoutesModel::routes()->count() > routesBefore)
            RoutesModel::routes()->remove(RoutesModel::routes()->count() - 1);
        // The qualified name calls the base class version directly, whatever TracksModel declares
        // under the same name. The points kept from before are then added back in the same manner.
        tracks->ChartMarkersModel::removeAll();
        for (const auto& point : kept)
            tracks->ChartMarkersModel::add(point);
    }
}

// A file handed over says what the lists do not show by themselves, as the Import item says it:
// the waypoints it gave one name, taken in as one. One whose waypoints all came in as they were
// says nothing.
TEST(AppControllerTest, AHandedOverFileSaysTheWaypointsItTookInAsOne)
{
    struct Case {
        const char* file;
        QByteArray bytes;
        qsizetype waypoints; // that the list gains
        const char* merged;  // named in the one message; null: no message
    };
    // The gain is the number of different names: DUP, Other, DUP gives two, and Buoy, 7 given
    // twice gives one. The comma in that name shows that it is reported whole and not split. The
    // last file has two names for two waypoints, so nothing is merged and nothing is said.
    const std::vector<Case> cases = {
        {"names.gpx",
         "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><wpt lat=\"58.1\" lon=\"11.1\"><name>DUP</name></wpt>"
         "<wpt lat=\"58.2\" lon=\"11.2\"><name>Other</name></wpt><wpt lat=\"58.3\" lon=\"11.3\"><name>DUP</name></wpt></gpx>\n",
         2, "\u201cDUP\u201d"},
        {"names.kml",
         "<?xml version=\"1.0\"?>\n<kml><Document><Placemark><name>Buoy, 7</name><Point><coordinates>11.1,58.1</coordinates>"
         "</Point></Placemark><Placemark><name>Buoy, 7</name><Point><coordinates>11.2,58.2</coordinates></Point></Placemark>"
         "</Document></kml>\n",
         1, "\u201cBuoy, 7\u201d"},
        {"distinct.gpx",
         "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\"><wpt lat=\"58.1\" lon=\"11.1\"><name>A</name></wpt>"
         "<wpt lat=\"58.2\" lon=\"11.2\"><name>B</name></wpt></gpx>\n",
         2, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        RecordingInterface ui;
        ui.app->setOpenFileDelay(1ms);
        QTemporaryDir dir;
        const QString path = fileWith(dir, k.file, k.bytes);
        ASSERT_FALSE(path.isEmpty());
        WaypointsModel* list = WaypointsModel::waypoints();
        const qsizetype before = list->count();
        QStringList told;
        ModalAnswerer answerer(closeMessages(told));

        ASSERT_TRUE(ui.app->openFile(path));
        // The message goes up on the turn the waypoints come in.
        ASSERT_TRUE(spinUntil([&] { return list->count() == before + k.waypoints; }));
        // The list reaches its new length first. Settling then gives any message time to be shown
        // and answered, which matters most for the file that must say nothing.
        settle();
        if (k.merged) {
            ASSERT_EQ(told.size(), 1) << told.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(told.front().contains(Alert::localizedStringWithKey(QStringLiteral("NSImportMergedByName"))
                                                  .arg(QString::fromUtf8(k.merged))))
                << told.front().toStdString();
        } else {
            EXPECT_TRUE(told.isEmpty()) << told.join(QLatin1Char('|')).toStdString();
        }
        list->ChartMarkersModel::removeAll();
        // Removing index 1 again and again works because the next group moves into its place; the
        // group at index 0 stays.
        while (list->groups()->count() > 1)
            list->groups()->remove(1);
        list->setMatch(QString());
    }
}

TEST(AppControllerTest, OpenKmlGpxReloadsTheFourTablesInOrderEvenForUnrecognisedFiles)
{
    RecordingInterface ui;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.gpx"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a track file at all");
    // Closed here, before the import, because what was written may still sit in the file object's
    // buffer.
    f.close();

    Log order;
    QObject* ctx = ui.owner.get();
    QObject::connect(TracksModel::tracks(), &TracksModel::dataReloaded, ctx, [&] { order.push_back("tracks"); });
    QObject::connect(WaypointsModel::waypoints(), &WaypointsModel::dataReloaded, ctx, [&] { order.push_back("waypoints"); });
    QObject::connect(WaypointsModel::waypoints()->groups(), &GroupsModel::dataReloaded, ctx, [&] { order.push_back("groups"); });
    QObject::connect(RoutesModel::routes(), &RoutesModel::dataReloaded, ctx, [&] { order.push_back("routes"); });

    // Nothing was imported, and the answer says so.
    EXPECT_FALSE(ui.app->openKMLGPX(path));
    // An unrecognised file still reloads each of the four lists once, and in this order. An empty
    // path, tried next, must return before any of them.
    EXPECT_EQ(order, (Log{"tracks", "waypoints", "groups", "routes"}));
    order.clear();
    EXPECT_FALSE(ui.app->openKMLGPX(QString()));
    EXPECT_TRUE(order.empty());

    // A file the GPX importer recognises passes on the import's answer (no import yet: false).
    const QString gpx = dir.filePath(QStringLiteral("track.gpx"));
    QFile g(gpx);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    g.write("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\"></gpx>\n");
    g.close();
    // The expected answer comes from calling the importer directly with the same file, so this
    // checks that openKMLGPX() passes the answer on and does not fix what it is.
    EXPECT_EQ(ui.app->openKMLGPX(gpx), TracksModel::tracks()->gpxImport(gpx, QColor(Qt::black), nullptr));
}

TEST(AppControllerTest, OpenGribCentresTheChartOnTheFirstGridOnlyWhenThereIsOne)
{
    RecordingInterface ui;
    auto first = GribPoints::gribPoints();
    first->setPositionOnGPS(QPointF(-10.0, 40.0));
    // Latitude comes first in both calls: 20 rows of 0.5 degrees span 10 and 40 columns of 0.25
    // span 10, so the centre lies 5 degrees east and north of the corner, at -5, 45.
    first->setIncrement(0.5f, 0.25f);
    first->setCount(20, 40);  // centre: -10 + 40 * 0.25 / 2, 40 + 20 * 0.5 / 2
    auto second = GribPoints::gribPoints();
    // Far from the first grid, so centring on it or on a mean of the two would log another
    // position.
    second->setPositionOnGPS(QPointF(100.0, -30.0));

    struct Case {
        bool opens;
        bool hasGrids;
        Log expected;
    };
    // In the first case grids are present but the file does not open, so the chart must stay put:
    // leftover grids are no reason to move it. The second opens and holds none. The chart scrolls
    // when both conditions are met.
    const Case cases[] = {
        {false, true, {"openGRIB /w/x.grb"}},
        {true, false, {"openGRIB /w/x.grb"}},
        {true, true, {"openGRIB /w/x.grb", "lastPosition -5.000000 45.000000", "scrollTo"}},
    };
    for (const Case& c : cases) {
        ui.log.clear();
        ui.grib->opens = c.opens;
        // The recording controller does not read the file, so the test puts in the model the grids
        // that opening would have left there.
        GribModel::grib()->setGribPoints(c.hasGrids ? std::vector{first, second}
                                                    : std::vector<std::shared_ptr<GribPoints>>{});
        ui.app->openGRIB(QStringLiteral("/w/x.grb"));
        EXPECT_EQ(ui.log, c.expected);
    }
    ui.log.clear();
    ui.app->openGRIB(QString());
    EXPECT_TRUE(ui.log.empty());
    GribModel::grib()->close();
}

TEST(AppControllerTest, SleepAndWakeReachTheControllersInTheirOrders)
{
    auto ui = std::make_unique<RecordingInterface>();
    // Makes the delegate the shared instance and gets it the sleep and wake notifications used
    // below.
    ui->app->awakeFromNib();
    EXPECT_EQ(AppController::sharedInstance(), ui->app.get());
    EXPECT_NE(ui->app->chartViewDelegate(), nullptr);

    // Waking does not mirror this order: route and waypoints go to sleep before the inputs and
    // wake after them, while the chart comes last both times.
    NotificationCenter::defaultCenter().post(kWorkspaceWillSleepNotification);
    EXPECT_EQ(ui->log, (Log{"sleep route", "sleep waypoints", "sleep gps", "sleep instruments", "sleep ais",
                            "sleep chart"}));
    ui->log.clear();
    NotificationCenter::defaultCenter().post(kWorkspaceDidWakeNotification);
    EXPECT_EQ(ui->log, (Log{"wake gps", "wake instruments", "wake ais", "wake route", "wake waypoints",
                            "wake chart"}));

    // Gone with the delegate: no more deliveries, no shared instance.
    ui.reset();
    EXPECT_EQ(AppController::sharedInstance(), nullptr);
    // Posted once more with the delegate destroyed: a registration that had outlived it would be
    // called on a dead object here.
    NotificationCenter::defaultCenter().post(kWorkspaceWillSleepNotification);
}

TEST(AppControllerTest, ScriptingKeysAreExactlyTheFourControllers)
{
    RecordingInterface ui;
    const struct {
        const char* key;
        QObject* target;
    } cases[] = {
        {"gps", ui.app->outlets().gpsController},
        {"instruments", ui.app->outlets().instrumentsController},
        {"chart", ui.app->outlets().chartController},
        {"waypoints", ui.app->outlets().waypointController},
        {"GPS", nullptr},
        {"routes", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const QString key = QString::fromLatin1(c.key);
        // The static answer and the lookup must agree on each key. The key GPS in capitals is
        // refused, so the comparison minds case, and routes shows that a plausible name is not
        // enough.
        EXPECT_EQ(AppController::delegateHandlesKey(key), c.target != nullptr) << c.key;
        EXPECT_EQ(ui.app->valueForKey(key), c.target) << c.key;
    }
}

TEST(AppControllerTest, ReopenBringsTheChartWindowForward)
{
    RecordingInterface ui;
    EXPECT_TRUE(ui.app->applicationShouldHandleReopen(false));
    EXPECT_EQ(ui.log, (Log{"open chart"}));
}

TEST(AppControllerTest, HelpAddressesComeFromSettingsButOnlyAsWebAddresses)
{
    ScopedDataHome home;
    // Nothing has been stored in the new home yet, so this is the built-in address.
    EXPECT_EQ(AppController::helpWebSite().scheme(), QStringLiteral("https"));
    OldSettings::setItem(AppController::kHelpWebSiteKey, QStringLiteral("https://example.org/marlix/"));
    EXPECT_EQ(AppController::helpWebSite(), QUrl(QStringLiteral("https://example.org/marlix/")));
    // A file address is passed over, and the page asked for must still be an https one.
    OldSettings::setItem(AppController::kHelpSupportKey, QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(AppController::helpSupportPage().scheme(), QStringLiteral("https"));
}
