#include "navinput/GPSSettingsController.h"

#include "core/Alert.h"
#include "core/OldSettings.h"
#include "navinput/serial/Serial.h"
#include "platform/MainQueue.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QWidget>

#include <algorithm>

namespace marlix {

namespace {

const QString kSerialPortKey = QStringLiteral("serialPort");
const QString kRateKey = QStringLiteral("rate");
const QString kRepeatSerialPortKey = QStringLiteral("repeatSerialPort");
const QString kRepeatRateKey = QStringLiteral("repeatRate");
const QString kTypeKey = QStringLiteral("type");
const QString kRepeatKey = QStringLiteral("repeat");
const QString kAutopilotKey = QStringLiteral("autopilot");

// The type list's texts, by key, in the order of ReceiverType.
const char* const kTypeKeys[GPSSettingsController::kTypeCount] = {
    "NSGarmin", "NSMagellan", "NSSiRF", "NSFuruno", "NSOther", "NSIPOnly",
};

bool hasSelection(const QComboBox* box)
{
    return box->currentIndex() >= 0;
}

} // namespace

const QStringList& GPSSettingsController::rates()
{
    static const QStringList* list = new QStringList {
        QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
        QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200"),
    };
    return *list;
}

GPSSettingsController::GPSSettingsController(QObject* parent)
    : WindowController(parent)
    , m_settingsView(std::make_unique<QWidget>())
{
    m_settingsView->setObjectName(QStringLiteral("gpsSettingsView"));
    m_settingsView->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("NSGPSSettings")));
    auto* layout = new QFormLayout(m_settingsView.get());
    auto makeBox = [&](const char* name, const char* label) {
        auto* box = new QComboBox(m_settingsView.get());
        box->setObjectName(QString::fromLatin1(name));
        layout->addRow(Alert::localizedStringWithKey(QString::fromLatin1(label)), box);
        return box;
    };
    m_typeComboBox = makeBox("typeComboBox", "NSType");
    m_portComboBox = makeBox("portComboBox", "NSPort");
    m_rateComboBox = makeBox("rateComboBox", "NSRate");
    m_repeatButton = new QCheckBox(Alert::localizedStringWithKey(QStringLiteral("NSRepeat")), m_settingsView.get());
    m_repeatButton->setObjectName(QStringLiteral("repeatButton"));
    layout->addRow(m_repeatButton);
    m_autopilotOnlyButton = new QCheckBox(Alert::localizedStringWithKey(QStringLiteral("NSAutopilotOnly")),
        m_settingsView.get());
    m_autopilotOnlyButton->setObjectName(QStringLiteral("autopilotOnlyButton"));
    layout->addRow(m_autopilotOnlyButton);
    m_repeatPortComboBox = makeBox("repeatPortComboBox", "NSRepeatPort");
    m_repeatRateComboBox = makeBox("repeatRateComboBox", "NSRepeatRate");
    m_settingsView->hide();

    // The type is remembered as it is chosen, so the reader never touches the control.
    connect(m_typeComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && static_cast<unsigned>(index) < kTypeCount)
            m_type.store(static_cast<unsigned>(index));
    });
    for (QComboBox* box : { m_typeComboBox, m_portComboBox, m_rateComboBox, m_repeatPortComboBox,
             m_repeatRateComboBox })
        connect(box, &QComboBox::activated, this, &GPSSettingsController::selectionChanged);
    for (QCheckBox* button : { m_repeatButton, m_autopilotOnlyButton })
        connect(button, &QCheckBox::clicked, this, &GPSSettingsController::selectionChanged);
}

GPSSettingsController::~GPSSettingsController() = default;

void GPSSettingsController::awakeFromNib()
{
    fillLists(Serial::ports());
    loadSettings();
}

void GPSSettingsController::fillLists(const QStringList& ports)
{
    m_typeComboBox->clear();
    for (const char* key : kTypeKeys)
        m_typeComboBox->addItem(Alert::localizedStringWithKey(QString::fromLatin1(key)));
    m_typeComboBox->setMaxVisibleItems(static_cast<int>(kTypeCount));
    m_typeComboBox->setCurrentIndex(kOther);

    m_rateComboBox->clear();
    m_rateComboBox->addItems(rates());
    m_rateComboBox->setMaxVisibleItems(static_cast<int>(rates().size()));
    m_rateComboBox->setCurrentIndex(0);

    m_repeatRateComboBox->clear();
    m_repeatRateComboBox->addItems(rates());
    m_repeatRateComboBox->setMaxVisibleItems(static_cast<int>(rates().size()));
    m_repeatRateComboBox->setCurrentIndex(-1);

    const int visible = std::clamp(static_cast<int>(ports.size()), 1, 4);
    for (QComboBox* box : { m_portComboBox, m_repeatPortComboBox }) {
        box->clear();
        box->addItems(ports);
        box->setMaxVisibleItems(visible);
        // A port is chosen by the user or by the settings, never by the list's order.
        box->setCurrentIndex(-1);
    }
}

void GPSSettingsController::selectItem(QComboBox* box, const QString& text)
{
    const int index = box->findText(text, Qt::MatchExactly);
    if (index >= 0)
        box->setCurrentIndex(index);
}

