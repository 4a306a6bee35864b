/*
 * Carries a port and rate between the two lists, the stored settings and a pair of locked strings.
 * The lists are filled first, load then selects the stored values in them, and take copies the
 * selection into the strings. Since save and the readers on other threads use the strings alone, a
 * selection reaches them only through a successful take.
 */
#include "navinput/PortChoice.h"

#include "core/Alert.h"
#include "core/OldSettings.h"
#include "navinput/GPSSettingsController.h"
#include "navinput/serial/Serial.h"

#include <QComboBox>
#include <QFormLayout>

#include <algorithm>

namespace marlix {

namespace {

// Text that is not in the list leaves the selection as it was.
void selectItem(QComboBox* box, const QString& text)
{
    const int index = box->findText(text, Qt::MatchExactly);
    if (index >= 0)
        box->setCurrentIndex(index);
}

// Holds the bare port name of an absent port, whose visible text has a suffix and so cannot serve
// as the name.
constexpr int kPortNameRole = Qt::UserRole + 1;

} // namespace

void PortChoice::selectSavedPort(QComboBox* box, const QString& saved)
{
    const QString name = Serial::shortPortName(saved);
    if (name.isEmpty())
        return;
    // Both lookups are needed: a port that is present matches by text, an absent one added earlier
    // by its data, so a second call adds no duplicate.
    if (box->findData(name, kPortNameRole) < 0 && box->findText(name, Qt::MatchExactly) < 0) {
        box->addItem(name + QStringLiteral(" — ") + Alert::localizedStringWithKey(QStringLiteral("NSPortAbsent")));
        const int added = box->count() - 1;
        box->setItemData(added, name, kPortNameRole);
        box->setItemData(added, Alert::localizedStringWithKey(QStringLiteral("NSPortAbsentHelp")), Qt::ToolTipRole);
    }
    const int absent = box->findData(name, kPortNameRole);
    if (absent >= 0)
        box->setCurrentIndex(absent);
    else
        selectItem(box, name);
}

QString PortChoice::portName(const QComboBox* box)
{
    // Ordinary entries carry nothing under this role, so the invalid value means that the text
    // itself is the name.
    const QVariant name = box->currentData(kPortNameRole);
    return name.isValid() ? name.toString() : box->currentText();
}

PortChoice::PortChoice(QFormLayout* layout, QWidget* parent)
{
    portComboBox_ = new QComboBox(parent);
    portComboBox_->setObjectName(QStringLiteral("portComboBox"));
    layout->addRow(Alert::localizedStringWithKey(QStringLiteral("NSPort")), portComboBox_);
    rateComboBox_ = new QComboBox(parent);
    rateComboBox_->setObjectName(QStringLiteral("rateComboBox"));
    layout->addRow(Alert::localizedStringWithKey(QStringLiteral("NSRate")), rateComboBox_);
}

void PortChoice::fillLists(const QStringList& ports)
{
    rateComboBox_->clear();
    rateComboBox_->addItems(GPSSettingsController::rates());
    rateComboBox_->setMaxVisibleItems(static_cast<int>(GPSSettingsController::rates().size()));
    // Filling an empty combo box selects its first item; this undoes that, so take cannot accept a
    // rate nobody chose.
    rateComboBox_->setCurrentIndex(-1);

    portComboBox_->clear();
    portComboBox_->addItems(ports);
    portComboBox_->setMaxVisibleItems(std::clamp(static_cast<int>(ports.size()), 1, 4));
    portComboBox_->setCurrentIndex(-1);
}

void PortChoice::load(const QString& portKey, const QString& rateKey)
{
    const QString port = OldSettings::stringItem(portKey);
    if (!port.isNull())
        selectSavedPort(portComboBox_, port);
    // Tested after the port is selected, because selecting an absent port adds an item even when
    // the machine has no ports.
    if (!canConnect())
        return;
    const QString rate = OldSettings::stringItem(rateKey);
    if (!rate.isNull())
        selectItem(rateComboBox_, rate);
}

void PortChoice::save(const QString& portKey, const QString& rateKey) const
{
    const QString p = port();
    // Null means no take has stored a port yet, so the stored setting is left alone.
    if (!p.isNull())
        OldSettings::setItem(portKey, p);
    const QString r = rate();
    if (!r.isNull())
        OldSettings::setItem(rateKey, r);
}

bool PortChoice::take(bool shared)
{
    portComboBox_->setEnabled(!shared);
    rateComboBox_->setEnabled(!shared);
    if (!canConnect())
        return false;
    // When shared, the strings keep the earlier choice, and save still writes it.
    if (!shared) {
        if (portComboBox_->currentIndex() < 0 || rateComboBox_->currentIndex() < 0)
            return false;
        std::lock_guard lock(mutex_);
        portString_ = portName(portComboBox_);
        rateString_ = rateComboBox_->currentText();
    }
    return true;
}

bool PortChoice::canConnect() const
{
    return portComboBox_->count() > 0;
}

QString PortChoice::port() const
{
    std::lock_guard lock(mutex_);
    return portString_;
}

QString PortChoice::rate() const
{
    std::lock_guard lock(mutex_);
    return rateString_;
}

} // namespace marlix
