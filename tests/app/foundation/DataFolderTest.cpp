// The program's data folder (the lists, the settings, the object store with the chart account's
// document): made 0700 on a first start, before anything is written there. One that is there
// keeps the mode its user gave it; one others may write into (a crew's group folder) is said
// once, and again only when its mode changes.

#include "FoundationFixtures.h"

#include "app/MainInterface.h"
#include "app/SaveMessages.h"
#include "core/Alert.h"
#include "platform/Paths.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace marlix::test::data_folder_test {
namespace {

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

TEST(DataFolder, ANewOneIsPrivateAndOneThereKeepsItsUsersMode)
{
    for (const int before : {-1, 0755, 0770}) {
        SCOPED_TRACE(before);
        ScopedDataHome home;
        const QString library = Paths::libraryDir();
        if (before >= 0) {
            ASSERT_TRUE(QDir().mkpath(Paths::preferencesDir()));
            ASSERT_EQ(::chmod(QFile::encodeName(library).constData(), mode_t(before)), 0);
        } else {
            ASSERT_FALSE(QFileInfo::exists(library));
        }
        MainInterface ui;
        ui.load();
        EXPECT_EQ(modeOf(library), before >= 0 ? before : 0700);
    }
}

TEST(DataFolder, AFolderOthersMayWriteIntoIsSaidOnceForEachMode)
{
    ScopedDataHome home;
    QStringList told;
    ModalAnswerer answerer([&](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            told << box->text();
        modal->close();
    });
    const QString text = Alert::localizedStringWithKey(QStringLiteral("NSDataFolderOpenToOthers"));
    struct Step {
        int mode;
        bool said;
    };
    const Step steps[] = {{0770, true}, {0770, false}, {0777, true}, {0, false}, {0770, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mode);
        told.clear();
        SaveMessages::tellOpenDataFolder(step.mode);
        if (step.said) {
            ASSERT_TRUE(spinUntil([&] { return !told.isEmpty(); }));
            EXPECT_EQ(told, QStringList{text.arg(Paths::libraryDir(), QString::number(step.mode, 8))});
        } else {
            // The message opens within the call, or not at all.
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            EXPECT_TRUE(told.isEmpty()) << told.join('|').toStdString();
        }
    }
}

} // namespace
} // namespace marlix::test::data_folder_test
