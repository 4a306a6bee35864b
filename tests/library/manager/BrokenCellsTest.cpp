// Cells that cannot be read whole, however they break, through the real chart library: a copy of
// the US1AK90M exchange set (a base cell, eight updates, a CRC for each in its catalogue) with
// one file broken, added as the user adds a set and scrolled to. Each broken cell ends loaded
// and marked (the red row of the chart manager and the hatched outline of the chart window
// read that mark), with one message naming it; the whole set gets neither.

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

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace marlix::broken_cells_test {

namespace {

QByteArray readAll(const QString& path)
{
    return test::fileBytes(path);
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(test::writeFileBytes(path, bytes)) << path.toStdString();
}

// Where each ISO 8211 record of the file ends (the leader's first five digits give its length).
std::vector<qsizetype> recordEnds(const QByteArray& bytes)
{
    std::vector<qsizetype> ends;
    qsizetype at = 0;
    while (at + 5 <= bytes.size()) {
        bool ok = false;
        const qsizetype length = bytes.mid(at, 5).toLongLong(&ok);
        if (!ok || length <= 0 || at + length > bytes.size())
            break;
        at += length;
        ends.push_back(at);
    }
    return ends;
}

QByteArray randomBytes(qsizetype size)
{
    std::mt19937 random(114);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xFF);
    return bytes;
}

struct Case {
    const char* what;
    const char* named;  // the file the message names
    std::function<void(const QString& root)> breakIt;
};

class BrokenCellsTest : public ::testing::Test, protected test::ChartLibrary {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { removeCatalogs(); }

    // A fresh copy of the exchange set.
    QString copySet(const QString& name) { return copyOfData("s57/US1AK90M_ENC_ROOT", name); }
};

const QString kBase = QStringLiteral("/US1AK90M/US1AK90M.000");
const QString kUpdate = QStringLiteral("/US1AK90M/US1AK90M.001");

} // namespace

TEST_F(BrokenCellsTest, EveryBrokenCellIsMarkedAndNamedOnce)
{
    const auto cut = [](const QString& file, const std::function<qsizetype(const QByteArray&)>& at) {
        return [file, at](const QString& root) {
            const QByteArray bytes = readAll(root + file);
            ASSERT_FALSE(bytes.isEmpty());
            writeAll(root + file, bytes.left(at(bytes)));
        };
    };
    const Case cases[] = {
        {"whole", nullptr, [](const QString&) {}},
        {"empty", "US1AK90M.000", cut(kBase, [](const QByteArray&) { return 0; })},
        {"100 bytes", "US1AK90M.000", cut(kBase, [](const QByteArray&) { return 100; })},
        {"random bytes", "US1AK90M.000",
         [](const QString& root) { writeAll(root + kBase, randomBytes(readAll(root + kBase).size())); }},
        {"cut inside a record", "US1AK90M.000", cut(kBase, [](const QByteArray& b) {
             const auto ends = recordEnds(b);
             return ends[ends.size() / 2] + 10;
         })},
        // Every record it keeps is whole: only the catalogue's CRC tells.
        {"cut on a record boundary", "US1AK90M.000", cut(kBase, [](const QByteArray& b) {
             const auto ends = recordEnds(b);
             EXPECT_GT(ends.size(), 100u);
             return ends[ends.size() / 2];
         })},
        {"CRC differing", "US1AK90M.000",
         [](const QString& root) {
             QByteArray catalogue = readAll(root + "/CATALOG.031");
             ASSERT_EQ(catalogue.count("193375DF"), 1);
             writeAll(root + "/CATALOG.031", catalogue.replace("193375DF", "193375D0"));
         }},
        {"update of random bytes", "US1AK90M.001",
         [](const QString& root) { writeAll(root + kUpdate, randomBytes(readAll(root + kUpdate).size())); }},
        {"update cut on a record boundary", "US1AK90M.001", cut(kUpdate, [](const QByteArray& b) {
             const auto ends = recordEnds(b);
             return ends[ends.size() - 2];
         })},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString root = copySet(QString("set%1").arg(++n));
        c.breakIt(root);
        ASSERT_FALSE(HasFatalFailure());
        const QString name = QString("set %1").arg(n);
        ASSERT_TRUE(controller.addCatalogWithPath(root + "/CATALOG.031", name, false));
        std::shared_ptr<S57CatalogRecord> record;
        for (const auto& catalog : model.catalogs()) {
            if (catalog->name() == name && catalog->s57Chart())
                record = catalog->s57Chart()->s57CatalogRecords()->recordForKey("US1AK90M.000");
        }
        ASSERT_NE(record, nullptr);

        QStringList told;
        const auto connection =
            QObject::connect(&controller, &ChartManagerController::sheetRequested, [&told](const QString& text) { told << text; });
        controller.scrollToS57CatalogRecord(record);
        view.rect = record->extentOnChart()->boundingRect();
        for (int i = 0; i < 6; ++i) {
            controller.setCheckForCharts();
            controller.loadingCycle();
        }
        QObject::disconnect(connection);

        // Loaded either way: the broken one as far as it could be read, with its mark.
        EXPECT_TRUE(record->loaded());
        ChartManagerOutlineModel outline(&model);
        for (int row = 0; row < outline.rowCount(); ++row)
            outline.rowCount(outline.index(row, 0));
        const QModelIndex cellRow = outline.indexForItem(ChartLibraryItem(record), ChartManagerOutlineModel::valueColumn);
        ASSERT_TRUE(cellRow.isValid());
        if (!c.named) {
            EXPECT_FALSE(record->damaged()) << record->damage();
            EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
            EXPECT_NE(outline.data(cellRow, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
            EXPECT_FALSE(outline.data(cellRow, Qt::DisplayRole).toString().contains("damaged"));
        } else {
            EXPECT_TRUE(record->damaged());
            EXPECT_NE(record->damage().find(c.named), std::string::npos) << record->damage();
            EXPECT_EQ(told.size(), 1) << told.join('\n').toStdString();
            for (const QString& text : told) {
                EXPECT_TRUE(text.contains("US1AK90M.000")) << text.toStdString();
                EXPECT_TRUE(text.contains(c.named)) << text.toStdString();
            }
            EXPECT_EQ(outline.data(cellRow, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
            EXPECT_TRUE(outline.data(cellRow, Qt::DisplayRole).toString().endsWith("(damaged)"))
                << outline.data(cellRow, Qt::DisplayRole).toString().toStdString();
        }
        removeCatalogs();
    }
}

} // namespace marlix::broken_cells_test
