// The predefined chart sources as a user meets them: the preferences window's update button runs
// a real update against the loopback HTTPS server and shows its three outcomes; File ▸ Chart
// Downloads… opens the download manager window, and File ▸ Add Chart Source… opens it and adds a
// source the panel answers to the user's chart sources and to the window's list.

#include "app/MainInterface.h"
#include "app/PreferencesController.h"
#include "library/DownloadManagerController.h"
#include "core/OldSettings.h"
#include "core/foundation/CoreFixtures.h"
#include "library/downloads/CatalogSourcesManager.h"
#include "library/downloads/DownloadManagerCatalog.h"
#include "library/downloads/DownloadManagerModel.h"

#include "support/HttpTestServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

namespace marlix {
namespace {

using test::HttpTestServer;

// Builds a source list with one ENC catalogue and the given date as its lastUpdated. The date is
// written in UTC in ISO form, so two lists made here differ in nothing but their age.
QByteArray listDated(const QDateTime& date)
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>lastUpdated</key><date>%1</date>
<key>sections</key><array><dict><key>name</key><string>S</string><key>catalogs</key><array>
<dict><key>name</key><string>a</string><key>type</key><string>ENC</string>
<key>url</key><string>https://h/c.xml</string><key>dir</key><string>{USERDATA}/c</string></dict>
</array></dict></array>
</dict></plist>
)")
        .arg(date.toUTC().toString(Qt::ISODate))
        .toUtf8();
}

} // namespace

TEST(ChartSourcesFromTheApp, TheUpdateButtonShowsEachOutcomeOfARealUpdate)
{
    test::ScopedDataHome home;
    QTemporaryDir site;
    HttpTestServer::trustTestCertificate();
    HttpTestServer server(site.path(), HttpTestServer::Scheme::https);
    if (!server.error().isEmpty()) {
        // With CI set to true a server that cannot start is a failure, so the check cannot drop
        // out of such runs unnoticed; elsewhere the test is skipped.
        if (qgetenv("CI") == "true")
            FAIL() << server.error().toStdString();
        GTEST_SKIP() << server.error().toStdString();
    }
    OldSettings::setItem(QLatin1String(CatalogSourcesManager::kChartSourcesHostKey),
                         QStringLiteral("127.0.0.1:%1").arg(QUrl(server.baseUrl()).port()));
    CatalogSourcesManager* sources = CatalogSourcesManager::sharedManager();
    // A list stored by an earlier update could stand in for the shipped one, and the dates in the
    // cases are counted from the shipped list.
    QFile::remove(sources->storedPath());
    sources->reload();
    ASSERT_TRUE(sources->catalogSources()) << "the shipped list";
    const QDateTime shipped = sources->catalogSources()->lastUpdated();
    const QString published = site.filePath("kelvara/MarlixChartCatalogSources.plist");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(published).absolutePath()));

    PreferencesController controller;
    controller.awakeFromNib();
    QPushButton* button = controller.downloadManagerUpdateChartSourcesButton();
    struct Case {
        std::optional<QDateTime> published;  // none: 404
        const char* message;
    };
    // The order counts. The same date is not newer, a day later is and gets installed, and the
    // missing file comes last so that the check after the loop shows the failure left the
    // installed list alone. With a shipped date of 1 March, the second case serves 2 March, and 2
    // March must still stand after the third.
    const Case cases[] = {
        {shipped, "You're up-to-date!"},
        {shipped.addDays(1), "Chart source catalog updated"},
        {std::nullopt, "Chart source catalog update failed"},
    };
    for (const Case& c : cases) {
        // Without this the list of the case before would still be served, and the last case would
        // get a file instead of a 404.
        QFile::remove(published);
        if (c.published) {
            // Declared in this inner block so that the file is flushed and closed before the click
            // asks the server for it.
            QFile file(published);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(listDated(*c.published));
        }
        QString message;
        test::ModalAnswerer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            message = box->text();
            box->buttons().front()->click();
        });
        button->click();
        // Looked at before the event loop is spun, while the update the click started is still
        // open. Once the message is answered the button has to be back.
        EXPECT_FALSE(button->isEnabled()) << "while the update runs";
        ASSERT_TRUE(test::spinUntil([&] { return answer.count() > 0; })) << c.message;
        EXPECT_EQ(message, QLatin1String(c.message));
        EXPECT_TRUE(button->isEnabled());
    }
    EXPECT_EQ(sources->catalogSources()->lastUpdated(), shipped.addDays(1)) << "the installed list stays";
    EXPECT_TRUE(QFileInfo(sources->storedPath()).isFile());

    // The manager is shared, so the installed list and the host setting are taken away again for
    // whatever uses it next.
    QFile::remove(sources->storedPath());
    sources->reload();
    OldSettings::removeItem(QLatin1String(CatalogSourcesManager::kChartSourcesHostKey));
}

