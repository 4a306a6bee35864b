/*
 * Builds the AIS settings drawer and moves its choices between the controls, the settings store
 * and the values the reader asks for. Port and rate are left to PortChoice, while the two sharing
 * boxes are handled here and mirrored into atomics. The lists must be filled before the settings
 * are loaded, because loading ends by taking the selection, and that depends on whether a port is
 * listed.
 */
#include "navinput/AISSettingsController.h"

#include "core/Alert.h"
#include "core/OldSettings.h"
#include "navinput/PortChoice.h"
#include "navinput/serial/Serial.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QWidget>


namespace marlix {

namespace {

const QString kUseGPSPortKey = QStringLiteral("aisUseGPSPort");
const QString kUseInstrumentsPortKey = QStringLiteral("aisUseInstrumentsPort");
const QString kSerialPortKey = QStringLiteral("aisSerialPort");
const QString kRateKey = QStringLiteral("aisRate");

} // namespace

AISSettingsController::AISSettingsController(QObject* parent)
    : WindowController(parent)
    , settingsView_(std::make_unique<QWidget>())
{
    settingsView_->setObjectName(QStringLiteral("aisSettingsView"));
    settingsView_->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("NSAISSettings")));
    auto* layout = new QFormLayout(settingsView_.get());
    ports_ = std::make_unique<PortChoice>(layout, settingsView_.get());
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
    // These two signals come from the user only: filling the lists or calling setChecked while
    // loading does not emit them, so no reconnect is asked for then. On a click, toggled comes
    // before clicked, so the mirrors already hold the new state when selectionChanged goes out.
    for (QComboBox* box : { portComboBox(), rateComboBox() })
        connect(box, &QComboBox::activated, this, &AISSettingsController::selectionChanged);
    for (QCheckBox* box : { useGPSPortButton_, useInstrumentsPortButton_ })
        connect(box, &QCheckBox::clicked, this, &AISSettingsController::selectionChanged);
}

// Defined here, where PortChoice is a complete type, as its unique_ptr needs. The view is declared
// before ports_ and so outlives it; the boxes are the view's children and go with it.
AISSettingsController::~AISSettingsController() = default;

QComboBox* AISSettingsController::portComboBox() const
{
    return ports_->portComboBox();
}

QComboBox* AISSettingsController::rateComboBox() const
{
    return ports_->rateComboBox();
}

void AISSettingsController::awakeFromNib()
{
    fillLists(Serial::ports());
    loadSettings();
}

void AISSettingsController::fillLists(const QStringList& ports)
{
    ports_->fillLists(ports);
}

void AISSettingsController::loadSettings()
{
    // A box whose key was never stored keeps its present state. A stored value reaches the mirror
    // through toggled, which fires only on a change; box and mirror both start at false, so they
    // agree either way.
    if (OldSettings::hasItem(kUseGPSPortKey))
        useGPSPortButton_->setChecked(OldSettings::boolItem(kUseGPSPortKey, false));
    if (OldSettings::hasItem(kUseInstrumentsPortKey))
        useInstrumentsPortButton_->setChecked(OldSettings::boolItem(kUseInstrumentsPortKey, false));
    ports_->load(kSerialPortKey, kRateKey);
    getAISSettingsSelection();
}

void AISSettingsController::saveSettings()
{
    OldSettings::setItem(kUseGPSPortKey, useGPSPortButton_->isChecked());
    OldSettings::setItem(kUseInstrumentsPortKey, useInstrumentsPortButton_->isChecked());
    ports_->save(kSerialPortKey, kRateKey);
}

bool AISSettingsController::getAISSettingsSelection()
{
    // This must come before take, which is told whether a sharing box is on: with no port listed
    // it then sees the GPS box checked and asks for no port of our own.
    if (!canConnect())
        useGPSPortButton_->setChecked(true);
    return ports_->take(useGPSPortButton_->isChecked() || useInstrumentsPortButton_->isChecked());
}

QString AISSettingsController::port() const
{
    return ports_->port();
}

QString AISSettingsController::rate() const
{
    return ports_->rate();
}

bool AISSettingsController::canConnect() const
{
    return ports_->canConnect();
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
