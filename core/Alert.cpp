#include "core/Alert.h"

#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QMessageBox>
#include <QPushButton>

#ifdef MARLIX_HAVE_SPEECH
#include <QTextToSpeech>
#endif

namespace marlix {

namespace {

QString title()
{
    return Bundle::localizedString(QStringLiteral("CFBundleName"));
}

void showSheet(QWidget* window, const QString& text, const QString& informative,
               Alert::Icon icon = Alert::Icon::warning)
{
    const QString ok = Bundle::localizedString(QStringLiteral("NSOK"));
    auto* box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title());
    box->setText(text);
    if (!informative.isNull())
        box->setInformativeText(informative);
    box->setIcon(icon == Alert::Icon::warning ? QMessageBox::Warning : QMessageBox::Information);
    box->addButton(ok, QMessageBox::AcceptRole);
    box->setWindowModality(window ? Qt::WindowModal : Qt::NonModal);
    // A free message comes from work of no window (the start, a background save): the windows
    // that the start brings forward afterwards must not bury it.
    if (!window)
        box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->open();
}

} // namespace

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
    QMessageBox box;
    box.setWindowTitle(t);
    box.setText(text);
    box.setIcon(QMessageBox::Warning);
    box.addButton(ok, QMessageBox::AcceptRole);
    box.setWindowModality(Qt::ApplicationModal);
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
    QMessageBox box;
    box.setWindowTitle(titleText);
    box.setText(message);
    box.setIcon(QMessageBox::Question);
    QPushButton* first = box.addButton(firstButton, QMessageBox::AcceptRole);
    box.addButton(secondButton, QMessageBox::RejectRole);
    box.setDefaultButton(first);
    box.setWindowModality(Qt::ApplicationModal);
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
