// What a catalogue lists but the disk lacks, and cells handed over that the library holds or
// cannot read, through the real chart library on copies of the US1AK90M exchange set (a base
// cell and eight updates): each file is named once, in one message of the action; nothing is
// dropped in silence; nothing that is not read whole passes for a whole cell (its row and the
// chart window's outline read one mark).

#include "ChartLibraryRig.h"

#include "charts/s57/S57CatalogRecord.h"
#include "charts/s57/S57CatalogRecords.h"
#include "charts/s57/S57Chart.h"
#include "library/ChartManagerOutlineModel.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <functional>

namespace marlix::missing_chart_files_test {

namespace {

const QString kCellFolder = QStringLiteral("/US1AK90M");
const QString kBase = QStringLiteral("/US1AK90M/US1AK90M.000");

class MissingChartFilesTest : public ::testing::Test, public test::ChartLibrary {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { removeCatalogs(); }

    // A fresh copy of the exchange set.
    QString copySet(const QString& name) { return copyOfData("s57/US1AK90M_ENC_ROOT", name); }

    std::shared_ptr<OldCatalog> listed(const QString& catalogPath) const { return model.catalogForPath(catalogPath); }

    static std::shared_ptr<S57CatalogRecord> recordOf(const std::shared_ptr<OldCatalog>& catalog, const std::string& key)
    {
        return catalog && catalog->s57Chart() ? catalog->s57Chart()->s57CatalogRecords()->recordForKey(key) : nullptr;
    }

