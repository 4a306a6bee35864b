// A chart set on a drive that is not there for one start (unplugged, a share not mounted): the
// library keeps it, shows it as not present, writes it back as it was, and reads it again once
// it is there, at the next start or when the user chooses it. Each "start" is a chart library
// made anew over the same list file, as the program makes it.

#include "ChartLibraryRig.h"

#include "core/Alert.h"
#include "library/ChartManagerOutlineModel.h"
#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <filesystem>

namespace marlix::absent_catalog_test {

namespace {

namespace fs = std::filesystem;

// One start of the program's chart library over the list file `file`.
struct Start {
    test::ChartLibrary rig;
    ChartManagerModel model;
    explicit Start(const QString& file) : model(file)
    {
        rig.controller.setModel(&model);
        // What awakeFromNib reads, then the start's read of the shown catalogs.
        model.load();
        rig.controller.loadCatalog(QStringLiteral("lastPosition"));
    }
    ~Start()
    {
        for (const auto& catalog : model.catalogs())
            rig.controller.removeCatalog(catalog);
    }
    QVariant row(const std::shared_ptr<OldCatalog>& catalog, int role)
    {
        ChartManagerOutlineModel outline(&model);
        return outline.data(outline.indexForItem(ChartLibraryItem(catalog), ChartManagerOutlineModel::valueColumn), role);
    }
};

QByteArray bytesOf(const QString& path)
{
    return test::fileBytes(path);
}

} // namespace

TEST(AbsentCatalog, ASetNotThereForOneStartIsKeptShownAsNotPresentAndReadOnceBack)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString list = dir.filePath("Preferences/MarlixCharts.plist");
    const QString drive = dir.filePath("usb"), away = dir.filePath("usb-unplugged");
    fs::create_directories(drive.toStdString());
    fs::copy(test::dataPath("s57/maui/US5HA24M_ENC_ROOT").toStdString(), (drive + "/ENC_ROOT").toStdString(),
             fs::copy_options::recursive);
    const QString catalogue = drive + "/ENC_ROOT/CATALOG.031";

    // The set added (with a chart-service marker, kept as it is) and the list written at quit.
    {
        Start start(list);
        ASSERT_TRUE(start.rig.controller.addCatalogWithPath(catalogue, "Maui", false));
        start.model.catalogs().front()->setKELV("marker");
        ASSERT_TRUE(start.model.save());
    }
    const QByteArray written = bytesOf(list);

    // A start without the drive: listed, marked, nothing of it read, and written back as it was.
    ASSERT_EQ(::rename(QFile::encodeName(drive).constData(), QFile::encodeName(away).constData()), 0);
    {
        Start start(list);
        const auto catalog = start.model.catalogForPath(catalogue);
        ASSERT_NE(catalog, nullptr) << "the set left the library";
        EXPECT_TRUE(catalog->absent());
        EXPECT_FALSE(catalog->loaded());
        EXPECT_TRUE(catalog->isVisible());
        EXPECT_EQ(catalog->name(), "Maui");
        EXPECT_EQ(start.row(catalog, Qt::DisplayRole).toString(), "Maui (not present)");
        EXPECT_EQ(start.row(catalog, Qt::ForegroundRole).value<QColor>(),
                  QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text));
        EXPECT_TRUE(start.row(catalog, Qt::ToolTipRole).toString().contains(catalogue));
        // Hidden and shown again while it is away: still kept, still unread.
        start.model.updateVisibilityToVisible(false, {catalog});
        start.model.updateVisibilityToVisible(true, {catalog});
        EXPECT_EQ(start.model.catalogForPath(catalogue), catalog);
        EXPECT_FALSE(catalog->loaded());
        ASSERT_TRUE(start.model.save());
        EXPECT_EQ(bytesOf(list), written) << "not written back as it was";

        // Back while the program runs: the user chooses it, and it is read.
        ASSERT_EQ(::rename(QFile::encodeName(away).constData(), QFile::encodeName(drive).constData()), 0);
        EXPECT_TRUE(start.rig.controller.reviveCatalog(catalog));
        EXPECT_FALSE(catalog->absent());
        EXPECT_TRUE(catalog->loaded());
        EXPECT_EQ(start.row(catalog, Qt::DisplayRole).toString(), "Maui");
    }

    // Back at the next start: read as any other.
    {
        Start start(list);
        const auto catalog = start.model.catalogForPath(catalogue);
        ASSERT_NE(catalog, nullptr);
        EXPECT_FALSE(catalog->absent());
        EXPECT_TRUE(catalog->loaded());
        EXPECT_EQ(catalog->kelv(), "marker");
    }
}

} // namespace marlix::absent_catalog_test
