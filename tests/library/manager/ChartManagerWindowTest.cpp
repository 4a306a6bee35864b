// The chart manager window, offscreen: the search, the context menu with its rename prompt and
// reveal, the show column, the buttons, the add panels, selection requests, the start-up
// visibility and the light colours.

#include "library/ChartManagerController.h"

#include "charts/bsb/BSBChart.h"
#include "charts/bsb/BSBChartsFolder.h"
#include "charts/bsb/BSBChartsModel.h"
#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57Object.h"
#include "core/Alert.h"
#include "core/OldSettings.h"
#include "library/ChartManagerPeers.h"
#include "library/ChartManagerReveal.h"
#include "library/ChartManagerTableView.h"
#include "platform/NotificationCenter.h"
#include "platform/Process.h"
#include "support/TestBarriers.h"

#include "ManagerWindowFixture.h"
#include "charts/bsb/KapTestFiles.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QTest>

namespace marlix::chart_manager_window_test {
namespace {

using Outline = ChartManagerOutlineModel;

// The tests drive the chart manager window offscreen through its controller, as a user would: keys
// go into the search field, buttons are clicked, menu actions triggered and modal panels answered
// by helpers installed beforehand. The fixture holds the library model, the controller and the
// chart view, and the class here adds recording peers and short ways to the outline. A test fills
// the library and opens the window if it needs to, then compares the outline's rows with the
// library behind them. An index into the outline is good only until a search or load changes the
// rows, so tests keep the catalog, cell or chart and look its row up again.
QString localized(const char* key)
{
    return Alert::localizedStringWithKey(QString::fromLatin1(key));
}

// Stands in for the application around the manager. The names a test puts here are handed back as
// the account's packages, and requests for the account window are counted instead of opening one.
class AccountPeers : public ChartManagerPeers {
public:
    QStringList names;
    int accountWindows = 0;
    QStringList subscriptionDisplayNames() const override { return names; }
    void onKelvaraChartAccount() override { ++accountWindows; }
};

// The desktop's handler of file URLs, as QDesktopServices calls it.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Grows over a whole test and is not cleared between reveals, so a test reads both how many
    // folders were opened so far and which came last.
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices finds the handler by its name through the meta-object, so this has to stay
    // a slot called openUrl that takes one QUrl.
    void openUrl(const QUrl& url) { urls << url; }
};

// A file manager on the bus: records what it is asked to show.
class FileManagerStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public Q_SLOTS:
    // The bus matches a call by interface, name and argument types. The class info gives the
    // interface, and the two parameters make the signature, a list of strings and then a string;
    // changing their order or types would leave the call without a match.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        shown << uris;
    }
};