    // The loading thread's passes over the record's area, as Scroll To starts them.
    void loadAround(const std::shared_ptr<S57CatalogRecord>& record)
    {
        controller.scrollToS57CatalogRecord(record);
        view.rect = record->extentOnChart()->boundingRect();
        for (int i = 0; i < 6; ++i) {
            controller.setCheckForCharts();
            controller.loadingCycle();
        }
    }
};

// Every message of an action, its text and what it names: a sheet the chart manager asks for
// (the window, once made, shows it as a window-modal box, not counted again) or a panel of the
// application.
struct Told {
    QStringList messages;
    QMetaObject::Connection connection;
    test::ModalAnswerer panels;
    explicit Told(ChartManagerController& controller)
        : panels([this](QWidget* modal) {
              if (auto* box = qobject_cast<QMessageBox*>(modal); box && box->windowModality() == Qt::ApplicationModal)
                  messages << box->text() + '\n' + box->informativeText();
              modal->close();
          })
    {
        connection = QObject::connect(&controller, &ChartManagerController::sheetRequested,
                                      [this](const QString& key, const QString& details) { messages << key + '\n' + details; });
    }
    ~Told() { QObject::disconnect(connection); }
    std::string text() const { return messages.join("\n--\n").toStdString(); }
};

struct Row {
    QString text;
    QColor color;
    QString tip;
};

Row rowOf(ChartManagerOutlineModel& outline, const ChartLibraryItem& item)
{
    for (int row = 0; row < outline.rowCount(); ++row)
        outline.rowCount(outline.index(row, 0));
    const QModelIndex index = outline.indexForItem(item, ChartManagerOutlineModel::valueColumn);
    EXPECT_TRUE(index.isValid());
    return {outline.data(index, Qt::DisplayRole).toString(), outline.data(index, Qt::ForegroundRole).value<QColor>(),
            outline.data(index, Qt::ToolTipRole).toString()};
}

} // namespace

// A file the catalogue lists is gone: the set is listed with it, the file is named once when the
// set is read, and its cell is marked, never read as whole and never told about again.
TEST_F(MissingChartFilesTest, ListedFilesThatAreNotThereAreNamedOnceAndMarked)
{
    struct Case {
        const char* what;
        const char* removed;     // below the set's root
        const char* key;         // the file the message names
        bool cellLoads;          // the base cell is there: it is read up to the gap
        const char* drawnUpdate; // the update it is drawn at
    };
    const Case cases[] = {
        {"a listed cell deleted", "/US1AK90M/US1AK90M.000", "US1AK90M.000", false, nullptr},
        {"a listed update deleted", "/US1AK90M/US1AK90M.005", "US1AK90M.005", true, "4"},
        {"its first update deleted", "/US1AK90M/US1AK90M.001", "US1AK90M.001", true, "0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString root = copySet(QString("set%1").arg(++n));
        ASSERT_TRUE(QFile::remove(root + c.removed));
        const QString catalogue = root + "/CATALOG.031";

        Told atAdd(controller);
        ASSERT_TRUE(controller.addCatalogWithPath(catalogue, QString("set %1").arg(n), false));
        const auto catalog = listed(catalogue);
        ASSERT_TRUE(catalog && catalog->loaded());
        ASSERT_EQ(atAdd.messages.size(), 1) << atAdd.text();
        EXPECT_TRUE(atAdd.messages.front().contains(root + c.removed)) << atAdd.text();

        // None dropped: the missing file is a record of its set, and the cell says where it stops.
        const auto missing = recordOf(catalog, c.key);
        ASSERT_NE(missing, nullptr);
        EXPECT_TRUE(missing->fileMissing());
        const auto base = recordOf(catalog, "US1AK90M.000");
        ASSERT_NE(base, nullptr);
        EXPECT_TRUE(base->marked());
        EXPECT_NE(base->markReason().find(c.key), std::string::npos) << base->markReason();
        EXPECT_EQ(model.missingFiles(*catalog), QStringList{root + c.removed});

        Told atLoad(controller);
        loadAround(base);
        EXPECT_EQ(base->loaded(), c.cellLoads);
        EXPECT_TRUE(atLoad.messages.isEmpty()) << "named twice: " << atLoad.text();
        // Drawn only as far as it goes, and still marked: never as a whole cell.
        EXPECT_TRUE(base->marked()) << "drawn as whole";
        if (c.cellLoads) {
            EXPECT_EQ(base->update(), c.drawnUpdate);
            EXPECT_EQ(base->damage(), base->missing());
            EXPECT_NE(base->damage().find("updates stop before " + std::string(c.key)), std::string::npos) << base->damage();
        }

        ChartManagerOutlineModel outline(&model);
        const Row cell = rowOf(outline, ChartLibraryItem(base));
        EXPECT_EQ(cell.color, QColor(Qt::red));
        EXPECT_TRUE(cell.text.endsWith("(damaged)")) << cell.text.toStdString();
        EXPECT_TRUE(cell.tip.contains(c.key)) << cell.tip.toStdString();
        const Row set = rowOf(outline, ChartLibraryItem(catalog));
        EXPECT_EQ(set.color, QColor(Qt::red));
        EXPECT_TRUE(set.text.endsWith("(damaged)")) << set.text.toStdString();
        EXPECT_TRUE(set.tip.contains(root + c.removed)) << set.tip.toStdString();
        removeCatalogs();
    }
}

// Cells handed over (the exchange-set panel, the command line) that the library holds already,
// or that cannot be read: one message each, naming the cell; no set made, no file written.
TEST_F(MissingChartFilesTest, CellsHandedOverThatAreListedOrUnreadableAreNamedOnce)
{
    struct Case {
        const char* what;
        // Makes the library and the file; answers the cell to hand over.
        std::function<QString(MissingChartFilesTest&, const QString& root)> prepare;
        const char* named;  // words of the one message
        int catalogsAfter;
        bool selectsCell;  // the cell's row selected (else its set's)
    };
    const auto addSet = [](MissingChartFilesTest& t, const QString& root) {
        Told quiet(t.controller);
        EXPECT_TRUE(t.controller.addCatalogWithPath(root + "/CATALOG.031", "set", false));
        EXPECT_TRUE(quiet.messages.isEmpty()) << quiet.text();
        return root + kBase;
    };
    const Case cases[] = {
        {"a cell of a listed set", addSet, "in the chart library already", 1, true},
        {"a cell of a listed set not read yet",
         [](MissingChartFilesTest& t, const QString& root) {
             EXPECT_NE(t.controller.newCatalog(root + "/CATALOG.031", "set"), nullptr);
             return root + kBase;
         },
         "in the chart library already", 1, false},
        {"a loose cell added twice",
         [](MissingChartFilesTest& t, const QString& root) {
             const QString loose = root + "/loose/US1AK90M.000";
             EXPECT_TRUE(QDir().mkpath(root + "/loose"));
             EXPECT_TRUE(QFile::copy(root + kBase, loose));
             Told first(t.controller);
             EXPECT_TRUE(t.controller.addCatalogWithPath(loose, root + "/loose", true));
             EXPECT_EQ(first.messages.size(), 1) << "NSNoCatalogExists: " << first.text();
             return loose;
         },
         "in the chart library already", 1, true},
        {"an empty cell",
         [](MissingChartFilesTest&, const QString& root) {
             const QString empty = root + "/empty/US1AK90M.000";
             EXPECT_TRUE(QDir().mkpath(root + "/empty"));
             EXPECT_TRUE(test::writeFileBytes(empty, QByteArray()));
             return empty;
         },
         "US1AK90M.000", 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString root = copySet(QString("handed%1").arg(++n));
        const QString cell = c.prepare(*this, root);
        const std::string folder = QDir(QFileInfo(cell).absolutePath()).entryList(QDir::Files).join(' ').toStdString();

        std::vector<ChartLibraryItem> selected;
        const auto selecting = QObject::connect(&controller, &ChartManagerController::selectionRequested,
                                                [&](const ChartLibraryItem& item, bool) { selected.push_back(item); });
        Told told(controller);
        EXPECT_FALSE(controller.addCatalogWithPath(cell, QFileInfo(cell).absolutePath(), true));
        QObject::disconnect(selecting);

        EXPECT_EQ(told.messages.size(), 1) << told.text();
        EXPECT_TRUE(!told.messages.isEmpty() && told.messages.back().contains(cell)) << told.text();
        EXPECT_TRUE(!told.messages.isEmpty() && told.messages.back().contains(c.named)) << told.text();
        // No empty set beside the one that holds it, and nothing written into its folder.
        EXPECT_EQ(model.count(), c.catalogsAfter);
        for (const auto& catalog : model.catalogs())
            EXPECT_TRUE(catalog->s57Chart() == nullptr || !model.missingFiles(*catalog).size())
                << catalog->path().toStdString();
        EXPECT_EQ(QDir(QFileInfo(cell).absolutePath()).entryList(QDir::Files).join(' ').toStdString(), folder);
        if (c.catalogsAfter > 0) {
            EXPECT_FALSE(selected.empty());
            const ChartLibraryItem item = selected.empty() ? ChartLibraryItem() : selected.back();
            if (c.selectsCell) {
                const auto* record = std::get_if<std::shared_ptr<S57CatalogRecord>>(&item);
                EXPECT_TRUE(record && *record && (*record)->key() == "US1AK90M.000");
            } else {
                EXPECT_TRUE(std::holds_alternative<std::shared_ptr<OldCatalog>>(item));
            }
        }
        removeCatalogs();
    }
}

} // namespace marlix::missing_chart_files_test
