// Every file the program keeps is saved whole or not at all, and a save that fails is said once:
// the file layer (platform/AtomicFile) made to run out of space, or refuse, at each step of a
// save, for the settings, the chart library's list and the waypoint, route and track lists. The
// old file stays byte for byte, nothing half-written is left beside it, the failure is said once
// naming the file and its cause, and the next save that can write writes the new file whole.

#include "core/OldSettings.h"
#include "app/foundation/FoundationFixtures.h"
#include "core/Alert.h"
#include "core/foundation/CoreFixtures.h"
#include "library/ChartManagerModel.h"
#include "library/OldCatalog.h"
#include "navdata/Route.h"
#include "navdata/RoutesModel.h"
#include "navdata/Track.h"
#include "navdata/TracksModel.h"
#include "navdata/Waypoint.h"
#include "navdata/WaypointReference.h"
#include "navdata/WaypointsModel.h"
#include "platform/AtomicFile.h"
#include "platform/Lifecycle.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/SaveReports.h"
#include "support/TestFiles.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QColor>
#include <QPointF>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>

namespace marlix::test::save_failures_test {

// What the folder holds beside the file: a temporary file left there is a save half done.
QStringList leftBeside(const QString& file)
{
    const QFileInfo info(file);
    return QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".tmp-*")}, QDir::Files | QDir::Hidden);
}

// One file the program keeps: where it lies, how the next save is made to differ from the last,
// and the save itself. Each keeps its own models, made fresh for each case.
struct Saved {
    QString file;
    std::function<void(int generation)> change;
    std::function<bool()> save;
};

struct SavePath {
    const char* name;
    std::function<Saved(std::shared_ptr<void>& keep)> make;
};

struct Lists {
    WaypointsModel waypoints;
    RoutesModel routes{&waypoints};
};

std::shared_ptr<Waypoint> waypoint(int generation)
{
    auto w = Waypoint::waypoint();
    w->setName(QStringLiteral("WP%1").arg(generation));
    w->setLatitude(50.0f + float(generation) / 100.0f);
    w->setLongitude(-4.0f);
    return w;
}

const std::vector<SavePath>& savePaths()
{
    static const std::vector<SavePath> paths = {
        {"settings",
         [](std::shared_ptr<void>&) {
             return Saved{Paths::settingsFile(),
                          [](int g) { OldSettings::setItem(QStringLiteral("saveTest%1").arg(g), QString(200, u'x')); },
                          [] { return OldSettings::save(); }};
         }},
        {"chart library",
         [](std::shared_ptr<void>& keep) {
             auto model = std::make_shared<ChartManagerModel>(ChartManagerModel::defaultFilePath());
             keep = model;
             return Saved{ChartManagerModel::defaultFilePath(),
                          [model](int g) {
                              auto catalog = OldCatalog::catalog();
                              catalog->setPath(QStringLiteral("/charts/set%1/CATALOG.031").arg(g));
                              catalog->setName(QStringLiteral("Set %1").arg(g));
                              model->addCatalog(catalog);
                          },
                          [model] { return model->save(); }};
         }},
        {"waypoints",
         [](std::shared_ptr<void>& keep) {
             auto list = std::make_shared<WaypointsModel>();
             keep = list;
             return Saved{ChartMarkersModel::resolvedPath(WaypointsModel::defaultPath()),
                          [list](int g) { list->add(waypoint(g), false); },
                          [list] { return list->save(WaypointsModel::defaultPath()) && !list->changed(); }};
         }},
        {"routes",
         [](std::shared_ptr<void>& keep) {
             auto lists = std::make_shared<Lists>();
             keep = lists;
             return Saved{ChartMarkersModel::resolvedPath(RoutesModel::defaultPath()),
                          [lists](int g) {
                              auto w = waypoint(g);
                              lists->waypoints.add(w, false);
                              auto route = Route::route();
                              route->setName(QStringLiteral("Passage %1").arg(g));
                              route->addWaypointReference(WaypointReference::withWaypoint(w));
                              lists->routes.add(route);
                          },
                          [lists] { return lists->routes.save(RoutesModel::defaultPath()) && !lists->routes.changed(); }};
         }},
        {"tracks",
         [](std::shared_ptr<void>& keep) {
             auto list = std::make_shared<TracksModel>();
             keep = list;
             return Saved{ChartMarkersModel::resolvedPath(TracksModel::defaultPath()),
                          [list](int g) {
                              for (int i = 0; i < 5; ++i) {
                                  auto point = Track::track();
                                  point->set(QDateTime::fromSecsSinceEpoch(1700000000 + g * 100 + i, Qt::UTC),
                                             QString::number(1700000000 + g * 100 + i), QPointF(-4.0 + i / 100.0, 50.0),
                                             90, 5, 90, 5, 10, 15, 45, 10, QColor(Qt::red));
                                  list->add(point, 0);
                              }
                          },
                          [list] { return list->save(TracksModel::defaultPath()) && !list->changed(); }};
         }},
    };
    return paths;
}