void GPSSettingsController::loadSettings()
{
    const qint64 type = OldSettings::integerItem(kTypeKey, kOther);
    m_typeComboBox->setCurrentIndex(type >= 0 && type < kTypeCount ? static_cast<int>(type) : static_cast<int>(kOther));

    const bool portsExist = canConnect();
    const QString serialPort = OldSettings::stringItem(kSerialPortKey);
    if (!serialPort.isNull() && portsExist)
        selectItem(m_portComboBox, Serial::shortPortName(serialPort));
    const QString rate = OldSettings::stringItem(kRateKey);
    if (!rate.isNull() && portsExist)
        selectItem(m_rateComboBox, rate);

    if (OldSettings::hasItem(kRepeatKey))
        m_repeatButton->setChecked(OldSettings::boolItem(kRepeatKey, false));
    if (OldSettings::hasItem(kAutopilotKey))
        m_autopilotOnlyButton->setChecked(OldSettings::boolItem(kAutopilotKey, false));

    const QString repeatPort = OldSettings::stringItem(kRepeatSerialPortKey);
    if (!repeatPort.isNull() && portsExist)
        selectItem(m_repeatPortComboBox, Serial::shortPortName(repeatPort));
    const QString repeatRate = OldSettings::stringItem(kRepeatRateKey);
    if (!repeatRate.isNull() && portsExist)
        selectItem(m_repeatRateComboBox, repeatRate);

    getGPSSettingsSelection();
}

void GPSSettingsController::saveSettings()
{
    // An absent choice is not written, so what was stored stays.
    auto setChoice = [](const QString& key, const QString& value) {
        if (!value.isNull())
            OldSettings::setItem(key, value);
    };
    setChoice(kSerialPortKey, port());
    setChoice(kRateKey, rate());
    setChoice(kRepeatSerialPortKey, repeatPort());
    setChoice(kRepeatRateKey, repeatRate());
    OldSettings::setItem(kTypeKey, static_cast<qint64>(type()));
    OldSettings::setItem(kRepeatKey, m_repeatButton->isChecked() && !repeatPort().isEmpty());
    OldSettings::setItem(kAutopilotKey, autopilotOnly());
}

bool GPSSettingsController::getGPSSettingsSelection()
{
    bool selected = false;
    if (canConnect() && hasSelection(m_portComboBox) && hasSelection(m_rateComboBox)) {
        std::lock_guard lock(m_mutex);
        m_portString = m_portComboBox->currentText();
        m_rateString = m_rateComboBox->currentText();
        // The repeat port and its rate are taken each on its own: a repeat on the GPS port
        // (or through the instruments' port) runs at that port's rate and needs none.
        if (hasSelection(m_repeatPortComboBox))
            m_repeatPortString = m_repeatPortComboBox->currentText();
        if (hasSelection(m_repeatRateComboBox))
            m_repeatRateString = m_repeatRateComboBox->currentText();
        selected = true;
    }

    const bool serial = type() != kIPOnly;
    m_portComboBox->setEnabled(serial);
    m_rateComboBox->setEnabled(serial);
    const bool repeating = m_repeatButton->isChecked();
    m_autopilotOnlyButton->setEnabled(repeating);
    m_repeatPortComboBox->setEnabled(repeating);
    m_repeatRateComboBox->setEnabled(repeating && !repeatSame() && !repeatToInstruments());
    return selected;
}

QString GPSSettingsController::port() const
{
    std::lock_guard lock(m_mutex);
    return m_portString;
}

QString GPSSettingsController::rate() const
{
    std::lock_guard lock(m_mutex);
    return m_rateString;
}

QString GPSSettingsController::repeatPort() const
{
    std::lock_guard lock(m_mutex);
    return m_repeatPortString;
}

QString GPSSettingsController::repeatRate() const
{
    std::lock_guard lock(m_mutex);
    return m_repeatRateString;
}

bool GPSSettingsController::repeatOnMain() const
{
    return m_repeatButton->isChecked();
}

bool GPSSettingsController::repeat() const
{
    return MainQueue::sync([this] { return repeatOnMain(); }).value_or(false);
}

bool GPSSettingsController::autopilotOnly() const
{
    return MainQueue::sync([this] { return m_autopilotOnlyButton->isChecked(); }).value_or(false);
}

bool GPSSettingsController::repeatSame() const
{
    std::lock_guard lock(m_mutex);
    return !m_repeatPortString.isEmpty() && !m_portString.isEmpty() && m_repeatPortString == m_portString;
}

bool GPSSettingsController::repeatToInstrumentsOnMain() const
{
    if (!repeatOnMain() || !m_instrumentsPort)
        return false;
    const QString repeatTo = repeatPort();
    if (repeatTo.isEmpty())
        return false;
    const InstrumentsPort instruments = m_instrumentsPort();
    return !instruments.sharesGPSPort && !instruments.port.isEmpty() && instruments.port == repeatTo;
}

bool GPSSettingsController::repeatToInstruments() const
{
    return MainQueue::sync([this] { return repeatToInstrumentsOnMain(); }).value_or(false);
}

bool GPSSettingsController::canConnect() const
{
    return m_portComboBox->count() > 0;
}

void GPSSettingsController::setInstrumentsPort(std::function<InstrumentsPort()> source)
{
    m_instrumentsPort = std::move(source);
}

void GPSSettingsController::open()
{
    m_open = true;
    m_settingsView->show();
    m_settingsView->raise();
}

void GPSSettingsController::close()
{
    m_open = false;
    m_settingsView->hide();
}

} // namespace marlix