// A private bus for one test: its own dbus-daemon, ended with the test.
class PrivateBus {
public:
    // Every step that fails returns early and leaves the address empty, which is what running()
    // tests. A machine without dbus-daemon therefore gives an object that is not running, not a
    // crash or a hang.
    PrivateBus()
    {
        // Its own configuration: nothing is started on demand, whatever the machine has.
        QFile config(dir_.filePath("bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return;
        // The socket is made inside the temporary directory, so it cannot meet the user's own
        // session bus. The policy lets a client own any name, which the test needs to register the
        // file manager's well-known name.
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" + dir_.path().toUtf8() + "</listen>"
                     "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                     "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
        // Closing writes the buffered text to disk; the daemon reads the file as soon as it
        // starts.
        config.close();
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        // Without forking, the daemon stays the very process QProcess started, so the destructor's
        // kill reaches it. Its address goes to standard output, where readLine picks it up.
        daemon_.setArguments({"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        daemon_.start();
        if (!daemon_.waitForStarted(5000))
            return;
        // The daemon prints its address once it listens.
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
        }
        // The wait ends with a whole line, or when nothing comes for five seconds or the daemon
        // has ended. In the last two cases the line may be empty and the bus counts as not
        // running. The line break is trimmed because it is no part of the address.
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    // Qt keeps named connections for the whole process, so they are dropped by name first, while
    // their daemon still runs. The wait after the kill lets the process end before its QProcess is
    // destroyed.
    ~PrivateBus()
    {
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
    bool running() const { return !address_.isEmpty(); }
    // Each caller needs a name of its own: for a name already in use Qt hands back the existing
    // connection. That would put the window's side and the file manager's side on one connection.
    QDBusConnection connect(const QString& name)
    {
        names_ << name;
        return QDBusConnection::connectToBus(address_, name);
    }

private:
    // Declared first and so destroyed last, after the daemon whose configuration and socket lie in
    // it.
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

class ChartManagerWindowTest : public test::ManagerWindowFixture {
protected:
    void SetUp() override
    {
        ManagerWindowFixture::SetUp();
        // The controller is given the address of the member, so names a test sets later, in its
        // own body, still reach the menu.
        controller.setPeers(&peers);
    }
    ChartManagerTableView* outlineView() { return controller.chartManagerOutlineView(); }
    Outline* outline() { return controller.outlineModel(); }
    // The shown rows' values under a parent, top to bottom.
    QStringList values(const QModelIndex& parent)
    {
        QStringList out;
        for (int row = 0; row < outline()->rowCount(parent); ++row)
            out << outline()->index(row, Outline::valueColumn, parent).data().toString();
        return out;
    }
    // Real key events are sent because a line edit reports text as edited only for a user's input,
    // not for setText. The selection makes the new text replace the old. Typing an empty string
    // would send no key at all, so Backspace deletes the selected text instead.
    void type(const QString& text)
    {
        QLineEdit* field = controller.searchField();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }
    // The layout is forced first because a tree view puts it off after changes, and the place
    // would be that of an earlier state. The row's parent must be open: a row out of sight has an
    // empty rectangle, whose centre is not on the row.
    QPoint rowPoint(const ChartLibraryItem& item)
    {
        outlineView()->doItemsLayout();
        return outlineView()->visualRect(outline()->indexForItem(item)).center();
    }

    AccountPeers peers;
};

TEST_F(ChartManagerWindowTest, SearchByNameKeepsPrefixesAndFromTwoLettersWhatContainsIt)
{
    addBoth();
    controller.open();
    // The cells' names (their catalogue gives no description) before the cell type.
    const auto cells = [&] {
        QStringList out;
        for (const QString& value : values(outline()->indexForItem(ecdis())))
            out << value.section(QLatin1Char(' '), 0, 0);
        return out;
    };
    // Taken before the first search, as the full list in its order; the cases for "A" and for the
    // emptied field must give exactly this back.
    const QStringList all = cells();
    ASSERT_EQ(all.size(), 14);

    // The cases run in turn on the same field, each replacing the text before it. "O" finds
    // nothing although AA5C1FOO contains it, as one letter counts only at the start, while "OO" is
    // long enough to match inside. "c1q" matches from the fourth character of AA5C1QO1, and shows
    // with "aa5c1a" that case does not matter.
    const struct {
        const char* text;
        QStringList expected;
    } cases[] = {
        {"A", all},
        {"O", {}},  // one letter: a prefix only
        {"OO", {"AA5C1FOO", "AA5C1MOO", "AA5C1NOO", "AA5C1WOO"}},
        {"aa5c1a", {"AA5C1AB1", "AA5C1AB2"}},
        {"c1q", {"AA5C1QO1", "AA5C1QO2"}},
        {"", all},
    };
    for (const auto& c : cases) {
        type(c.text);
        EXPECT_EQ(cells(), c.expected) << c.text;
        // The emptied field is left out, since only a search opens the catalogs.
        if (*c.text) {
            EXPECT_TRUE(outlineView()->isExpanded(outline()->indexForItem(ecdis()))) << "by name every catalog opens";
        }
    }

    // The selected cell stays selected while it still has a row.
    const auto record = controller.s57CatalogRecordForPosition(QPointF(-5.07, 15.07));
    ASSERT_TRUE(outlineView()->selectItem(record));
    const QString name = QString::fromStdString(record->baseName());
    // Seven characters of the record's own name are still a prefix of it, so its row has to
    // survive while others may go.
    type(name.left(7));
    EXPECT_TRUE(outlineView()->selectedItem() == ChartLibraryItem(record));
    type("zzzz");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(outlineView()->selectedItem()));
}

// The search opens every catalog at once with one layout afterwards: the outline shows the
// rows, in the order and at the places, of a tree view opening each catalog in turn.
TEST_F(ChartManagerWindowTest, ASearchShowsTheRowsOfOpeningEachCatalogInTurn)
{
    addBoth();
    // A second exchange set gives the searches several catalogs with cells to open, so that a
    // wrong order or place between them would show.
    ASSERT_TRUE(controller.addCatalogWithPath(test::dataPath("s57/maui/US5HA24M_ENC_ROOT/CATALOG.031"), "Maui", false));
    controller.chartManagerWindow()->resize(760, 520);
    controller.open();
    // indexBelow steps only through rows whose parents are open, so the list also tells which
    // catalogs are expanded. Each entry holds the text, the depth (0 for a catalog, 1 for a row
    // under one) and the top edge in the viewport.
    const auto shownRows = [](QTreeView& view) {
        view.doItemsLayout();
        QStringList out;
        for (QModelIndex row = view.model()->index(0, 0); row.isValid(); row = view.indexBelow(row))
            out << QStringLiteral("%1 %2 @%3")
                       .arg(row.siblingAtColumn(Outline::valueColumn).data().toString())
                       .arg(row.parent().isValid() ? 1 : 0)
                       .arg(view.visualRect(row).top());
        return out;
    };
    for (const char* text : {"AA5C1", "US5", "OO", "zzzz"}) {
        type(QString::fromLatin1(text));
        ASSERT_TRUE(controller.nameFilter());
        QTreeView inTurn;
        inTurn.setUniformRowHeights(false);
        inTurn.setModel(outline());
        inTurn.resize(outlineView()->size());
        // Size and column widths are copied so that nothing but the way of opening can make the
        // two views differ.
        inTurn.header()->restoreState(outlineView()->header()->saveState());
        // By name, a search opens every catalog.
        for (int row = 0; row < outline()->rowCount(); ++row) {
            // Each catalog is opened on a finished layout, so its rows are inserted one catalog at
            // a time; with a layout still pending, the view would only note the expansion and
            // place everything later in one go.
            inTurn.doItemsLayout();
            inTurn.expand(outline()->index(row, 0));
        }
        const QStringList shown = shownRows(*outlineView());
        EXPECT_EQ(shown, shownRows(inTurn)) << text;
        // The library has three catalogs and a catalog stays even when none of its cells match, so
        // "zzzz" still shows three rows.
        EXPECT_GE(shown.size(), 3) << text << ": every catalog keeps its row";
    }
}

// The names of catalogs and cells, and their editions, show whole at the window's first sight,
// an opened catalog's cells too.
TEST_F(ChartManagerWindowTest, TheNameAndEditionColumnsFitTheirTexts)
{
    ASSERT_TRUE(controller.addCatalogWithPath(test::dataPath("s57/maui/US5HA24M_ENC_ROOT/CATALOG.031"), "Maui", false));
    controller.open();
    const QModelIndex catalog = outline()->index(0, 0);
    ASSERT_GT(outline()->rowCount(catalog), 0);
    outlineView()->expand(catalog);
    // The widest text of `column` under `parent`, each row in its own font (a cell's in bold).
    const auto widestText = [this](const QModelIndex& parent, int column) {
        int widest = 0;
        for (int row = 0; row < outline()->rowCount(parent); ++row) {
            const QModelIndex text = outline()->index(row, column, parent);
            const QVariant font = text.data(Qt::FontRole);
            // A row that names its own font is measured in it, as bold text runs wider than the
            // view's font; the others fall back to the view's font, which the test doubles further
            // down.
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : outlineView()->font());
            widest = std::max(widest, metrics.horizontalAdvance(text.data().toString()));
        }
        return widest;
    };
    const int widest = widestText(catalog, Outline::valueColumn);
    ASSERT_GT(widest, 0);
    // The widths are waited for because they may be settled by the event loop after the catalog
    // opens. Strictly wider is asked for, as an item also needs a margin beside its text.
    EXPECT_TRUE(test::spinUntil([&] { return outlineView()->columnWidth(Outline::valueColumn) > widest; }))
        << outlineView()->columnWidth(Outline::valueColumn) << " for " << widest;
    EXPECT_TRUE(test::spinUntil([&] {
        return outlineView()->columnWidth(Outline::objectColumn) >
               outlineView()->fontMetrics().horizontalAdvance(outline()->index(0, Outline::objectColumn, catalog).data().toString());
    }));
    // The edition, last, whole also where the names leave it no room: the raster charts'
    // editions with their versions.
    // (A narrow window and a large font: the texts wider than the section's own default.)
    controller.chartManagerWindow()->resize(560, 400);
    QFont large = outlineView()->font();
    large.setPointSizeF(large.pointSizeF() * 2);
    outlineView()->setFont(large);
    ASSERT_TRUE(controller.addFolderWithPaths({test::dataPath("kap")}, QStringLiteral("Raster"), false));
    // Catalogs are sorted by name, so "Raster" comes second, after "Maui".
    const QModelIndex raster = outline()->index(1, 0);
    outlineView()->collapse(outline()->index(0, 0));  // its rows in sight, as a user opens it
    outlineView()->expand(raster);
    const int edition = widestText(raster, Outline::revisionColumn);
    ASSERT_GT(edition, 0);
    EXPECT_TRUE(test::spinUntil([&] { return outlineView()->columnWidth(Outline::revisionColumn) > edition; }))
        << outlineView()->columnWidth(Outline::revisionColumn) << " for " << edition;
}

TEST_F(ChartManagerWindowTest, SearchByObjectOpensOnlyCatalogsWithLoadedCells)
{
    addBoth();
    controller.open();
    // A cell has objects to search only once it is loaded, so the load comes before the search.
    ASSERT_GT(loadAround(-5.07, 15.07), 0u);
    const auto record = namedCell();
    ASSERT_TRUE(record);
    // Takes the first object name that is not empty; objects without a name are passed over, and
    // once one is found the rest of the loop does nothing.
    std::string name;
    for (const auto& object : record->s57Objects())
        if (name.empty())
            name = object->name();
    ASSERT_FALSE(name.empty());

    // The choice is switched before the text is typed, so that the text is only ever applied to
    // object names.
    controller.objectFilterButtonCell()->click();
    EXPECT_FALSE(controller.nameFilter());
    type(QString::fromStdString(name));
    const QModelIndex set = outline()->indexForItem(ecdis());
    EXPECT_TRUE(outlineView()->isExpanded(set)) << "its exchange set has a loaded cell";
    EXPECT_FALSE(outlineView()->isExpanded(outline()->indexForItem(raster())));
    const QModelIndex cell = outline()->indexForItem(record);
    ASSERT_TRUE(cell.isValid()) << "the loaded cell with a matching object stays";
    for (const QModelIndex& shown : {cell}) {
        outlineView()->expand(shown);
        bool found = false;
        // One row with exactly this name is enough; other objects may match the search as well and
        // are no failure.
        for (int row = 0; row < outline()->rowCount(shown); ++row)
            found |= outline()->index(row, Outline::valueColumn, shown).data().toString() == QString::fromStdString(name);
        EXPECT_TRUE(found);
    }
    for (int row = 0; row < outline()->rowCount(set); ++row) {
        const auto item = outline()->itemAt(outline()->index(row, 0, set));
        EXPECT_TRUE(ChartManagerModel::itemIsLoaded(item)) << "only loaded cells stay by object";
    }

    // Clearing returns to the name choice with every cell.
    controller.clearSearch();
    EXPECT_TRUE(controller.nameFilterButtonCell()->isChecked());
    EXPECT_TRUE(controller.searchField()->text().isEmpty());
    // Fourteen is the full number of cells, so the unloaded ones that the object search took out
    // are back.
    EXPECT_EQ(outline()->rowCount(outline()->indexForItem(ecdis())), 14);
}

TEST_F(ChartManagerWindowTest, TheContextMenuIsForCatalogRowsAndKeepsAccountPackagesNames)
{
    addBoth();
    // The same name as the raster folder's in the library; this match is what makes the folder
    // count as an account package and lose its rename entry.
    peers.names = {"Raster kap"};
    controller.open();
    // Both catalogs are opened because rowPoint needs the cell and the chart to be in sight.
    outlineView()->expand(outline()->indexForItem(ecdis()));
    outlineView()->expand(outline()->indexForItem(raster()));
    const QModelIndex set = outline()->indexForItem(ecdis());
    const ChartLibraryItem cell = outline()->itemAt(outline()->index(0, 0, set));
    const ChartLibraryItem chart = outline()->itemAt(outline()->index(0, 0, outline()->indexForItem(raster())));
    EXPECT_EQ(outlineView()->menuForEvent(rowPoint(cell)), nullptr);
    EXPECT_EQ(outlineView()->menuForEvent(rowPoint(chart)), nullptr);

    // Collects the entries in menu order, which other tests rely on: they take renaming as the
    // first action and revealing as the last.
    const auto texts = [](const QMenu& menu) {
        QStringList out;
        for (QAction* a : menu.actions()) {
            out << a->text();
            EXPECT_TRUE(a->shortcut().isEmpty());
        }
        return out;
    };
    std::unique_ptr<QMenu> menu = outlineView()->menuForEvent(rowPoint(ecdis()));
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(*menu), (QStringList{localized("Edit chart name"), localized("Show in finder")}));
    EXPECT_TRUE(menu->title().isEmpty());
    EXPECT_TRUE(outlineView()->selectedItem() == ChartLibraryItem(ecdis())) << "the row is selected alone";
    EXPECT_EQ(outlineView()->selectedCatalogRowIndex(), outline()->indexForItem(ecdis()).row());

    menu = outlineView()->menuForEvent(rowPoint(raster()));
    ASSERT_TRUE(menu);
    EXPECT_EQ(texts(*menu), QStringList{localized("Show in finder")}) << "an account package keeps its name";
}

TEST_F(ChartManagerWindowTest, RenamingThroughThePrompt)
{
    addBoth();
    controller.open();
    const QString longName(200, QLatin1Char('W'));
    struct Step {
        QString before;   // the catalog's name when the prompt opens
        // A null string and an empty one differ here: null cancels the prompt, while "" is
        // accepted and leaves the catalog with an empty name.
        QString answer;   // typed; null: cancelled
        int fieldWidth;   // 0: fitted between the limits
        QString after;
    };
    // The steps build on each other, each starting from the name the last one left. The width
    // belongs to the name the prompt opens with: 200 letters W overflow the upper limit in the
    // fourth step, and the single "E" falls to the lower limit in the fifth.
    const Step steps[] = {
        {"ECDIS Chart 1", QString(), 0, "ECDIS Chart 1"},
        {"ECDIS Chart 1", "ECDIS Chart 1", 0, "ECDIS Chart 1"},
        {"ECDIS Chart 1", longName, 0, longName},
        {longName, "E", ChartManagerTableView::kNameFieldMaximumWidth, "E"},
        {"E", "", ChartManagerTableView::kNameFieldMinimumWidth, ""},
    };
    const auto set = ecdis();
    for (const Step& step : steps) {
        ASSERT_EQ(set->name(), step.before);
        // Stays at -1 if the prompt never comes, which no width check below accepts.
        int width = -1;
        // Has to exist before the action is triggered: the prompt is modal and is answered and
        // closed inside trigger().
        test::ModalAnswerer answer([&](QWidget* w) {
            auto* dialog = qobject_cast<QDialog*>(w);
            auto* field = w->findChild<QLineEdit*>(QStringLiteral("chartNameField"));
            ASSERT_TRUE(dialog && field);
            EXPECT_EQ(field->text(), step.before);
            EXPECT_EQ(field->height(), ChartManagerTableView::kNameFieldHeight);
            EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
            // Read before the answer is typed, so it is the width fitted to the old name.
            width = field->width();
            if (step.answer.isNull()) {
                dialog->reject();
                return;
            }
            field->setText(step.answer);
            dialog->accept();
        });
        std::unique_ptr<QMenu> menu = outlineView()->menuForEvent(rowPoint(set));
        ASSERT_TRUE(menu);
        // The library file is removed first, so that if it exists after the renaming, the renaming
        // must have written it.
        QFile::remove(model.filePath());
        menu->actions().front()->trigger();
        EXPECT_EQ(answer.count(), 1);
        EXPECT_EQ(set->name(), step.after);
        if (step.fieldWidth)
            EXPECT_EQ(width, step.fieldWidth) << step.before.size();
        else
            EXPECT_TRUE(width >= ChartManagerTableView::kNameFieldMinimumWidth &&
                        width <= ChartManagerTableView::kNameFieldMaximumWidth) << width;
        EXPECT_FALSE(QFileInfo::exists(model.filePath())) << "renaming writes nothing";
    }
    // Re-sorted: the empty name comes first.
    EXPECT_EQ(outline()->index(0, Outline::valueColumn).data().toString(), "");
}

TEST_F(ChartManagerWindowTest, TheMenuActsOnItsCatalogWhenALoadRenumbersTheRows)
{
    addBoth();
    controller.open();
    const auto folder = raster();
    std::unique_ptr<QMenu> menu = outlineView()->menuForEvent(rowPoint(folder));
    ASSERT_TRUE(menu);
    ASSERT_EQ(outlineView()->selectedCatalogRowIndex(), 1);
    // While the menu is open a catalog that sorts first arrives and the outline reloads.
    QTemporaryDir more;
    // The folder needs a real chart in it, as a folder without charts is refused with a message.
    test::writeChart(more.path(), "A.KAP", test::cornerChart());
    ASSERT_TRUE(controller.addFolderWithPaths({more.path()}, "A first", false));
    // "A first" sorts before "ECDIS Chart 1" and moves the folder from row 1 to row 2. A menu that
    // remembered only its row would now rename the exchange set.
    ASSERT_EQ(outline()->indexForItem(folder).row(), 2);

    test::ModalAnswerer answer([](QWidget* w) {
        w->findChild<QLineEdit*>(QStringLiteral("chartNameField"))->setText("Renamed");
        qobject_cast<QDialog*>(w)->accept();
    });
    menu->actions().front()->trigger();
    EXPECT_EQ(folder->name(), "Renamed") << "the catalog the menu was opened on, not the one at its row now";
    EXPECT_TRUE(catalogNamed("ECDIS Chart 1"));
    EXPECT_TRUE(catalogNamed("A first"));

    // A catalog taken off the library while its menu was open is left alone.
    menu = outlineView()->menuForEvent(rowPoint(catalogNamed("A first")));
    ASSERT_TRUE(menu);
    controller.removeCatalog(catalogNamed("A first"));
    menu->actions().front()->trigger();
    // Still the one prompt from before: the action of the removed catalog asks nothing.
    EXPECT_EQ(answer.count(), 1);
}
TEST_F(ChartManagerWindowTest, RevealAsksTheFileManagerOnTheBusElseOpensTheFolder)
{
    addBoth();
    controller.open();
    const QString catalogue = ecdis()->path();
    UrlRecorder desktop;
    // Takes over file URLs so that no real file manager starts on the machine. The handler is a
    // local object, which is why it is unset before the skip and at the end.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "openUrl");
    const auto reveal = [&](const std::shared_ptr<OldCatalog>& catalog) {
        std::unique_ptr<QMenu> menu = outlineView()->menuForEvent(rowPoint(catalog));
        ASSERT_TRUE(menu);
        menu->actions().back()->trigger();
    };

    // No bus: the folder that holds the catalogue is opened.
    controller.setRevealBus(QDBusConnection(QStringLiteral("no such bus")));
    reveal(ecdis());
    ASSERT_EQ(desktop.urls.size(), 1);
    EXPECT_EQ(desktop.urls[0], QUrl::fromLocalFile(QFileInfo(catalogue).absolutePath()));
    // A raster folder is opened itself.
    reveal(raster());
    ASSERT_EQ(desktop.urls.size(), 2);
    EXPECT_EQ(desktop.urls[1], QUrl::fromLocalFile(test::dataPath("kap")));
    // Nothing at the path: nothing is shown.
    EXPECT_FALSE(ChartManagerReveal::reveal(dir.filePath("gone"), QDBusConnection(QStringLiteral("no such bus"))));

    PrivateBus bus;
    if (!bus.running()) {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // On the build server a missing daemon is a failure, since a skip there could go
        // unnoticed; elsewhere the test is only skipped.
        if (qEnvironmentVariable("CI") == "true")
            FAIL() << "dbus-daemon missing";
        GTEST_SKIP() << "dbus-daemon missing";
    }
    // A bus without a file manager: the call fails and the folder is opened.
    controller.setRevealBus(bus.connect(QStringLiteral("chart-manager")));
    reveal(ecdis());
    // Here the fallback follows the bus's error reply, which arrives through the event loop, so
    // the third URL has to be waited for.
    EXPECT_TRUE(test::spinUntil([&] { return desktop.urls.size() == 3; }));

    FileManagerStandIn fileManager;
    QDBusConnection service = bus.connect(QStringLiteral("file-manager"));
    // The object is registered before the service name, so whoever finds the name on the bus also
    // finds the object behind it.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    reveal(ecdis());
    EXPECT_TRUE(test::spinUntil([&] { return !fileManager.shown.isEmpty(); }));
    EXPECT_EQ(fileManager.shown, QStringList{QUrl::fromLocalFile(catalogue).toString()});
    // Leaves time for a late fallback to open the folder, which the count would otherwise miss.
    test::spinFor(50);
    EXPECT_EQ(desktop.urls.size(), 3) << "nothing opened when the file manager answered";
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST_F(ChartManagerWindowTest, TheShowColumnWritesTheLibraryFileAtOnce)
{
    addBoth();
    controller.open();
    const QModelIndex status = outline()->indexForItem(raster(), Outline::statusColumn);
    ASSERT_TRUE(status.isValid());
    outlineView()->setCurrentIndex(status);
    outlineView()->edit(status);
    auto* combo = outlineView()->findChild<QComboBox*>(QStringLiteral("visibilityComboBox"));
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->maxVisibleItems(), 2);
    EXPECT_EQ(combo->itemText(0), localized("ChartStatusOn"));
    EXPECT_EQ(combo->currentText(), localized("ChartStatusOn"));
    combo->setCurrentIndex(1);
    // A combo box emits activated only for a user's choice, not for setCurrentIndex, so the test
    // emits it to finish the edit as a click would.
    Q_EMIT combo->activated(1);
    EXPECT_FALSE(raster()->isVisible());

    // Reads the file with Python's own plist parser, so a mistake shared by the program's writer
    // and reader would still show. Each catalog is printed as key=name:hidden in key order, so
    // "1=Raster kap:1" is the second catalog, hidden.
    const QString script = QStringLiteral(
        "import plistlib,sys\n"
        "d=plistlib.load(open(sys.argv[1],'rb'))\n"
        "print(';'.join('%s=%s:%d' % (k, d[k]['name'], d[k]['hidden']) for k in sorted(d)))\n");
    const ProcessResult peer = Process::run(test::python3(), {"-c", script, model.filePath()}, {});
    if (!peer.started) {
        if (qEnvironmentVariable("CI") == "true")
            FAIL() << "python3 missing";
        GTEST_SKIP() << "python3 missing";
    }
    ASSERT_TRUE(peer.ok()) << peer.errorOutput.toStdString();
    EXPECT_EQ(peer.output.trimmed().toStdString(), "0=ECDIS Chart 1:0;1=Raster kap:1");

    // Other rows have no combo box.
    const QModelIndex cellStatus = outline()->index(0, Outline::statusColumn, outline()->indexForItem(ecdis()));
    outlineView()->setCurrentIndex(cellStatus);
    outlineView()->edit(cellStatus);
    const auto editors = outlineView()->findChildren<QComboBox*>();
    // Visibility is tested, not the number of boxes, because the editor closed earlier may live on
    // hidden until its deferred deletion.
    EXPECT_TRUE(std::none_of(editors.begin(), editors.end(), [](QComboBox* c) { return c->isVisible(); }));
    EXPECT_EQ(cellStatus.data().toString(), "");
}

TEST_F(ChartManagerWindowTest, ButtonsFollowTheSelection)
{
    controller.open();
    EXPECT_FALSE(controller.removeButton()->isEnabled()) << "an empty library";
    EXPECT_FALSE(controller.showAllButton()->isEnabled());
    addBoth();
    EXPECT_TRUE(controller.showAllButton()->isEnabled());
    EXPECT_TRUE(controller.hideAllButton()->isEnabled());

    // A catalog being loaded cannot be removed.
    const auto set = ecdis();
    // The selection is emptied around each change of the loading state, so that selecting the
    // catalog again is a real change and the buttons are worked out afresh.
    outlineView()->clearSelection();
    set->setLoading(true);
    ASSERT_TRUE(outlineView()->selectItem(set));
    EXPECT_FALSE(controller.removeButton()->isEnabled());
    EXPECT_FALSE(controller.scrollToButton()->isEnabled());
    // Called directly, past the disabled button: the handler itself must refuse a catalog that is
    // loading.
    controller.onRemove();
    EXPECT_EQ(model.count(), 2);
    set->setLoading(false);
    outlineView()->clearSelection();
    ASSERT_TRUE(outlineView()->selectItem(set));
    EXPECT_TRUE(controller.removeButton()->isEnabled());

    // A cell with an extent scrolls the chart; a double click on it does the same, and on a
    // catalog opens and closes it.
    const QModelIndex setRow = outline()->indexForItem(set);
    outlineView()->collapse(setRow);
    controller.onDoubleClick();
    EXPECT_TRUE(outlineView()->isExpanded(setRow));
    controller.onDoubleClick();
    EXPECT_FALSE(outlineView()->isExpanded(setRow));
    const auto record = controller.s57CatalogRecordForPosition(QPointF(-5.07, 15.07));
    ASSERT_TRUE(outlineView()->selectItem(record));
    EXPECT_TRUE(outlineView()->isExpanded(outline()->indexForItem(set))) << "its catalog opens first";
    EXPECT_FALSE(controller.removeButton()->isEnabled());
    EXPECT_TRUE(controller.scrollToButton()->isEnabled());
    QTest::mouseClick(controller.scrollToButton(), Qt::LeftButton);
    // The view here is the fixture's chart view, which records the scrolls it is asked for, not
    // the outline.
    EXPECT_EQ(view.scrolls.size(), 1u);
    controller.onDoubleClick();
    EXPECT_EQ(view.scrolls.size(), 2u);
    // A raster chart with an extent too.
    const auto chart = raster()->bsbChartsFolder()->charts().front();
    ASSERT_TRUE(outlineView()->selectItem(chart));
    // The expected state comes from the chart itself: without an extent, or with an empty one,
    // there is nowhere to scroll to.
    EXPECT_EQ(controller.scrollToButton()->isEnabled(), chart->extentOnChart() && !chart->extentOnChart()->isEmpty());

    // Remove takes the selected catalog away.
    ASSERT_TRUE(outlineView()->selectItem(set));
    // A mouse click does nothing on a disabled button, so this also needs the button to have come
    // back after the loading.
    QTest::mouseClick(controller.removeButton(), Qt::LeftButton);
    EXPECT_EQ(model.count(), 1);
    EXPECT_FALSE(ecdis());

    // The chart-account button goes to the peers.
    controller.chartManagerWindow()->findChild<QPushButton*>(QStringLiteral("chartAccountButton"))->click();
    EXPECT_EQ(peers.accountWindows, 1);
}

// A chart read while the window is closed changes the rows it will show, and nothing else: opened
// again, the user's row is still selected and the read chart's row shows it loaded.
TEST_F(ChartManagerWindowTest, AChartReadWhileTheWindowIsClosedKeepsTheUsersRow)
{
    addBoth();
    controller.open();
    const auto& charts = raster()->bsbChartsFolder()->chartsWithDescription();
    // The picked chart and the read one are the last and the first, so two are needed for them to
    // differ.
    ASSERT_GE(charts.size(), 2u);
    const std::shared_ptr<BSBChart> picked = charts.back();
    const std::shared_ptr<BSBChart> read = charts.front();
    ASSERT_TRUE(outlineView()->selectItem(picked));
    controller.chartManagerWindow()->close();

    ASSERT_TRUE(BSBChartsModel::bsbCharts()->loadChart(read));
    // Loading through the charts model and telling the controller are two steps; both happen while
    // the window is closed, and opening it must neither lose the change nor the selection.
    controller.update(read);
    controller.open();
    EXPECT_TRUE(outlineView()->selectedItem() == ChartLibraryItem(picked));
    EXPECT_EQ(outline()->indexForItem(read, Outline::valueColumn).data(Qt::ForegroundRole).value<QColor>(),
              QGuiApplication::palette().color(QPalette::Active, QPalette::Text));
    controller.unload(read);
    EXPECT_FALSE(read->loaded());
    EXPECT_TRUE(outlineView()->selectedItem() == ChartLibraryItem(picked));
}

TEST_F(ChartManagerWindowTest, ThePanelsAddAnExchangeSetOrAFolderAndRasterFolders)
{
    controller.open();
    QString seen;
    {
        test::FilePanelAnswerer answer([&](QFileDialog& panel) {
            seen = panel.windowTitle();
            EXPECT_TRUE(panel.testOption(QFileDialog::DontUseNativeDialog));
            EXPECT_EQ(panel.fileMode(), QFileDialog::ExistingFile);
            EXPECT_EQ(panel.nameFilters(), QStringList{"CATALOG.031 or S-57 cell (*.031 *.000)"}) << "a cell stands for its folder";
            EXPECT_EQ(panel.labelText(QFileDialog::Accept), localized("NSAddCatalog"));
            // The panel is set up for files but a folder is handed back; the controller has to
            // find the CATALOG.031 inside it, as the path checked below shows.
            return QStringList{test::dataPath("ecdis-chart1/ENC_ROOT")};
        });
        QTest::mouseClick(controller.chartManagerWindow()->findChild<QPushButton*>(QStringLiteral("addCatalogButton")),
                          Qt::LeftButton);
        EXPECT_EQ(answer.count(), 1);
    }
    EXPECT_EQ(seen, localized("NSAddCatalog"));
    ASSERT_EQ(model.count(), 1) << "a folder chosen in the catalogue panel";
    EXPECT_EQ(QFileInfo(model.catalogs()[0]->path()).fileName(), "CATALOG.031");
    EXPECT_EQ(model.catalogs()[0]->name(), test::dataPath("ecdis-chart1/ENC_ROOT"));

    {
        test::FilePanelAnswerer answer([&](QFileDialog& panel) {
            EXPECT_EQ(panel.windowTitle(), localized("NSAddFolder"));
            EXPECT_EQ(panel.fileMode(), QFileDialog::Directory);
            EXPECT_TRUE(panel.testOption(QFileDialog::ShowDirsOnly));
            const auto* message = panel.findChild<QLabel*>(QStringLiteral("addFolderMessage"));
            EXPECT_TRUE(message && message->text() == localized("NSSelectFolderWhereChartsAreLocated"));
            // These are the inner views of Qt's own file dialog, found by their object name; a
            // native dialog would have none.
            const auto views = panel.findChildren<QAbstractItemView*>(QStringLiteral("listView"));
            EXPECT_FALSE(views.isEmpty());
            for (const auto* view : views)
                EXPECT_EQ(view->selectionMode(), QAbstractItemView::ExtendedSelection) << "several folders";
            return QStringList{test::dataPath("kap")};
        });
        QTest::mouseClick(controller.chartManagerWindow()->findChild<QPushButton*>(QStringLiteral("addFolderButton")),
                          Qt::LeftButton);
        EXPECT_EQ(answer.count(), 1);
    }
    ASSERT_EQ(model.count(), 2);
    EXPECT_EQ(model.catalogs()[1]->name(), test::dataPath("kap")) << "named by its path";
    // Checked right after the click, before the event loop runs again, so the end of the reading
    // cannot have been handled yet. Only after the wait below is the catalog loaded.
    EXPECT_TRUE(controller.readingCatalogs()) << "a raster folder chosen in the panel is read off the main thread";
    ASSERT_TRUE(test::spinUntil([&] { return !controller.readingCatalogs(); }));
    EXPECT_TRUE(model.catalogs()[1]->loaded());

    // Cancelled: nothing changes.
    {
        // An empty list stands for a cancelled panel; the one answerer serves both panels, hence a
        // count of two.
        test::FilePanelAnswerer answer([](QFileDialog&) { return QStringList(); });
        controller.onAddFolder();
        controller.onAddCatalog();
        EXPECT_EQ(answer.count(), 2);
    }
    EXPECT_EQ(model.count(), 2);
}

TEST_F(ChartManagerWindowTest, SelectionRequestsShowTheRowAndClearASearchThatHidesIt)
{
    addBoth();
    const auto record = controller.s57CatalogRecordForPosition(QPointF(-5.07, 15.07));
    ASSERT_TRUE(record);
    controller.chartManagerWindow()->hide();
    controller.selectS57CatalogRecord(record, true);
    EXPECT_TRUE(controller.chartManagerWindow()->isVisible()) << "opened";
    EXPECT_TRUE(outlineView()->isExpanded(outline()->indexForItem(ecdis())));
    EXPECT_TRUE(outlineView()->selectedItem() == ChartLibraryItem(record));

    // Hidden by the search: the search is cleared first.
    type("zzzz");
    // The exchange set keeps its row but has no cells left, so the search really is in the way of
    // the request that follows.
    EXPECT_EQ(outline()->rowCount(outline()->indexForItem(ecdis())), 0);
    const auto chart = raster()->bsbChartsFolder()->charts().front();
    controller.selectBSBChart(chart, false);
    EXPECT_TRUE(controller.searchField()->text().isEmpty());
    EXPECT_TRUE(outlineView()->selectedItem() == ChartLibraryItem(chart));

    // A catalog, opened when asked.
    controller.selectCatalog(ecdis(), false);
    EXPECT_TRUE(outlineView()->selectedItem() == ChartLibraryItem(ecdis()));
    // Closed by hand first, so that finding it open afterwards can only come from the request.
    outlineView()->collapse(outline()->indexForItem(ecdis()));
    controller.selectCatalog(ecdis(), true);
    EXPECT_TRUE(outlineView()->isExpanded(outline()->indexForItem(ecdis())));

    // A message for the user is a sheet on the window with one button.
    QStringList texts;
    {
        test::ModalAnswerer answer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            texts << box->text();
            EXPECT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(box->windowModality(), Qt::WindowModal);
            box->accept();
        });
        QTemporaryDir empty;
        EXPECT_FALSE(controller.addFolderWithPaths({empty.path()}, QString(), false));
        // The refusal is returned at once, but the message may come later through the event loop,
        // so its answer is waited for while the answerer still exists.
        EXPECT_TRUE(test::spinUntil([&] { return answer.count() == 1; }));
    }
    EXPECT_EQ(texts, QStringList{localized("NSNoChartsFound")});
}

TEST_F(ChartManagerWindowTest, StoredClosedTheWindowStaysClosedUnlessTheLibraryIsEmpty)
{
    // Stored before loadSettings reads it; the library is still empty, which loadCatalog then
    // takes as a reason to open the window all the same.
    OldSettings::setItem(QStringLiteral("chartManagerVisible"), false);
    controller.loadSettings();
    EXPECT_FALSE(controller.chartManagerWindow()->isVisible());
    controller.loadCatalog();
    EXPECT_TRUE(controller.chartManagerWindow()->isVisible()) << "an empty library opens it";
    controller.saveSettings();
    EXPECT_TRUE(OldSettings::item(QStringLiteral("chartManagerVisible"), SettingClass::Number).toBool());
    controller.chartManagerWindow()->close();
    controller.saveSettings();
    EXPECT_FALSE(OldSettings::item(QStringLiteral("chartManagerVisible"), SettingClass::Number).toBool());

    // Missing: open.
    OldSettings::removeItem(QStringLiteral("chartManagerVisible"));
    controller.loadSettings();
    EXPECT_TRUE(controller.chartManagerWindow()->isVisible());
    controller.chartManagerWindow()->close();
    // Leaves the settings without the entry, so that a later test does not start from this one's
    // choice.
    OldSettings::removeItem(QStringLiteral("chartManagerVisible"));
}

TEST_F(ChartManagerWindowTest, LightNotificationsDarkenTheSearchFieldAndTheOutline)
{
    controller.awakeFromNib();
    controller.stopLoadingThread();
    // Taken from the application's palette and not from the widgets, whose palettes the
    // notifications change.
    const QColor base = QGuiApplication::palette().color(QPalette::Base).toRgb();
    const struct {
        QVariant object;
        int mode;
        double factor;
    } cases[] = {{"nightLight", 3, 0.5}, {"duskLight", 2, 0.75}, {QVariant(), 2, 0.75}, {"dayLight", 1, 1.0}};
    for (const auto& c : cases) {
        NotificationCenter::defaultCenter().post(QStringLiteral("lightNotification"), c.object, nullptr, {});
        EXPECT_EQ(controller.lightColorType(), c.mode);
        // The casts give both pointers one type, which the braced list needs. The tolerance of
        // 0.01 covers rounding to 8-bit colour, where one step is about 0.004.
        for (QWidget* w : {static_cast<QWidget*>(controller.searchField()), static_cast<QWidget*>(outlineView())})
            EXPECT_NEAR(w->palette().color(QPalette::Base).redF(), base.redF() * c.factor, 0.01) << c.mode;
    }
}
} // namespace
} // namespace marlix::chart_manager_window_test

#include "ChartManagerWindowTest.moc"