// Where the save fails, and the cause the user is told.
struct Step {
    const char* name;
    AtomicFile::Step step;
    enum { none, first, middle } at;
    int error;
    SaveFailure::Cause cause;
};

const std::vector<Step>& steps()
{
    static const std::vector<Step> table = {
        {"the folder takes no file", AtomicFile::Step::create, Step::none, EACCES, SaveFailure::Cause::notWritable},
        {"a read-only disk", AtomicFile::Step::create, Step::none, EROFS, SaveFailure::Cause::readOnly},
        {"full at the first byte", AtomicFile::Step::write, Step::first, ENOSPC, SaveFailure::Cause::noSpace},
        {"full in the middle", AtomicFile::Step::write, Step::middle, ENOSPC, SaveFailure::Cause::noSpace},
        {"full at the flush", AtomicFile::Step::flush, Step::none, ENOSPC, SaveFailure::Cause::noSpace},
        {"an error at the close", AtomicFile::Step::close, Step::none, EIO, SaveFailure::Cause::diskError},
        {"full at the final rename", AtomicFile::Step::rename, Step::none, ENOSPC, SaveFailure::Cause::noSpace},
    };
    return table;
}

class SaveFailures : public ::testing::Test {
protected:
    ScopedDataHome home;
    std::vector<std::vector<SaveFailure>> told;

    void SetUp() override
    {
        SaveReports::resetForTests();
        SaveReports::setPresenter([this](const std::vector<SaveFailure>& failures) { told.push_back(failures); });
    }
    void TearDown() override
    {
        AtomicFile::setFault(std::nullopt);
        SaveReports::resetForTests();
    }
};

TEST_F(SaveFailures, EachFileIsOldAndWholeOrNewAndWholeAndEachFailureIsSaidOnce)
{
    int generation = 0;  // each case's saves differ from every earlier one's
    for (const SavePath& path : savePaths()) {
        for (const Step& step : steps()) {
            SCOPED_TRACE(std::string(path.name) + ", " + step.name);
            std::shared_ptr<void> keep;
            const Saved saved = path.make(keep);
            told.clear();
            SaveReports::resetForTests();
            SaveReports::setPresenter([this](const std::vector<SaveFailure>& failures) { told.push_back(failures); });
            saved.change(++generation);
            ASSERT_TRUE(saved.save());
            const QByteArray old = fileBytes(saved.file);
            ASSERT_FALSE(old.isEmpty());

            saved.change(++generation);
            const std::size_t atByte = step.at == Step::middle ? std::size_t(old.size() / 2) : 0;
            AtomicFile::setFault(AtomicFile::Fault{step.step, atByte, step.error, QFileInfo(saved.file).fileName().toStdString()});
            EXPECT_FALSE(saved.save());
            EXPECT_FALSE(saved.save()) << "the second failure of the same cause";
            EXPECT_EQ(AtomicFile::faultsMade(), 2);
            EXPECT_TRUE(fileBytes(saved.file) == old) << "the old file changed";
            EXPECT_EQ(leftBeside(saved.file), QStringList()) << "a half-written file is left";
            runPending();
            ASSERT_EQ(told.size(), 1u) << "said once";
            ASSERT_EQ(told.front().size(), 1u);
            EXPECT_EQ(told.front().front().file, saved.file);
            EXPECT_EQ(told.front().front().cause(), step.cause);
            EXPECT_TRUE(told.front().front().line().startsWith(saved.file + QStringLiteral(": ")));

            AtomicFile::setFault(std::nullopt);
            EXPECT_TRUE(saved.save());
            EXPECT_TRUE(fileBytes(saved.file) != old) << "the new file was not written";
            QVariant read;
            EXPECT_TRUE(PropertyList::readFile(saved.file, read)) << "the new file is whole";
            EXPECT_EQ(leftBeside(saved.file), QStringList());
            runPending();
            EXPECT_EQ(told.size(), 1u) << "a save that worked says nothing";
            QFile::remove(saved.file);
        }
    }
}

