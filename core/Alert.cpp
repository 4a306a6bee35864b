#include "core/Alert.h"

#include "core/MessageStack.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#ifdef MARLIX_HAVE_SPEECH
#include <QTextToSpeech>
#endif

namespace marlix {

namespace {

QString title()
{
    return Bundle::localizedString(QStringLiteral("CFBundleName"));
}

std::function<QWidget*()>& defaultWindow()
{
    static std::function<QWidget*()> window;
    return window;
}

bool shows(const QWidget* w) { return w && w->isVisible() && !w->isMinimized(); }

// A window of the program a user works in (not a tool tip, menu or frameless part).
bool isUserWindow(const QWidget* w)
{
    if (!shows(w) || !w->isWindow())
        return false;
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
        return false;
    return !w->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// Kept in front of the program's windows, not of other programs': a window manager keeps a
// message over the window it is a transient of (its parent; a message of no window is made a
// transient of the program's group by Qt), and the message stack raises it over the program's
// windows that show or come forward later, which is all that orders them without one.
void prepare(QMessageBox&)
{
    MessageStack::shared();
}

// Room for every line of a message's texts on one line where the screen has it: a list of
// files, each with its reason, then reads one file a line, and a path or a name is not broken at
// one of its hyphens or dots because the box was narrow. The box is kept within the width
// QMessageBox allows itself (beyond it, it would break its texts anywhere, "CATALOG.⏎031"), so a
// longer line still wraps, between its words.
void giveLinesRoom(QMessageBox& box)
{
    const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const int screenWidth = screen->availableGeometry().width();
    // QMessageBox's own limit, less its icon and margins.
    const int boxLimit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    const int iconRoom = box.iconPixmap().isNull() ? 0 : box.iconPixmap().width() / box.iconPixmap().devicePixelRatio();
    const int limit = boxLimit - iconRoom - 6 * box.fontMetrics().height();
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        auto* label = box.findChild<QLabel*>(QLatin1String(name));
        if (!label || label->text().isEmpty())
            continue;
        const QFontMetrics metrics(label->font());
        int widest = 0;
        for (const QString& line : label->text().split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line) + metrics.averageCharWidth());
        label->setMinimumWidth(std::clamp(widest, 0, std::max(0, limit)));
    }
}

void showSheet(QWidget* window, const QString& text, const QString& informative,
               Alert::Icon icon = Alert::Icon::warning)
{
    const QString ok = Bundle::localizedString(QStringLiteral("NSOK"));
    auto* box = new QMessageBox(Alert::parentFor(window));
    if (!window || !shows(window->window()))
        box->setProperty(MessageStack::kAboutNoWindow, true);
    prepare(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title());
    box->setText(text);
    if (!informative.isNull())
        box->setInformativeText(informative);
    box->setIcon(icon == Alert::Icon::warning ? QMessageBox::Warning : QMessageBox::Information);
    box->addButton(ok, QMessageBox::AcceptRole);
    giveLinesRoom(*box);
    // Window-modal on its parent (application-modal without one: no window of the program
    // shows).
    box->open();
}

} // namespace

void Alert::setDefaultWindow(std::function<QWidget*()> window)
{
    defaultWindow() = std::move(window);
    MessageStack::shared();
}

QWidget* Alert::parentFor(QWidget* window)
{
    if (window && shows(window->window()))
        return window->window();
    QWidget* active = QApplication::activeWindow();
    // A message about no window stays out of another message's way.
    if (isUserWindow(active) && !MessageStack::isMessage(active))
        return active;
    QWidget* fallback = defaultWindow() ? defaultWindow()() : nullptr;
    return shows(fallback) ? fallback->window() : nullptr;
}

QString Alert::localizedStringWithKey(const QString& key)
{
    return Bundle::localizedString(key);
}

void Alert::showMessage(const QString& text)
{
    const QString t = title();
    const QString ok = localizedStringWithKey(QStringLiteral("NSOK"));
    if (text.isNull() || t.isNull() || ok.isNull())
        return;
    QMessageBox box(parentFor(nullptr));
    box.setProperty(MessageStack::kAboutNoWindow, true);
    box.setWindowTitle(t);
    box.setText(text);
    box.setIcon(QMessageBox::Warning);
    box.addButton(ok, QMessageBox::AcceptRole);
    giveLinesRoom(box);
    box.setWindowModality(Qt::ApplicationModal);
    prepare(box);
    box.exec();
}

void Alert::showMessageWithKey(const QString& key)
{
    if (key.isNull())
        return;
    showMessage(localizedStringWithKey(key));
}

void Alert::showMessage(QWidget* window, const QString& text)
{
    if (text.isNull())
        return;
    showSheet(window, text, QString());
}

void Alert::showMessage(QWidget* window, const QString& text, const QString& informative, Icon icon)
{
    if (text.isNull())
        return;
    showSheet(window, text, informative, icon);
}

void Alert::showMessageWithKey(QWidget* window, const QString& key)
{
    if (key.isNull())
        return;
    showMessage(window, localizedStringWithKey(key));
}

bool Alert::question(const QString& titleText, const QString& message, const QString& firstButton,
                     const QString& secondButton)
{
    if (titleText.isNull() || message.isNull() || firstButton.isNull() || secondButton.isNull())
        return false;
    QMessageBox box(parentFor(nullptr));
    box.setProperty(MessageStack::kAboutNoWindow, true);
    box.setWindowTitle(titleText);
    box.setText(message);
    box.setIcon(QMessageBox::Question);
    QPushButton* first = box.addButton(firstButton, QMessageBox::AcceptRole);
    box.addButton(secondButton, QMessageBox::RejectRole);
    box.setDefaultButton(first);
    giveLinesRoom(box);
    box.setWindowModality(Qt::ApplicationModal);
    prepare(box);
    box.exec();
    return box.clickedButton() == first;
}

namespace {

bool ask(const QString& key, const char* first, const char* second)
{
    if (key.isNull())
        return false;
    return Alert::question(title(), Alert::localizedStringWithKey(key),
                           Alert::localizedStringWithKey(QString::fromLatin1(first)),
                           Alert::localizedStringWithKey(QString::fromLatin1(second)));
}

} // namespace

bool Alert::showSave(const QString& key) { return ask(key, "NSSave", "NSDontSave"); }
bool Alert::showDelete(const QString& key) { return ask(key, "NSDelete", "NSDontDelete"); }
bool Alert::showYes(const QString& key) { return ask(key, "NSYes", "NSNo"); }
bool Alert::showOK(const QString& key) { return ask(key, "NSOK", "NSCancel"); }

void Alert::speakMessageWithKey(const QString& key)
{
    if (key.isNull())
        return;
#ifdef MARLIX_HAVE_SPEECH
    // One voice for the whole run, made on first use; an alarm that cannot be spoken must
    // never stop the caller, so a missing engine only logs once.
    static QTextToSpeech* speech = [] {
        auto* s = new QTextToSpeech();
        if (s->state() == QTextToSpeech::Error) {
            qCInfo(lcApp) << "no speech engine; spoken alerts are silent";
            delete s;
            return static_cast<QTextToSpeech*>(nullptr);
        }
        return s;
    }();
    if (speech)
        speech->say(localizedStringWithKey(key));
#endif
}

void Alert::openPortFail(QWidget* window, const QString& port)
{
    if (!window || port.isNull())
        return;
    showSheet(window, localizedStringWithKey(QStringLiteral("NSUnableToOpenPort")), port);
}

} // namespace marlix
