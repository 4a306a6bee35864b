// Localized dialogs: which button answers YES, what is never shown.

#include "CoreFixtures.h"

#include "core/Alert.h"
#include "core/MessageStack.h"
#include "support/TestBarriers.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <memory>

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

// Files handed over and refused are listed one a line, each with its reason: the box is wide
// enough for every line, so none wraps (a narrow box broke "notes-for-⏎the-passage.txt" at its
// hyphens and ran the files into one another).
TEST(AlertTest, AListOfRefusedFilesShowsOneFileALine)
{
    QWidget window;
    window.show();
    const QStringList lines = {
        QStringLiteral("/home/mariner/notes-for-the-passage.txt: not a kind of file Marlix opens"),
        QStringLiteral("/media/disk/BSB-12345-harbour-approach.kap: too short for a raster chart"),
        QStringLiteral("/media/disk/US5HA24M_ENC_ROOT/CATALOG.031: not an ISO 8211 file"),
    };
    int lineCount = 0;
    int widest = 0;
    int labelWidth = 0;
    ModalAnswerer answerer([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box)
            return;
        const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(label, nullptr);
        box->layout()->activate();
        const QFontMetrics metrics(label->font());
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        labelWidth = label->width();
        // The lines the label lays its text out in at the width it has, against a width that
        // takes every line whole.
        lineCount = lines.size() + qRound(double(label->heightForWidth(label->width()) - label->heightForWidth(4000)) /
                                          metrics.lineSpacing());
        box->accept();
    });
    Alert::showMessage(&window, QStringLiteral("These files were not opened:"), lines.join(QLatin1Char('\n')),
                       Alert::Icon::warning);
    ASSERT_TRUE(spinUntil([&] { return labelWidth > 0; }));
    EXPECT_GE(labelWidth, widest);
    EXPECT_EQ(lineCount, lines.size()) << "label " << labelWidth << " widest line " << widest << " screen "
                                       << QGuiApplication::primaryScreen()->availableGeometry().width();
}

// A message of no window comes from work no window started (the start, a background save): it
// returns at once. It is not kept above other programs' windows (the message stack keeps it above
// this program's).
TEST(AlertTest, AMessageOfNoWindowReturnsAtOnceAndIsNotAboveOtherPrograms)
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
    EXPECT_FALSE(above);
}

namespace {

// A shown top-level window standing for one of the program's.
std::unique_ptr<QWidget> shownWindow(const char* name)
{
    auto w = std::make_unique<QWidget>();
    w->setObjectName(QLatin1String(name));
    w->resize(300, 200);
    w->show();
    return w;
}

} // namespace

TEST(AlertTest, EveryMessageHasTheWindowItConcernsElseTheOneInUseElseTheChartWindow)
{
    const std::unique_ptr<QWidget> chart = shownWindow("chart");
    const std::unique_ptr<QWidget> waypoints = shownWindow("waypoints");
    const std::unique_ptr<QWidget> hidden = shownWindow("hidden");
    hidden->hide();
    auto* field = new QWidget(waypoints.get());
    QPointer<QWidget> chartWindow(chart.get());
    Alert::setDefaultWindow([chartWindow] { return chartWindow.data(); });
    struct Case {
        const char* what;
        QWidget* about;     // the window the call names
        QWidget* active;    // the window the user works in
        QWidget* expected;  // the parent, null for none
    };
    const Case cases[] = {
        {"the window named", waypoints.get(), chart.get(), waypoints.get()},
        {"a widget of the window named: its window", field, nullptr, waypoints.get()},
        {"a hidden window named: the one in use", hidden.get(), waypoints.get(), waypoints.get()},
        {"no window named: the one in use", nullptr, waypoints.get(), waypoints.get()},
        {"none named, none in use: the chart window", nullptr, nullptr, chart.get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Before each message: an answered one may leave another window active.
        const auto inUse = [&c] {
            if (c.active)
                c.active->activateWindow();
            else
                QApplication::setActiveWindow(nullptr);
            return spinUntil([&c] { return QApplication::activeWindow() == c.active; });
        };
        // Every way a message is shown: a sheet, a message of its own, a question.
        QList<QWidget*> parents;
        QList<bool> above;
        QList<bool> transient;
        ModalAnswerer answerer([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box)
                return;
            parents << box->parentWidget();
            above << box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            // Kept over its window by a window manager, as a transient of it.
            const QWindow* handle = box->windowHandle();
            transient << (handle && box->parentWidget()
                          && handle->transientParent() == box->parentWidget()->window()->windowHandle());
            box->reject();
        });
        ASSERT_TRUE(inUse());
        Alert::showMessage(c.about, QStringLiteral("sheet"));
        ASSERT_TRUE(spinUntil([&] { return parents.size() == 1; }));
        if (!c.about) {
            ASSERT_TRUE(inUse());
            Alert::showMessageWithKey(QStringLiteral("NSFailSaveWaypoints"));
            ASSERT_TRUE(inUse());
            Alert::showYes(QStringLiteral("NSActiveWaypoint"));
        }
        ASSERT_EQ(parents.size(), c.about ? 1 : 3);
        for (qsizetype i = 0; i < parents.size(); ++i) {
            EXPECT_EQ(parents[i], c.expected) << i;
            EXPECT_FALSE(above[i]) << i;
            EXPECT_TRUE(transient[i]) << i;
        }
    }
    // The chart window hidden (closed, minimised): no parent at all rather than a hidden one.
    chart->hide();
    QApplication::setActiveWindow(nullptr);
    EXPECT_EQ(Alert::parentFor(nullptr), nullptr);
    Alert::setDefaultWindow(nullptr);
}

