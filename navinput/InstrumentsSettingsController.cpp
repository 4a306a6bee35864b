#include "navinput/InstrumentsSettingsController.h"

#include "core/Alert.h"
#include "core/OldSettings.h"
#include "navinput/GPSSettingsController.h"
#include "navinput/serial/Serial.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QWidget>

#include <algorithm>

namespace marlix {

namespace {

const QString kUseGPSPortKey = QStringLiteral("instrumentsUseGPSPort");
const QString kSerialPortKey = QStringLiteral("instrumentsSerialPort");
const QString kRateKey = QStringLiteral("instrumentsRate");

void selectItem(QComboBox* box, const QString& text)
{
    const int index = box->findText(text, Qt::MatchExactly);
    if (index >= 0)
        box->setCurrentIndex(index);
}

} // namespace

InstrumentsSettingsController::InstrumentsSettingsController(QObject* parent)
    : WindowController(parent)
    , settingsView_(std::make_unique<QWidget>())
{
    settingsView_->setObjectName(QStringLiteral("instrumentsSettingsView"));
    settingsView_->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("NSInstrumentsSettings")));
    auto* layout = new QFormLayout(settingsView_.get());
    portComboBox_ = new QComboBox(settingsView_.get());
    portComboBox_->setObjectName(QStringLiteral("portComboBox"));
    layout->addRow(Alert::localizedStringWithKey(QStringLiteral("NSPort")), portComboBox_);
    rateComboBox_ = new QComboBox(settingsView_.get());
    rateComboBox_->setObjectName(QStringLiteral("rateComboBox"));
    layout->addRow(Alert::localizedStringWithKey(QStringLiteral("NSRate")), rateComboBox_);
    useGPSPortButton_ = new QCheckBox(Alert::localizedStringWithKey(QStringLiteral("NSUseGPSPort")),
        settingsView_.get());
    useGPSPortButton_->setObjectName(QStringLiteral("useGPSPortButton"));
    layout->addRow(useGPSPortButton_);
    settingsView_->hide();

    // The mirror follows the box however it changes, so no reader ever waits for the main thread.
    connect(useGPSPortButton_, &QCheckBox::toggled, this, [this](bool on) { useGPSPort_.store(on); });
    for (QComboBox* box : { portComboBox_, rateComboBox_ })
        connect(box, &QComboBox::activated, this, &InstrumentsSettingsController::selectionChanged);
    connect(useGPSPortButton_, &QCheckBox::clicked, this, &InstrumentsSettingsController::selectionChanged);
}

InstrumentsSettingsController::~InstrumentsSettingsController() = default;

void InstrumentsSettingsController::awakeFromNib()
{
    fillLists(Serial::ports());
    loadSettings();
}

void InstrumentsSettingsController::fillLists(const QStringList& ports)
{
    rateComboBox_->clear();
    rateComboBox_->addItems(GPSSettingsController::rates());
    rateComboBox_->setMaxVisibleItems(static_cast<int>(GPSSettingsController::rates().size()));
    // No default rate: until one is chosen or loaded the instruments open no port of their own.
    rateComboBox_->setCurrentIndex(-1);

    portComboBox_->clear();
    portComboBox_->addItems(ports);
    portComboBox_->setMaxVisibleItems(std::clamp(static_cast<int>(ports.size()), 1, 4));
    portComboBox_->setCurrentIndex(-1);
}

void InstrumentsSettingsController::setUseGPSPort(bool on)
{
    useGPSPortButton_->setChecked(on);
    useGPSPort_.store(on);
}

void InstrumentsSettingsController::loadSettings()
{
    if (OldSettings::hasItem(kUseGPSPortKey))
        setUseGPSPort(OldSettings::boolItem(kUseGPSPortKey, false));
    const bool portsExist = canConnect();
    const QString port = OldSettings::stringItem(kSerialPortKey);
    if (!port.isNull() && portsExist)
        selectItem(portComboBox_, Serial::shortPortName(port));
    const QString rate = OldSettings::stringItem(kRateKey);
    if (!rate.isNull() && portsExist)
        selectItem(rateComboBox_, rate);
    getInstrumentsSettingsSelection();
}

void InstrumentsSettingsController::saveSettings()
{
    OldSettings::setItem(kUseGPSPortKey, useGPSPortButton_->isChecked());
    const QString p = port();
    if (!p.isNull())
        OldSettings::setItem(kSerialPortKey, p);
    const QString r = rate();
    if (!r.isNull())
        OldSettings::setItem(kRateKey, r);
}

bool InstrumentsSettingsController::getInstrumentsSettingsSelection()
{
    const bool portsExist = canConnect();
    // Without a port of its own the only source left is the GPS port.
    if (!portsExist)
        setUseGPSPort(true);
    const bool shared = useGPSPortButton_->isChecked();
    portComboBox_->setEnabled(!shared);
    rateComboBox_->setEnabled(!shared);
    if (!portsExist)
        return false;
    if (!shared) {
        if (portComboBox_->currentIndex() < 0 || rateComboBox_->currentIndex() < 0)
            return false;
        std::lock_guard lock(mutex_);
        portString_ = portComboBox_->currentText();
        rateString_ = rateComboBox_->currentText();
    }
    return true;
}

QString InstrumentsSettingsController::port() const
{
    std::lock_guard lock(mutex_);
    return portString_;
}

QString InstrumentsSettingsController::rate() const
{
    std::lock_guard lock(mutex_);
    return rateString_;
}

bool InstrumentsSettingsController::canConnect() const
{
    return portComboBox_->count() > 0;
}

void InstrumentsSettingsController::open()
{
    open_ = true;
    settingsView_->show();
    settingsView_->raise();
}

void InstrumentsSettingsController::close()
{
    open_ = false;
    settingsView_->hide();
}

} // namespace marlix