// Failures of the same file and cause are said once until the file is saved again; a folder
// the start has said cannot be written is not said again file by file; a quit gathers them all.
TEST_F(SaveFailures, SaidOncePerFileAndCauseUntilSavedAgain)
{
    const QString settings = Paths::settingsFile();
    const QString waypoints = Paths::preferencesDir() + QStringLiteral("/MarlixWaypoints.plist");
    const auto fail = [](const QString& file, int error) { SaveReports::failed({file, error, file + ": failed"}); };

    fail(settings, ENOSPC);
    fail(waypoints, ENOSPC);
    fail(settings, ENOSPC);
    runPending();
    ASSERT_EQ(told.size(), 1u) << "the failures of one turn in one message";
    EXPECT_EQ(told[0].size(), 2u);

    fail(settings, ENOSPC);
    fail(settings, EROFS);  // another cause
    runPending();
    ASSERT_EQ(told.size(), 2u);
    ASSERT_EQ(told[1].size(), 1u);
    EXPECT_EQ(told[1][0].cause(), SaveFailure::Cause::readOnly);

    SaveReports::saved(settings);
    fail(settings, ENOSPC);
    runPending();
    ASSERT_EQ(told.size(), 3u) << "said again once it had been saved";

    SaveReports::sayFolder(Paths::libraryDir(), SaveFailure::Cause::notWritable);
    fail(Paths::preferencesDir() + QStringLiteral("/MarlixRoutes.plist"), EACCES);
    runPending();
    EXPECT_EQ(told.size(), 3u) << "the start said the folder already";

    SaveReports::beginGathering();
    fail(settings, ENOSPC);
    fail(Paths::preferencesDir() + QStringLiteral("/MarlixRoutes.plist"), EACCES);
    const std::vector<SaveFailure> gathered = SaveReports::endGathering();
    runPending();
    EXPECT_EQ(gathered.size(), 2u) << "a quit asks about every one";
    EXPECT_EQ(told.size(), 3u) << "and nothing of it is shown meanwhile";
}

// A quit nobody could ask keeps what it could not save for the next start, which says it once.
TEST_F(SaveFailures, WhatALastRunCouldNotSaveIsSaidAtTheNextStart)
{
    const QDateTime when = QDateTime::currentDateTimeUtc().addSecs(-60);
    ASSERT_TRUE(SaveReports::keepForNextStart({{Paths::settingsFile(), ENOSPC, "full", when}}));
    const std::vector<SaveFailure> last = SaveReports::takeLastRunFailures();
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].file, Paths::settingsFile());
    EXPECT_EQ(last[0].cause(), SaveFailure::Cause::noSpace);
    EXPECT_EQ(last[0].when.toSecsSinceEpoch(), when.toSecsSinceEpoch());
    EXPECT_TRUE(SaveReports::takeLastRunFailures().empty()) << "said once";

    // The data folder full as well: the note goes to the runtime folder instead.
    AtomicFile::setFault(AtomicFile::Fault{AtomicFile::Step::write, 0, ENOSPC, "NotSavedLastRun"});
    ASSERT_TRUE(SaveReports::keepForNextStart({{Paths::settingsFile(), ENOSPC, "full", when}}));
    AtomicFile::setFault(std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(SaveReports::notePaths().front()));
    EXPECT_EQ(SaveReports::takeLastRunFailures().size(), 1u);
}