// Free messages (and sheets on different windows) can all be answered: the first stays on top
// and later ones queue behind it. A modal one blocks them, so it goes on top of them all.
TEST(AlertTest, LaterMessagesQueueBehindTheFirstAndTheModalInChargeGoesOnTop)
{
    ModalAnswerer keepOpen([](QWidget*) {});
    const std::unique_ptr<QWidget> chart = shownWindow("chart");
    const std::unique_ptr<QWidget> manager = shownWindow("manager");
    auto message = [](QWidget* parent, const char* text, Qt::WindowModality modality) {
        auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, QStringLiteral("Marlix"),
                                                 QLatin1String(text), QMessageBox::Ok, parent);
        box->setWindowModality(modality);
        box->show();
        return box;
    };
    const auto names = [] {
        QStringList bottomFirst;
        for (const QWidget* w : MessageStack::shared().order())
            bottomFirst << static_cast<const QMessageBox*>(w)->text();
        return bottomFirst;
    };
    const auto first = message(nullptr, "first free", Qt::NonModal);
    const auto second = message(nullptr, "second free", Qt::NonModal);
    const auto sheet = message(manager.get(), "sheet on the manager", Qt::WindowModal);
    EXPECT_EQ(names(), (QStringList{"second free", "first free", "sheet on the manager"}));
    // An application-modal question blocks every other window: on top of all.
    const auto question = message(chart.get(), "question", Qt::ApplicationModal);
    EXPECT_EQ(names().last(), QStringLiteral("question"));
    // A sheet shown while the question is open is the newest modal, the one the user answers
    // first: on top; once it is answered, the question again.
    const auto later = message(chart.get(), "sheet on the chart", Qt::WindowModal);
    EXPECT_EQ(names().last(), QStringLiteral("sheet on the chart"));
    later->hide();
    EXPECT_EQ(names().last(), QStringLiteral("question"));
    question->hide();
    EXPECT_EQ(names(), (QStringList{"second free", "first free", "sheet on the manager"}));
}

// Without a window manager, a window shown or raised after a message lies over it unless the
// message is raised again: every open message is, in its order, before the window shows.
TEST(AlertTest, AWindowShownOrRaisedLaterRaisesTheOpenMessagesAgain)
{
    ModalAnswerer keepOpen([](QWidget*) {});
    struct Raises : QObject {
        QStringList seen;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::ZOrderChange && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
                seen << o->objectName();
            return false;
        }
    } raises;
    // Free messages (a message box is application-modal unless told otherwise).
    QMessageBox older(QMessageBox::Warning, QStringLiteral("Marlix"), QStringLiteral("older"));
    older.setObjectName(QStringLiteral("older"));
    older.setWindowModality(Qt::NonModal);
    older.show();
    QMessageBox newer(QMessageBox::Warning, QStringLiteral("Marlix"), QStringLiteral("newer"));
    newer.setObjectName(QStringLiteral("newer"));
    newer.setWindowModality(Qt::NonModal);
    newer.show();
    older.installEventFilter(&raises);
    newer.installEventFilter(&raises);
    const std::unique_ptr<QWidget> later = shownWindow("later");
    EXPECT_EQ(raises.seen, (QStringList{"newer", "older"}));  // the first shown on top
    raises.seen.clear();
    later->raise();
    EXPECT_EQ(raises.seen, (QStringList{"newer", "older"}));
    // Once answered, a message is left alone.
    older.hide();
    raises.seen.clear();
    later->raise();
    EXPECT_EQ(raises.seen, QStringList{"newer"});
}
