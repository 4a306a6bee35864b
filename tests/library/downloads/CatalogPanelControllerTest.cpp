// The chart source panel offscreen: what it shows as it opens for adding and for editing, the
// predefined tree and the folder it proposes, when OK is enabled on each tab, what confirming
// answers, and the folder chooser.

#include "library/downloads/CatalogPanelController.h"
#include "library/downloads/CatalogSourcesManager.h"
#include "library/downloads/DownloadManagerCatalog.h"

#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

namespace marlix {
namespace {

// Drives the chart source panel through its widgets, with key presses and mouse clicks, and judges
// it by its field texts, the state of OK and what catalogToSave answers. The fixture writes a
// property list to a temporary folder, loads it into a CatalogSourcesManager and lends that
// manager to each panel. A panel built without a catalog adds a source; one built with a catalog
// edits it. Most tests load the window by hand and never enter a modal loop; one runs showModal
// with an answerer installed beforehand. The charts folder below is only text to compare with, so
// it need not exist on disk.
const QString kCharts = QStringLiteral("/home/a/Charts");

// Only the name of the first source varies, so a test can tell an old list from a new one by that
// name. The rest covers distinct cases: a section nested in a section, a folder with the
// placeholder twice, one with it once, and one that is absolute without any.
QByteArray sourcesList(const char* firstSource)
{
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>lastUpdated</key><date>2026-05-01T12:00:00Z</date>
<key>sections</key><array>
 <dict><key>name</key><string>Region</string>
  <key>sections</key><array><dict><key>name</key><string>Sub</string><key>catalogs</key><array>
   <dict><key>name</key><string>Sub chart</string><key>type</key><string>RNC</string>
    <key>url</key><string>https://h/sub.xml</string><key>dir</key><string>{USERDATA}/sub/{USERDATA}</string></dict>
  </array></dict></array>
  <key>catalogs</key><array>
   <dict><key>name</key><string>%1</string><key>type</key><string>ENC</string>
    <key>url</key><string>https://h/alpha.xml</string><key>dir</key><string>{USERDATA}/x</string></dict>
   <dict><key>name</key><string>Beta</string><key>type</key><string>ENC</string>
    <key>url</key><string>https://h/beta.xml</string><key>dir</key><string>/fixed/beta</string></dict>
  </array></dict>
</array></dict></plist>
)")
        .arg(QLatin1String(firstSource))
        .toUtf8();
}

// The tree's rows as "name" and "name(children...)".
QString tree(const QAbstractItemModel& model, const QModelIndex& parent = QModelIndex())
{
    // Walks depth first, and a row gets parentheses only when the model says it has children. A
    // section holding Alpha and Beta gives "Region(Alpha,Beta)"; an empty model gives an empty
    // string.
    QStringList rows;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        QString row = index.data().toString();
        if (model.hasChildren(index))
            row += "(" + tree(model, index) + ")";
        rows << row;
    }
    return rows.join(",");
}