TEST(ChartSourcesFromTheApp, TheFileMenuAddsASourceThroughThePanel)
{
    test::ScopedDataHome home;
    MainInterface ui;
    ui.load();
    DownloadManagerController* downloads = ui.outlets().downloadManagerController;
    QAction* window = ui.fileMenu()->findChild<QAction*>(QStringLiteral("fileDownloadManagerMenuItem"));
    ASSERT_NE(window, nullptr);
    // findChild() would also find an action the menu merely owns; being among its actions is what
    // puts it in the menu.
    ASSERT_TRUE(ui.fileMenu()->actions().contains(window));
    EXPECT_FALSE(downloads->downloadManagerWindow()->isVisible());
    window->trigger();
    EXPECT_TRUE(downloads->downloadManagerWindow()->isVisible());
    // Closed again so that the visibility check near the end shows that the add item opens the
    // window by itself.
    downloads->onClose();
    QAction* add = ui.fileMenu()->findChild<QAction*>(QStringLiteral("fileAddChartSourceMenuItem"));
    ASSERT_NE(add, nullptr);
    ASSERT_TRUE(ui.fileMenu()->actions().contains(add));
    DownloadManagerModel* model = DownloadManagerModel::sharedManager();
    const size_t before = model->userCatalogs().size();

    // In place before trigger(), which does not return until the panel has been answered; the
    // count can therefore be read on the next line without spinning the event loop.
    test::ModalAnswerer cancel([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    add->trigger();
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_EQ(model->userCatalogs().size(), before) << "cancelled";

    QString folder;
    // The folder is read before OK is pressed, so the later checks compare the saved source with
    // what the panel showed.
    test::ModalAnswerer answer([&](QWidget* w) {
        ASSERT_EQ(w->objectName(), "catalogPanel");
        EXPECT_EQ(w->windowTitle(), "Add Catalog Source");
        w->findChild<QTabWidget*>("catalogTabView")->setCurrentIndex(1);
        w->findChild<QLineEdit*>("customCatalogNameTextField")->setText("Harbour charts");
        w->findChild<QLineEdit*>("customCatalogURLTextField")->setText("https://charts.example/cat.xml");
        folder = w->findChild<QLineEdit*>("catalogDirectoryTextField")->text();
        w->findChild<QPushButton*>("okButton")->click();
    });
    add->trigger();
    ASSERT_EQ(answer.count(), 1);
    EXPECT_EQ(folder, ui.outlets().preferencesController->downloadManagerDefaultChartsPath());
    ASSERT_EQ(model->userCatalogs().size(), before + 1);
    const auto added = model->userCatalogs().back();
    EXPECT_EQ(added->name(), "Harbour charts");
    EXPECT_EQ(added->url(), "https://charts.example/cat.xml");
    EXPECT_EQ(added->directory(), folder);
    EXPECT_TRUE(downloads->downloadManagerWindow()->isVisible());
    EXPECT_EQ(downloads->catalogsOutlineView()->model()->rowCount(), int(before + 1)) << "listed in the window";
    // A second model over the same file sees what was written to disk, not what the shared model
    // holds in memory.
    DownloadManagerModel reread(model->userCatalogsPath());
    ASSERT_EQ(reread.userCatalogs().size(), before + 1) << "saved";
    EXPECT_EQ(reread.userCatalogs().back()->name(), "Harbour charts");
    model->deleteCatalog(added);
}

} // namespace marlix