// A user's quit whose saves fail asks what to do: Cancel keeps the program running with every
// change in memory (and the next quit asks its questions again), Try Again saves once the disk
// takes the file, Quit Without Saving quits leaving the old file. A quit nobody can ask (a
// signal) asks nothing, and the next start is told.
TEST_F(SaveFailures, AQuitWhoseSavesFailAsksTryAgainQuitWithoutSavingOrCancel)
{
    struct Case {
        const char* answers;  // the buttons pressed, in turn ("" for a quit by a signal)
        bool exits;
        bool saved;
        bool keptForNextStart;
    };
    const std::vector<Case> cases = {
        {"NSCancel", false, false, false},
        {"NSTryAgain NSTryAgain", true, true, false},  // the disk takes the file before the second
        {"NSQuitWithoutSaving", true, false, false},
        {"", true, false, true},
    };
    const QString file = Paths::settingsFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        RecordingInterface ui;
        bool exited = false;
        Lifecycle::shared().setExitAction([&](int, bool) { exited = true; });
        ui.app->connectToLifecycle(Lifecycle::shared());
        OldSettings::setItem(QStringLiteral("marker"), QStringLiteral("old"));
        ASSERT_TRUE(OldSettings::save());
        const QByteArray old = fileBytes(file);
        OldSettings::setItem(QStringLiteral("marker"), QStringLiteral("new"));
        AtomicFile::setFault(AtomicFile::Fault{AtomicFile::Step::write, 0, ENOSPC, "com.marlix.Marlix.plist"});

        const QStringList answers = QString::fromLatin1(c.answers).split(u' ', Qt::SkipEmptyParts);
        QStringList asked;
        {
            ModalAnswerer answerer([&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                ASSERT_NE(box, nullptr);
                asked << box->text() + u'\n' + box->informativeText();
                const QString key = answers.value(int(asked.size()) - 1);
                if (asked.size() == 2)
                    AtomicFile::setFault(std::nullopt);
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == Alert::localizedStringWithKey(key))
                        b->click();
            });
            if (answers.isEmpty())
                Lifecycle::shared().quit(0);
            else
                ui.app->terminate();
        }
        AtomicFile::setFault(std::nullopt);

        EXPECT_EQ(exited, c.exits);
        ASSERT_EQ(asked.size(), answers.size());
        for (const QString& text : asked) {
            EXPECT_TRUE(text.startsWith(Alert::localizedStringWithKey(QStringLiteral("NSQuitNotSaved"))));
            EXPECT_TRUE(text.contains(file + QStringLiteral(": ") +
                                      Alert::localizedStringWithKey(QStringLiteral("NSSaveCauseNoSpace"))))
                << text.toStdString();
        }
        EXPECT_EQ(fileBytes(file) != old, c.saved);
        EXPECT_EQ(OldSettings::stringItem(QStringLiteral("marker")), QStringLiteral("new")) << "kept in memory";
        EXPECT_EQ(!SaveReports::takeLastRunFailures().empty(), c.keptForNextStart);
        if (!c.exits) {
            // Still running: the next quit asks its questions again, and saves.
            EXPECT_FALSE(Lifecycle::shared().isQuitInProgress());
            EXPECT_FALSE(MainQueue::isQuitting());
            ui.app->terminate();
            EXPECT_TRUE(exited);
            EXPECT_EQ(ui.entries("shouldSave").size(), 2u);
            EXPECT_NE(fileBytes(file), old);
        }
        Lifecycle::shared().resetForTests();
    }
}

} // namespace marlix::test::save_failures_test