// Each test gets its own folder, list file and manager, so rewriting or deleting the list in one
// test does not reach another.
class CatalogPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path has to be set before writeList, which opens whatever stored_ names.
        stored_ = dir_.filePath("sources.plist");
        writeList(sourcesList("Alpha"));
        sources_ = std::make_unique<CatalogSourcesManager>(stored_, QString());
        ASSERT_TRUE(sources_->catalogSources());
    }

    void writeList(const QByteArray& bytes)
    {
        // The file is closed as the function returns, which flushes the bytes before the manager
        // reads them. The function returns void because ASSERT_TRUE needs that.
        QFile file(stored_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    std::unique_ptr<CatalogPanelController> open(std::shared_ptr<DownloadManagerCatalog> catalog = nullptr)
    {
        // The panel gets a bare pointer while the fixture keeps ownership. Panels are locals of
        // the test bodies, so they are gone before sources_ is destroyed.
        auto panel = std::make_unique<CatalogPanelController>(std::move(catalog), kCharts, sources_.get());
        panel->windowDidLoad();
        return panel;
    }

    // Selects the tree row reached by `path` (row numbers from the root).
    static void select(CatalogPanelController& panel, std::initializer_list<int> path)
    {
        QTreeView* view = panel.predefinedCatalogsOutlineView();
        // An invalid index stands for the root, so the first number picks a top row and each
        // further number a child of the row before. With the list above {0, 0, 0} is Region, Sub,
        // Sub chart, and {0, 2} is Beta.
        QModelIndex index;
        for (int row : path)
            index = view->model()->index(row, 0, index);
        ASSERT_TRUE(index.isValid());
        // ClearAndSelect drops the earlier selection, so successive calls leave just the last row
        // selected.
        view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    static void retype(QLineEdit* field, const QString& text)
    {
        // Goes through key events as a user would, unlike setText, which does not emit textEdited.
        // An empty text types nothing after the Delete and so leaves the field empty.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    // Declared first and so destroyed last: the folder is removed only after the manager that was
    // given a path in it is gone.
    QTemporaryDir dir_;
    QString stored_;
    std::unique_ptr<CatalogSourcesManager> sources_;
};

TEST_F(CatalogPanel, AddingPicksAPredefinedSourceWithItsFolderUnderTheChartsFolder)
{
    auto panel = open();
    EXPECT_EQ(panel->window()->windowTitle(), "Add Catalog Source");
    EXPECT_EQ(panel->selectedTab(), CatalogPanelController::PredefinedTab);
    EXPECT_EQ(panel->catalogDirectoryTextField()->text(), kCharts);
    EXPECT_TRUE(panel->catalogDirectoryTextField()->isEnabled());
    EXPECT_TRUE(panel->selectFolderButton()->isEnabled());
    EXPECT_TRUE(panel->predefinedCatalogsOutlineView()->isEnabled());
    EXPECT_FALSE(panel->okButton()->isEnabled()) << "nothing selected";
    // Nested sections come before a section's own sources; only sections have children.
    EXPECT_EQ(tree(*panel->predefinedCatalogsOutlineView()->model()), "Region(Sub(Sub chart),Alpha,Beta)");

    // Row 0 of Region is the section Sub, so its first own source is row 1. Its folder
    // "{USERDATA}/x" becomes "/home/a/Charts/x".
    select(*panel, {0, 1});  // Alpha
    EXPECT_EQ(panel->customCatalogNameTextField()->text(), "Alpha");
    EXPECT_EQ(panel->customCatalogURLTextField()->text(), "https://h/alpha.xml");
    EXPECT_EQ(panel->catalogDirectoryTextField()->text(), "/home/a/Charts/x");
    EXPECT_TRUE(panel->okButton()->isEnabled());

    select(*panel, {0});  // a section
    EXPECT_FALSE(panel->okButton()->isEnabled());
    select(*panel, {0, 0});
    EXPECT_FALSE(panel->okButton()->isEnabled()) << "a nested section";
    select(*panel, {0, 0, 0});
    // "{USERDATA}/sub/{USERDATA}" has both placeholders replaced by a path starting with a slash,
    // hence the double slash in the middle.
    EXPECT_EQ(panel->catalogDirectoryTextField()->text(), "/home/a/Charts/sub//home/a/Charts") << "every placeholder";
    select(*panel, {0, 2});
    EXPECT_EQ(panel->catalogDirectoryTextField()->text(), "/fixed/beta");
    // Beta stays selected here, so the empty folder alone must disable OK.
    retype(panel->catalogDirectoryTextField(), QString());
    EXPECT_FALSE(panel->okButton()->isEnabled()) << "no folder";
    retype(panel->catalogDirectoryTextField(), "/mine");

    // The typed folder differs from the listed "/fixed/beta", so the answer shows which of the two
    // wins.
    QTest::mouseClick(panel->okButton(), Qt::LeftButton);
    const auto result = panel->catalogToSave();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->name(), "Beta");
    EXPECT_EQ(result->url(), "https://h/beta.xml");
    EXPECT_EQ(result->directory(), "/mine") << "the folder field as the user left it";
}

TEST_F(CatalogPanel, TheTreeIsReadAtEveryOpening)
{
    auto first = open();
    writeList(sourcesList("Renamed"));
    sources_->reload();
    // The open panel keeps the rows it was filled with, although the manager has since reloaded;
    // only a panel opened afterwards shows the new name.
    EXPECT_EQ(tree(*first->predefinedCatalogsOutlineView()->model()), "Region(Sub(Sub chart),Alpha,Beta)");
    auto second = open();
    EXPECT_EQ(tree(*second->predefinedCatalogsOutlineView()->model()), "Region(Sub(Sub chart),Renamed,Beta)");

    QFile::remove(stored_);
    sources_->reload();
    auto none = open();
    EXPECT_EQ(none->predefinedCatalogsOutlineView()->model()->rowCount(), 0) << "no list: no predefined sources";
    // With no rows there is nothing to select, so even a click on OK must leave no answer.
    QTest::mouseClick(none->okButton(), Qt::LeftButton);
    EXPECT_FALSE(none->catalogToSave());
}

TEST_F(CatalogPanel, TheCustomTabNeedsANameAnAddressWithSchemeAndHostAndAFolder)
{
    struct Case {
        const char* name;
        const char* url;
        const char* folder;
        bool enabled;
    };
    const Case cases[] = {
        {"Mine", "https://charts.example/cat.xml", "/c", true},
        {"Mine", "http://10.0.0.2:8080/cat.xml", "/c", true},
        {"", "https://charts.example/cat.xml", "/c", false},
        {"Mine", "https://charts.example/cat.xml", "", false},
        {"Mine", "charts", "/c", false},
        {"Mine", "/srv/cat.xml", "/c", false},
        {"Mine", "charts.example/cat.xml", "/c", false},
        {"Mine", "https://", "/c", false},
        {"Mine", "file:///srv/cat.xml", "/c", false},
        {"Mine", "", "/c", false},
    };
    auto panel = open();
    panel->catalogTabView()->setCurrentIndex(CatalogPanelController::CustomTab);
    for (const Case& c : cases) {
        // All three fields are retyped for each case, because the panel is shared and would
        // otherwise carry over values from the previous row.
        retype(panel->customCatalogNameTextField(), QString::fromUtf8(c.name));
        retype(panel->customCatalogURLTextField(), QString::fromUtf8(c.url));
        retype(panel->catalogDirectoryTextField(), QString::fromUtf8(c.folder));
        EXPECT_EQ(panel->okButton()->isEnabled(), c.enabled) << c.name << " " << c.url << " " << c.folder;
    }
    // A tab change re-judges: tab 0 has no source selected.
    retype(panel->customCatalogNameTextField(), "Mine");
    retype(panel->customCatalogURLTextField(), "https://charts.example/cat.xml");
    retype(panel->catalogDirectoryTextField(), "/c");
    // Makes sure OK is enabled first, so that its being disabled below can only come from the tab
    // change.
    ASSERT_TRUE(panel->okButton()->isEnabled());
    panel->catalogTabView()->setCurrentIndex(CatalogPanelController::PredefinedTab);
    EXPECT_FALSE(panel->okButton()->isEnabled());
    panel->catalogTabView()->setCurrentIndex(CatalogPanelController::CustomTab);
    // The fields kept their text across both tab changes, and the click gives an answer only if
    // returning to this tab enabled OK again.
    QTest::mouseClick(panel->okButton(), Qt::LeftButton);
    ASSERT_TRUE(panel->catalogToSave());
    EXPECT_EQ(panel->catalogToSave()->name(), "Mine");
    EXPECT_EQ(panel->catalogToSave()->url(), "https://charts.example/cat.xml");
    EXPECT_EQ(panel->catalogToSave()->directory(), "/c");
}

TEST_F(CatalogPanel, EditingKeepsTheFolderAndAnswersOnlyAChange)
{
    const auto before = std::make_shared<DownloadManagerCatalog>(QStringLiteral("Old"),
                                                                 QStringLiteral("https://h/old.xml"),
                                                                 QStringLiteral("/charts/old"));
    {
        auto panel = open(before);
        EXPECT_EQ(panel->window()->windowTitle(), "Edit Catalog Source");
        EXPECT_EQ(panel->selectedTab(), CatalogPanelController::CustomTab);
        EXPECT_FALSE(panel->predefinedCatalogsOutlineView()->isEnabled());
        EXPECT_FALSE(panel->catalogDirectoryTextField()->isEnabled());
        EXPECT_FALSE(panel->selectFolderButton()->isEnabled());
        EXPECT_EQ(panel->customCatalogNameTextField()->text(), "Old");
        EXPECT_EQ(panel->customCatalogURLTextField()->text(), "https://h/old.xml");
        EXPECT_EQ(panel->catalogDirectoryTextField()->text(), "/charts/old");
        EXPECT_TRUE(panel->okButton()->isEnabled());
        QTest::mouseClick(panel->okButton(), Qt::LeftButton);
        // OK may be pressed without a change, but the answer is then null, the same as after
        // Cancel.
        EXPECT_FALSE(panel->catalogToSave()) << "no change";
    }
    {
        auto panel = open(before);
        retype(panel->customCatalogNameTextField(), "New name");
        QTest::mouseClick(panel->okButton(), Qt::LeftButton);
        const auto result = panel->catalogToSave();
        ASSERT_TRUE(result);
        // Compares pointers, not contents: the edit must come back as another object than the one
        // passed in.
        EXPECT_NE(result, before) << "a new source";
        EXPECT_EQ(result->name(), "New name");
        EXPECT_EQ(result->url(), "https://h/old.xml");
        EXPECT_EQ(result->directory(), "/charts/old");
    }
    {
        auto panel = open(before);
        // Only the case of the scheme differs. QUrl would lower it and find both addresses equal,
        // so an answer here shows that the text itself is compared.
        retype(panel->customCatalogURLTextField(), "HTTPS://h/old.xml");
        QTest::mouseClick(panel->okButton(), Qt::LeftButton);
        ASSERT_TRUE(panel->catalogToSave()) << "addresses compare as exact text, not as URLs";
    }
    {
        auto panel = open(before);
        // The same kind of edit gave an answer through OK above, so the missing answer here is due
        // to Cancel.
        retype(panel->customCatalogNameTextField(), "Changed");
        QTest::mouseClick(panel->cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(panel->catalogToSave());
    }
}

TEST_F(CatalogPanel, ShowModalRunsUntilTheUserConfirms)
{
    CatalogPanelController panel(nullptr, kCharts, sources_.get());
    // Has to exist before showModal, which does not return until the dialog ends; the callback
    // acts from inside that loop and ends it by clicking OK.
    test::ModalAnswerer answer([&](QWidget* w) {
        ASSERT_EQ(w, panel.window());
        EXPECT_EQ(w->windowTitle(), "Add Catalog Source");
        select(panel, {0, 1});
        QTest::mouseClick(panel.okButton(), Qt::LeftButton);
    });
    const auto result = panel.showModal();
    EXPECT_EQ(answer.count(), 1);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->name(), "Alpha");
    EXPECT_EQ(result->directory(), "/home/a/Charts/x");

    CatalogPanelController closed(nullptr, kCharts, sources_.get());
    test::ModalAnswerer close([&](QWidget* w) {
        // A valid source is selected first, so the empty answer comes from closing the window and
        // not from having nothing to confirm.
        select(closed, {0, 1});
        w->close();
    });
    EXPECT_FALSE(closed.showModal()) << "closing the window is cancelling";
}

TEST_F(CatalogPanel, TheFolderChooserStartsAtTheFieldAndTakesOneFolder)
{
    // The chooser works on real folders, so this test uses one that exists in place of kCharts and
    // builds the panel directly, since open() always passes kCharts.
    QTemporaryDir charts;
    ASSERT_TRUE(QDir(charts.path()).mkdir("picked"));
    const QString picked = QDir(charts.path()).filePath("picked");
    CatalogPanelController panel(nullptr, charts.path(), sources_.get());
    panel.windowDidLoad();
    test::FilePanelAnswerer answer([&](QFileDialog& chooser) {
        EXPECT_EQ(chooser.windowTitle(), "Choose catalog directory");
        EXPECT_EQ(chooser.labelText(QFileDialog::Accept), "Select folder");
        EXPECT_EQ(chooser.fileMode(), QFileDialog::Directory);
        EXPECT_TRUE(chooser.testOption(QFileDialog::ShowDirsOnly));
        // The folder field of a new panel holds the charts folder, and the chooser must start
        // there.
        EXPECT_EQ(chooser.directory().absolutePath(), charts.path());
        return QStringList{picked};
    });
    QTest::mouseClick(panel.selectFolderButton(), Qt::LeftButton);
    EXPECT_EQ(answer.count(), 1);
    EXPECT_EQ(panel.catalogDirectoryTextField()->text(), picked);

    // An empty list stands for a cancelled chooser. The field already holds the picked folder, so
    // both clearing it and resetting it to the charts folder would be noticed.
    test::FilePanelAnswerer cancel([](QFileDialog&) { return QStringList(); });
    panel.onSelectFolder();
    EXPECT_EQ(panel.catalogDirectoryTextField()->text(), picked) << "cancelled: unchanged";
}

} // namespace
} // namespace marlix
