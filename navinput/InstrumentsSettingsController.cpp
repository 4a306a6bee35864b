/*
 * Builds the settings drawer and keeps the box, the port and rate lists and the remembered choices
 * in step. Stored settings are loaded into the controls, then taken into the remembered choices by
 * the same method that serves later selections. PortChoice holds the port and rate; the
 * shared-port choice lives in the box and its atomic mirror.
 */
#include "navinput/InstrumentsSettingsController.h"

#include "core/Alert.h"
#include "core/OSXUtil.h"
#include "core/OldSettings.h"
#include "navinput/PortChoice.h"
#include "navinput/serial/Serial.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QWidget>


namespace marlix {

namespace {

const QString kUseGPSPortKey = QStringLiteral("instrumentsUseGPSPort");
const QString kSerialPortKey = QStringLiteral("instrumentsSerialPort");
const QString kRateKey = QStringLiteral("instrumentsRate");

} // namespace

InstrumentsSettingsController::InstrumentsSettingsController(QObject* parent)
    : WindowController(parent)
    , settingsView_(std::make_unique<QWidget>())
{
    settingsView_->setObjectName(QStringLiteral("instrumentsSettingsView"));
    settingsView_->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("NSInstrumentsSettings")));
    auto* layout = new QFormLayout(settingsView_.get());
    ports_ = std::make_unique<PortChoice>(layout, settingsView_.get());
    useGPSPortButton_ = new QCheckBox(Alert::localizedStringWithKey(QStringLiteral("NSUseGPSPort")),
        settingsView_.get());
    useGPSPortButton_->setObjectName(QStringLiteral("useGPSPortButton"));
    layout->addRow(useGPSPortButton_);
    OSXUtil::makeRoomForTitle(settingsView_.get());
    settingsView_->hide();

    // The mirror follows the box however it changes, so no reader ever waits for the main thread.
    connect(useGPSPortButton_, &QCheckBox::toggled, this, [this](bool on) { useGPSPort_.store(on); });
    // Qt emits activated and clicked only for user actions, so filling the lists or loading
    // settings does not announce a selection. On a click toggled comes before clicked, so the
    // mirror is already up to date when selectionChanged goes out.
    for (QComboBox* box : { portComboBox(), rateComboBox() })
        connect(box, &QComboBox::activated, this, &InstrumentsSettingsController::selectionChanged);
    connect(useGPSPortButton_, &QCheckBox::clicked, this, &InstrumentsSettingsController::selectionChanged);
}

// Defined here because the unique_ptr needs the complete PortChoice, which the header only
// declares.
InstrumentsSettingsController::~InstrumentsSettingsController() = default;

QComboBox* InstrumentsSettingsController::portComboBox() const
{
    return ports_->portComboBox();
}

QComboBox* InstrumentsSettingsController::rateComboBox() const
{
    return ports_->rateComboBox();
}

void InstrumentsSettingsController::awakeFromNib()
{
    // The lists must be filled first: loadSettings ends by asking canConnect, and an empty port
    // list would turn the shared-port box on.
    fillLists(Serial::ports());
    loadSettings();
}

void InstrumentsSettingsController::fillLists(const QStringList& ports)
{
    ports_->fillLists(ports);
}

void InstrumentsSettingsController::setUseGPSPort(bool on)
{
    useGPSPortButton_->setChecked(on);
    // setChecked emits toggled only on a change; this store sets the mirror in either case.
    useGPSPort_.store(on);
}

void InstrumentsSettingsController::loadSettings()
{
    // With nothing stored, the box keeps its present state.
    if (OldSettings::hasItem(kUseGPSPortKey))
        setUseGPSPort(OldSettings::boolItem(kUseGPSPortKey, false));
    ports_->load(kSerialPortKey, kRateKey);
    getInstrumentsSettingsSelection();
}

void InstrumentsSettingsController::saveSettings()
{
    OldSettings::setItem(kUseGPSPortKey, useGPSPortButton_->isChecked());
    ports_->save(kSerialPortKey, kRateKey);
}

bool InstrumentsSettingsController::getInstrumentsSettingsSelection()
{
    // Without a port of its own the only source left is the GPS port.
    if (!canConnect())
        setUseGPSPort(true);
    return ports_->take(useGPSPortButton_->isChecked());
}

QString InstrumentsSettingsController::port() const
{
    return ports_->port();
}

QString InstrumentsSettingsController::rate() const
{
    return ports_->rate();
}

bool InstrumentsSettingsController::canConnect() const
{
    return ports_->canConnect();
}

void InstrumentsSettingsController::open()
{
    // isOpen answers from this flag, not from the widget, so open and close change both together.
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
