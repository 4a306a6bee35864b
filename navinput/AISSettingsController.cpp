#include "navinput/AISSettingsController.h"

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

const QString kUseGPSPortKey = QStringLiteral("aisUseGPSPort");
const QString kUseInstrumentsPortKey = QStringLiteral("aisUseInstrumentsPort");
const QString kSerialPortKey = QStringLiteral("aisSerialPort");
const QString kRateKey = QStringLiteral("aisRate");

void selectItem(QComboBox* box, const QString& text)
{
    const int index = box->findText(text, Qt::MatchExactly);
    if (index >= 0)
        box->setCurrentIndex(index);
}

} // namespace

AISSettingsController::AISSettingsController(QObject* parent)
    : WindowController(parent)
    , settingsView_(std::make_unique<QWidget>())
{
    settingsView_->setObjectName(QStringLiteral("aisSettingsView"));
    settingsView_->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("NSAISSettings")));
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
    useInstrumentsPortButton_ = new QCheckBox(Alert::localizedStringWithKey(QStringLiteral("NSUseInstrumentsPort")),
        settingsView_.get());
    useInstrumentsPortButton_->setObjectName(QStringLiteral("useInstrumentsPortButton"));
    layout->addRow(useInstrumentsPortButton_);
    settingsView_->hide();

    // The mirrors follow the boxes however they change, so no reader ever waits for the main
    // thread to answer whether it takes a line.
    connect(useGPSPortButton_, &QCheckBox::toggled, this, [this](bool on) { useGPSPort_.store(on); });
    connect(useInstrumentsPortButton_, &QCheckBox::toggled, this, [this](bool on) { useInstrumentsPort_.store(on); });
    for (QComboBox* box : { portComboBox_, rateComboBox_ })
        connect(box, &QComboBox::activated, this, &AISSettingsController::selectionChanged);
    for (QCheckBox* box : { useGPSPortButton_, useInstrumentsPortButton_ })
        connect(box, &QCheckBox::clicked, this, &AISSettingsController::selectionChanged);
}

AISSettingsController::~AISSettingsController() = default;

void AISSettingsController::awakeFromNib()
{
    fillLists(Serial::ports());
    loadSettings();
}

void AISSettingsController::fillLists(const QStringList& ports)
{
    rateComboBox_->clear();
    rateComboBox_->addItems(GPSSettingsController::rates());
    rateComboBox_->setMaxVisibleItems(static_cast<int>(GPSSettingsController::rates().size()));
    rateComboBox_->setCurrentIndex(-1);

    portComboBox_->clear();
    portComboBox_->addItems(ports);
    portComboBox_->setMaxVisibleItems(std::clamp(static_cast<int>(ports.size()), 1, 4));
    portComboBox_->setCurrentIndex(-1);
}

void AISSettingsController::loadSettings()
{
    if (OldSettings::hasItem(kUseGPSPortKey))
        useGPSPortButton_->setChecked(OldSettings::boolItem(kUseGPSPortKey, false));
    if (OldSettings::hasItem(kUseInstrumentsPortKey))
        useInstrumentsPortButton_->setChecked(OldSettings::boolItem(kUseInstrumentsPortKey, false));
    const bool portsExist = canConnect();
    const QString port = OldSettings::stringItem(kSerialPortKey);
    if (!port.isNull() && portsExist)
        selectItem(portComboBox_, Serial::shortPortName(port));
    const QString rate = OldSettings::stringItem(kRateKey);
    if (!rate.isNull() && portsExist)
        selectItem(rateComboBox_, rate);
    getAISSettingsSelection();
}

void AISSettingsController::saveSettings()
{
    OldSettings::setItem(kUseGPSPortKey, useGPSPortButton_->isChecked());
    OldSettings::setItem(kUseInstrumentsPortKey, useInstrumentsPortButton_->isChecked());
    const QString p = port();
    if (!p.isNull())
        OldSettings::setItem(kSerialPortKey, p);
    const QString r = rate();
    if (!r.isNull())
        OldSettings::setItem(kRateKey, r);
}

bool AISSettingsController::getAISSettingsSelection()
{
    const bool portsExist = canConnect();
    if (!portsExist)
        useGPSPortButton_->setChecked(true);
    const bool shared = useGPSPortButton_->isChecked() || useInstrumentsPortButton_->isChecked();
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

QString AISSettingsController::port() const
{
    std::lock_guard lock(mutex_);
    return portString_;
}

QString AISSettingsController::rate() const
{
    std::lock_guard lock(mutex_);
    return rateString_;
}

bool AISSettingsController::canConnect() const
{
    return portComboBox_->count() > 0;
}

void AISSettingsController::open()
{
    open_ = true;
    settingsView_->show();
    settingsView_->raise();
}

void AISSettingsController::close()
{
    open_ = false;
    settingsView_->hide();
}

} // namespace marlix
