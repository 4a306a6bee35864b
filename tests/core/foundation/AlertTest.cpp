// Localized dialogs: which button answers YES, what is never shown.

#include "CoreFixtures.h"

#include "core/Alert.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QMessageBox>

using namespace marlix;
using namespace marlix::test;

TEST(AlertTest, QuestionsAnswerYesOnlyForTheirFirstButton)
{
    const struct {
        bool (*ask)(const QString&);
        const char* first;
        const char* second;
    } cases[] = {
        {&Alert::showYes, "Yes", "No"},
        {&Alert::showSave, "Save", "Don't Save"},
        {&Alert::showDelete, "Delete", "Don't Delete"},
        {&Alert::showOK, "OK", "Cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        QString seenTitle, seenText;
        ModalAnswerer first([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            seenTitle = box->windowTitle();
            seenText = box->text();
            pressButton(QString::fromUtf8(c.first))(w);
        });
        EXPECT_TRUE(c.ask(QStringLiteral("NSActiveWaypoint")));
        EXPECT_EQ(seenTitle, QStringLiteral("Marlix"));
        EXPECT_EQ(seenText, Alert::localizedStringWithKey(QStringLiteral("NSActiveWaypoint")));
        {
            ModalAnswerer second(pressButton(QString::fromUtf8(c.second)));
            EXPECT_FALSE(c.ask(QStringLiteral("NSActiveWaypoint")));
        }
        {
            // Closed without a button (Escape, the window's close box): NO.
            ModalAnswerer closed([](QWidget* w) { qobject_cast<QMessageBox*>(w)->reject(); });
            EXPECT_FALSE(c.ask(QStringLiteral("NSActiveWaypoint")));
        }
    }
}

TEST(AlertTest, MissingTextsShowNothing)
{
    // The watchdog fails the test if any of these opens a dialog.
    EXPECT_FALSE(Alert::showYes(QString()));
    EXPECT_FALSE(Alert::question(QStringLiteral("t"), QStringLiteral("m"), QString(), QStringLiteral("No")));
    Alert::showMessage(QString());
    Alert::showMessageWithKey(QString());
    Alert::openPortFail(nullptr, QStringLiteral("/dev/ttyUSB0"));
    Alert::speakMessageWithKey(QString());
    runPending(); // a window queued for later would open here, and the watchdog fail the test
}

TEST(AlertTest, UnknownKeysShowAsThemselves)
{
    EXPECT_EQ(Alert::localizedStringWithKey(QStringLiteral("NSNoSuchKeyAnywhere")), QStringLiteral("NSNoSuchKeyAnywhere"));
    EXPECT_EQ(Alert::localizedStringWithKey(QStringLiteral("NSOK")), QStringLiteral("OK"));
}

TEST(AlertTest, SheetsAreWindowModalAndDoNotBlock)
{
    QWidget window;
    window.show();
    QString informative;
    Qt::WindowModality modality = Qt::NonModal;
    ModalAnswerer answerer([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        informative = box->informativeText();
        modality = box->windowModality();
        box->accept();
    });
    Alert::openPortFail(&window, QStringLiteral("/dev/ttyUSB0"));  // returns at once
    ASSERT_TRUE(spinUntil([&] { return !informative.isEmpty(); }));
    EXPECT_EQ(informative, QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(modality, Qt::WindowModal);
}

// A free message comes from work of no window (the start, a background save): it does not block,
// and the windows the start brings forward after it do not bury it.
TEST(AlertTest, AFreeMessageDoesNotBlockAndStaysAbove)
{
    QString text;
    bool above = false;
    ModalAnswerer answerer([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        text = box->text();
        above = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        box->accept();
    });
    Alert::showMessage(static_cast<QWidget*>(nullptr), QStringLiteral("kept aside"));  // returns at once
    ASSERT_TRUE(spinUntil([&] { return !text.isEmpty(); }));
    EXPECT_EQ(text, QStringLiteral("kept aside"));
    EXPECT_TRUE(above);
}
