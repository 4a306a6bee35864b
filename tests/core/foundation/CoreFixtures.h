#pragma once
// Fixtures of the core tests (and those above): a private settings folder per test, and an
// answer for message boxes.

#include "core/OldSettings.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

namespace marlix::test {

// Points XDG_DATA_HOME (the settings store's home) at a fresh folder for one test and loads
// the store from there; puts everything back afterwards.
class ScopedDataHome {
public:
    ScopedDataHome() : previous_(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", dir_.path().toLocal8Bit());
        OldSettings::reloadFromDisk();
    }
    ~ScopedDataHome()
    {
        qputenv("XDG_DATA_HOME", previous_);
        OldSettings::reloadFromDisk();
    }
    QString path() const { return dir_.path(); }

private:
    QByteArray previous_;
    QTemporaryDir dir_;
};

// Answers a message box by pressing the button with this text.
inline std::function<void(QWidget*)> pressButton(const QString& text)
{
    return [text](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box)
            return;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == text) {
                b->click();
                return;
            }
        box->reject();
    };
}

} // namespace marlix::test
