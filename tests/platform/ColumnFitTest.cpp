// A list's name column sized to its names until the user sizes it.

#include "platform/ColumnFit.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeView>

#include <gtest/gtest.h>

namespace marlix {
namespace {

constexpr int kDefaultNameWidth = 56;
const QString kLongName = QStringLiteral("Kahului Harbor entrance range front light");

// Whether the name shows whole in its column: the column is wider than the name's text.
bool nameFits(const QAbstractItemView& view, int width, const QString& name)
{
    return width > view.fontMetrics().horizontalAdvance(name);
}

TEST(ColumnFit, TheNameColumnFitsItsNamesUntilTheUserSizesIt)
{
    QStandardItemModel model(0, 2);
    QTableView table;
    table.setModel(&model);
    table.resize(600, 300);
    table.setColumnWidth(0, kDefaultNameWidth);
    fitColumnToContents(&table, 0);
    table.show();

    // Short names: the default width is kept (never narrower).
    model.appendRow({new QStandardItem(QStringLiteral("A")), new QStandardItem(QStringLiteral("1"))});
    QCoreApplication::processEvents();
    EXPECT_EQ(table.columnWidth(0), kDefaultNameWidth);

    // A long name added: the column widens to show it whole.
    model.appendRow({new QStandardItem(kLongName), new QStandardItem(QStringLiteral("2"))});
    ASSERT_TRUE(test::spinUntil([&] { return nameFits(table, table.columnWidth(0), kLongName); })) << table.columnWidth(0);

    // A cell filled in place after its row was listed (the Chart Manager's editions and their
    // updates come with a later read): the column follows.
    model.appendRow({new QStandardItem(QStringLiteral("B")), new QStandardItem(QStringLiteral("4"))});
    QCoreApplication::processEvents();
    const QString longer = kLongName + QStringLiteral(" (40 updates)");
    model.item(model.rowCount() - 1, 0)->setText(longer);
    ASSERT_TRUE(test::spinUntil([&] { return nameFits(table, table.columnWidth(0), longer); })) << table.columnWidth(0);

    // The user's width stays, whatever is added later.
    table.horizontalHeader()->resizeSection(0, 90);
    model.appendRow({new QStandardItem(kLongName + kLongName), new QStandardItem(QStringLiteral("3"))});
    QCoreApplication::processEvents();
    EXPECT_EQ(table.columnWidth(0), 90);
}

TEST(ColumnFit, AnOutlineIsFittedNeverPastTheLimit)
{
    QStandardItemModel model(0, 2);
    QTreeView outline;
    outline.setModel(&model);
    outline.setColumnWidth(0, kDefaultNameWidth);
    fitColumnToContents(&outline, 0, 120);
    outline.show();
    model.appendRow({new QStandardItem(QStringLiteral("Lahaina")), new QStandardItem()});
    model.appendRow({new QStandardItem(kLongName + kLongName), new QStandardItem()});
    ASSERT_TRUE(test::spinUntil([&] { return outline.columnWidth(0) == 120; })) << outline.columnWidth(0);

    // A width restored from the settings counts as the user's.
    outline.setColumnWidth(0, 70);
    model.appendRow({new QStandardItem(kLongName), new QStandardItem()});
    QCoreApplication::processEvents();
    EXPECT_EQ(outline.columnWidth(0), 70);
}

} // namespace
} // namespace marlix
