// The GPS panel's active-waypoint drawer: the receiver's waypoint as its sentences give it,
// the drawer opening once per new name, the fields' numbers and units, light and transparency,
// and the goto switch read from another thread.

#include "core/UnitsModel.h"
#include "navinput/GPSWaypointController.h"
#include "platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPalette>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <thread>

using namespace marlix;

TEST(GPSWaypointDrawer, CrossTrackIsNegatedWhenTheReceiverSaysSteerRight)
{
    GPSWaypointController drawer;
    const struct {
        const char* value;
        const char* direction;
        std::optional<float> shown;
    } cases[] = {
        {"0.35", "R", -0.35f}, {"0.35", "L", 0.35f}, {" 1.2", "Right", -1.2f}, {"0.35", "", 0.35f},
        {"", "R", std::nullopt}, {"N/A", "R", std::nullopt}, {"-0.5", "R", 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.direction);
        drawer.setXte(QString::fromLatin1(c.value), QString::fromLatin1(c.direction));
        EXPECT_EQ(drawer.xteValue(), c.shown);
        EXPECT_EQ(drawer.xteField()->text().isEmpty(), !c.shown);
    }
    drawer.setXte(QString(), QString());
    EXPECT_EQ(drawer.xteValue(), std::nullopt);
}

TEST(GPSWaypointDrawer, ANewNameRaisesThePanelAndOpensTheDrawerOnce)
{
    QWidget panel;
    panel.setGeometry(100, 100, 300, 200);
    GPSWaypointController drawer;
    drawer.setPanel(&panel);
    int raised = 0;
    drawer.setActivateApplication([&] { ++raised; });

    drawer.setName(QStringLiteral("DEST"));
    EXPECT_EQ(raised, 1);
    EXPECT_TRUE(drawer.isOpen());
    EXPECT_TRUE(drawer.waypointDrawer()->isVisible());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(drawer.nameField()->text(), QStringLiteral("DEST"));
    // Hangs from the panel's lower edge.
    EXPECT_EQ(drawer.waypointDrawer()->pos().y(), panel.frameGeometry().bottom() + 1);

    drawer.setName(QStringLiteral("DEST"));
    EXPECT_EQ(raised, 1);
    drawer.setName(QStringLiteral("NEXT"));
    EXPECT_EQ(raised, 2);

    for (const QString& none : {QString(), QString(QLatin1String(""))}) {
        drawer.setName(QStringLiteral("X"));
        drawer.setName(none);
        EXPECT_FALSE(drawer.isOpen());
        EXPECT_FALSE(drawer.waypointDrawer()->isVisible());
        EXPECT_TRUE(drawer.nameField()->text().isEmpty());
    }
}

// A panel low on the screen has no room below it: the drawer opens beside it, wholly on the
// screen, not pushed up over the panel's Longitude and Fix; moved up, the panel takes it below again.
TEST(GPSWaypointDrawer, APanelLowOnTheScreenHasTheDrawerBesideItNotOverItsFields)
{
    QWidget panel(nullptr, Qt::Tool);
    panel.resize(300, 200);
    GPSWaypointController drawer;
    drawer.setPanel(&panel);
    drawer.setActivateApplication([] {});
    const QRect area = panel.screen()->availableGeometry();
    panel.move(area.left() + 100, area.bottom() + 1 - panel.frameGeometry().height());
    panel.show();

    drawer.setName(QStringLiteral("DEST"));
    QWidget* shown = drawer.waypointDrawer();
    ASSERT_TRUE(shown->isVisible());
    EXPECT_FALSE(shown->frameGeometry().intersects(panel.frameGeometry()))
        << "drawer " << shown->frameGeometry().x() << "," << shown->frameGeometry().y() << " over the panel";
    EXPECT_TRUE(area.contains(shown->frameGeometry()));

    panel.move(area.left() + 100, area.top() + 50);
    EXPECT_TRUE(test::spinUntil([&] { return shown->pos().y() == panel.frameGeometry().bottom() + 1; }))
        << shown->pos().y();
}

// A BWC carries no VMG: the drawer's own is handed back. It must come back in knots whatever
// the units the field shows, or each BWC would convert it again.
TEST(GPSWaypointDrawer, VmgHandedBackStaysInKnotsInOtherUnits)
{
    UnitsModel* units = UnitsModel::units();
    const uint32_t before = units->boatSpeedUnits();
    units->setBoatSpeedUnits(2); // km/h
    GPSWaypointController drawer;
    drawer.setVmg(QStringLiteral("5.5"));
    EXPECT_EQ(drawer.vmgField()->text(), QStringLiteral("10.2 KM/H"));
    for (int i = 0; i < 3; ++i)
        drawer.setVmg(drawer.vmg());
    EXPECT_EQ(drawer.vmgValue(), 5.5f);
    EXPECT_EQ(drawer.vmgField()->text(), QStringLiteral("10.2 KM/H"));
    units->setBoatSpeedUnits(before);

    drawer.setDtw(QStringLiteral("1.5"));
    drawer.setBtw(QStringLiteral("045.0"));
    EXPECT_EQ(drawer.dtwField()->text(), QStringLiteral("1.50 NM"));
    EXPECT_EQ(drawer.btwField()->text(), QStringLiteral("045° T"));
    drawer.clearFields();
    for (QLineEdit* f : {drawer.nameField(), drawer.dtwField(), drawer.btwField(), drawer.vmgField(), drawer.xteField()})
        EXPECT_TRUE(f->text().isEmpty()) << f->objectName().toStdString();
    EXPECT_EQ(drawer.vmg(), QString());
}

TEST(GPSWaypointDrawer, LightDimsTheFieldsAndTransparencySetsTheOpacity)
{
    GPSWaypointController drawer;
    const QColor base = QGuiApplication::palette().color(QPalette::Base).toRgb();
    const struct {
        const char* light;
        double factor;
    } cases[] = {{"duskLight", 0.75}, {"nightLight", 0.5}, {"dayLight", 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.light);
        NotificationCenter::defaultCenter().post(QStringLiteral("lightNotification"), QString::fromLatin1(c.light));
        const QColor shown = drawer.dtwField()->palette().color(QPalette::Base);
        EXPECT_NEAR(shown.redF(), base.redF() * c.factor, 0.01);
        EXPECT_NEAR(shown.blueF(), base.blueF() * c.factor, 0.01);
    }
    drawer.setTransparent(false);
    EXPECT_NEAR(drawer.waypointDrawer()->windowOpacity(), 0.7, 0.01);
    drawer.setTransparent(true);
    EXPECT_NEAR(drawer.waypointDrawer()->windowOpacity(), 1.0, 0.01);
}

TEST(GPSWaypointDrawer, TheGotoSwitchIsReadFromAnyThreadWithoutTheMainThread)
{
    GPSWaypointController drawer;
    EXPECT_FALSE(drawer.gotoActive());
    drawer.gotoButton()->click();
    // The main thread does not serve anything while the reader asks.
    bool seen = false;
    std::thread reader([&] { seen = drawer.gotoActive(); });
    reader.join();
    EXPECT_TRUE(seen);
    drawer.setGotoActive(false);
    EXPECT_FALSE(drawer.gotoButton()->isChecked());
    EXPECT_FALSE(drawer.gotoActive());
}
