/*
 * Builds the form for the GPS port, its rate, the receiver type and the repeat, loads and stores
 * the choices, and makes them readable from other threads. The widgets belong to the main thread,
 * so getGPSSettingsSelection copies the chosen ports and rates into strings under a mutex, and
 * publishSwitches copies the switches into atomics. The string getters return these copies; the
 * switch getters ask the widgets on the main thread and the atomics elsewhere. The lists have to
 * be filled before the saved choices are applied, because a choice is looked up among the entries.
 */
#include "navinput/GPSSettingsController.h"

#include "navinput/PortChoice.h"

#include "core/Alert.h"
#include "core/OldSettings.h"
#include "navinput/serial/Serial.h"
#include "platform/MainQueue.h"
#include "platform/ScreenPlacement.h"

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

// An index of -1 is Qt's value for a box with nothing chosen.
bool hasSelection(const QComboBox* box)
{
    return box->currentIndex() >= 0;
}

} // namespace

const QStringList& GPSSettingsController::rates()
{
    // Made once and not deleted, so the reference stays valid even while other static objects are
    // destroyed at exit.
    static const QStringList* list = new QStringList {
        QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
        QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200"),
    };
    return *list;
}

GPSSettingsController::GPSSettingsController(QObject* parent)
    : WindowController(parent)
    , settingsView_(std::make_unique<QWidget>())
{
    settingsView_->setObjectName(QStringLiteral("gpsSettingsView"));
    settingsView_->setWindowTitle(Alert::localizedStringWithKey(QStringLiteral("NSGPSSettings")));
    auto* layout = new QFormLayout(settingsView_.get());
    // Each box is a child of settingsView_ and is deleted with it; the members only point to it.
    auto makeBox = [&](const char* name, const char* label) {
        auto* box = new QComboBox(settingsView_.get());
        box->setObjectName(QString::fromLatin1(name));
        layout->addRow(Alert::localizedStringWithKey(QString::fromLatin1(label)), box);
        return box;
    };
    typeComboBox_ = makeBox("typeComboBox", "NSType");
    portComboBox_ = makeBox("portComboBox", "NSPort");
    rateComboBox_ = makeBox("rateComboBox", "NSRate");
    repeatButton_ = new QCheckBox(Alert::localizedStringWithKey(QStringLiteral("NSRepeat")), settingsView_.get());
    repeatButton_->setObjectName(QStringLiteral("repeatButton"));
    layout->addRow(repeatButton_);
    autopilotOnlyButton_ = new QCheckBox(Alert::localizedStringWithKey(QStringLiteral("NSAutopilotOnly")),
        settingsView_.get());
    autopilotOnlyButton_->setObjectName(QStringLiteral("autopilotOnlyButton"));
    layout->addRow(autopilotOnlyButton_);
    repeatPortComboBox_ = makeBox("repeatPortComboBox", "NSRepeatPort");
    repeatRateComboBox_ = makeBox("repeatRateComboBox", "NSRepeatRate");
    settingsView_->hide();

    // The type is remembered as it is chosen, so the reader never touches the control.
    connect(typeComboBox_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Clearing the list reports index -1, which the test rejects, so type_ keeps its value.
        if (index >= 0 && static_cast<unsigned>(index) < kTypeCount)
            type_.store(static_cast<unsigned>(index));
    });
    // `activated` comes only from a choice by the user, not from setCurrentIndex. Code that sets a
    // box itself has to call getGPSSettingsSelection afterwards, as loadSettings does.
    for (QComboBox* box : { typeComboBox_, portComboBox_, rateComboBox_, repeatPortComboBox_,
             repeatRateComboBox_ })
        connect(box, &QComboBox::activated, this, &GPSSettingsController::selectionChanged);
    for (QCheckBox* button : { repeatButton_, autopilotOnlyButton_ }) {
        connect(button, &QCheckBox::clicked, this, &GPSSettingsController::selectionChanged);
        // Set by the user, the settings or a script alike: the readers see it at once.
        connect(button, &QCheckBox::toggled, this, &GPSSettingsController::publishSwitches);
    }
}

GPSSettingsController::~GPSSettingsController() = default;

void GPSSettingsController::awakeFromNib()
{
    // A port choice made before the lists are filled would be lost, since fillLists clears the
    // boxes.
    fillLists(Serial::ports());
    loadSettings();
}

void GPSSettingsController::fillLists(const QStringList& ports)
{
    typeComboBox_->clear();
    for (const char* key : kTypeKeys)
        typeComboBox_->addItem(Alert::localizedStringWithKey(QString::fromLatin1(key)));
    typeComboBox_->setMaxVisibleItems(static_cast<int>(kTypeCount));
    // An empty combo box selects the first entry added to it, so type_ passes through index 0
    // until this line sets kOther.
    typeComboBox_->setCurrentIndex(kOther);

    rateComboBox_->clear();
    rateComboBox_->addItems(rates());
    rateComboBox_->setMaxVisibleItems(static_cast<int>(rates().size()));
    rateComboBox_->setCurrentIndex(0);

    repeatRateComboBox_->clear();
    repeatRateComboBox_->addItems(rates());
    repeatRateComboBox_->setMaxVisibleItems(static_cast<int>(rates().size()));
    // Left without a choice, so no repeat rate is taken over until the user or the settings pick
    // one.
    repeatRateComboBox_->setCurrentIndex(-1);

    // No port still gives one visible row, three ports give three, and nine ports give four with
    // scrolling.
    const int visible = std::clamp(static_cast<int>(ports.size()), 1, 4);
    for (QComboBox* box : { portComboBox_, repeatPortComboBox_ }) {
        box->clear();
        box->addItems(ports);
        box->setMaxVisibleItems(visible);
        // A port is chosen by the user or by the settings, never by the list's order.
        box->setCurrentIndex(-1);
    }
}

void GPSSettingsController::selectItem(QComboBox* box, const QString& text)
{
    // A text that is not in the list leaves the current choice as it is.
    const int index = box->findText(text, Qt::MatchExactly);
    if (index >= 0)
        box->setCurrentIndex(index);
}

void GPSSettingsController::loadSettings()
{
    const qint64 type = OldSettings::integerItem(kTypeKey, kOther);
    // A stored 7 or -1 is outside the six types and falls back to kOther instead of clearing the
    // choice.
    typeComboBox_->setCurrentIndex(type >= 0 && type < kTypeCount ? static_cast<int>(type) : static_cast<int>(kOther));

    const QString serialPort = OldSettings::stringItem(kSerialPortKey);
    // A null string means that nothing was stored, and the box then stays without a choice.
    if (!serialPort.isNull())
        PortChoice::selectSavedPort(portComboBox_, serialPort);
    // With an empty port list the saved rates and repeat port are not selected; the GPS rate stays
    // at the first entry from fillLists.
    const bool portsExist = canConnect();
    const QString rate = OldSettings::stringItem(kRateKey);
    if (!rate.isNull() && portsExist)
        selectItem(rateComboBox_, rate);

    // A switch that was never stored keeps the state it has.
    if (OldSettings::hasItem(kRepeatKey))
        repeatButton_->setChecked(OldSettings::boolItem(kRepeatKey, false));
    if (OldSettings::hasItem(kAutopilotKey))
        autopilotOnlyButton_->setChecked(OldSettings::boolItem(kAutopilotKey, false));

    const QString repeatPort = OldSettings::stringItem(kRepeatSerialPortKey);
    if (!repeatPort.isNull() && portsExist)
        PortChoice::selectSavedPort(repeatPortComboBox_, repeatPort);
    const QString repeatRate = OldSettings::stringItem(kRepeatRateKey);
    if (!repeatRate.isNull() && portsExist)
        selectItem(repeatRateComboBox_, repeatRate);

    // The calls above do not raise `activated`, so the strings the reader uses are brought up to
    // date here.
    getGPSSettingsSelection();
}

void GPSSettingsController::saveSettings()
{
    // An absent choice is not written, so what was stored stays.
    auto setChoice = [](const QString& key, const QString& value) {
        if (!value.isNull())
            OldSettings::setItem(key, value);
    };
    // What is written is the copy made by getGPSSettingsSelection, not the state of the boxes, so
    // a choice has to be taken over there before it can be saved.
    setChoice(kSerialPortKey, port());
    setChoice(kRateKey, rate());
    setChoice(kRepeatSerialPortKey, repeatPort());
    setChoice(kRepeatRateKey, repeatRate());
    OldSettings::setItem(kTypeKey, static_cast<qint64>(type()));
    // A repeat without a port is stored as off: a checked box with an empty repeat port writes
    // false.
    OldSettings::setItem(kRepeatKey, repeatButton_->isChecked() && !repeatPort().isEmpty());
    OldSettings::setItem(kAutopilotKey, autopilotOnly());
}

bool GPSSettingsController::getGPSSettingsSelection()
{
    bool selected = false;
    // The GPS port and rate count only as a pair. If either is missing, all four strings keep
    // their earlier values and the result is false, but the controls and switches below are still
    // updated.
    if (canConnect() && hasSelection(portComboBox_) && hasSelection(rateComboBox_)) {
        // The lock ends with this block, because repeatSame and the port getters used further down
        // take the same mutex.
        std::lock_guard lock(mutex_);
        portString_ = PortChoice::portName(portComboBox_);
        rateString_ = rateComboBox_->currentText();
        // The repeat port and its rate are taken each on its own: a repeat on the GPS port
        // (or through the instruments' port) runs at that port's rate and needs none.
        if (hasSelection(repeatPortComboBox_))
            repeatPortString_ = PortChoice::portName(repeatPortComboBox_);
        if (hasSelection(repeatRateComboBox_))
            repeatRateString_ = repeatRateComboBox_->currentText();
        selected = true;
    }

    const bool serial = type() != kIPOnly;
    portComboBox_->setEnabled(serial);
    rateComboBox_->setEnabled(serial);
    const bool repeating = repeatButton_->isChecked();
    autopilotOnlyButton_->setEnabled(repeating);
    repeatPortComboBox_->setEnabled(repeating);
    // The repeat rate can be set only for a port of its own: with GPS and repeat both on port "A"
    // the box is disabled, with the repeat on "B" it is enabled, unless "B" is the instruments'
    // port.
    repeatRateComboBox_->setEnabled(repeating && !repeatSame() && !repeatToInstruments());
    // Choosing another port toggles no check box, yet it can change whether the repeat goes to the
    // instruments, so the switches are published after the strings are updated.
    publishSwitches();
    return selected;
}

QString GPSSettingsController::port() const
{
    std::lock_guard lock(mutex_);
    return portString_;
}

QString GPSSettingsController::rate() const
{
    std::lock_guard lock(mutex_);
    return rateString_;
}

QString GPSSettingsController::repeatPort() const
{
    std::lock_guard lock(mutex_);
    return repeatPortString_;
}

QString GPSSettingsController::repeatRate() const
{
    std::lock_guard lock(mutex_);
    return repeatRateString_;
}

bool GPSSettingsController::repeatOnMain() const
{
    return repeatButton_->isChecked();
}

bool GPSSettingsController::repeat() const
{
    // Other threads get the value last published, since a widget may be touched only on the main
    // thread.
    return MainQueue::isMainThread() ? repeatOnMain() : repeatPublished_.load();
}

bool GPSSettingsController::autopilotOnly() const
{
    return MainQueue::isMainThread() ? autopilotOnlyButton_->isChecked() : autopilotOnlyPublished_.load();
}

void GPSSettingsController::publishSwitches()
{
    repeatPublished_.store(repeatOnMain());
    autopilotOnlyPublished_.store(autopilotOnlyButton_->isChecked());
    // Worked out in advance, because the answer needs a check box and the callback, which are used
    // on the main thread only.
    repeatToInstrumentsPublished_.store(repeatToInstrumentsOnMain());
}

bool GPSSettingsController::repeatSame() const
{
    std::lock_guard lock(mutex_);
    // Two ports that are both unset would compare equal, so each has to be non-empty first.
    return !repeatPortString_.isEmpty() && !portString_.isEmpty() && repeatPortString_ == portString_;
}

bool GPSSettingsController::repeatToInstrumentsOnMain() const
{
    // The source is optional: until setInstrumentsPort supplies one, the answer is no.
    if (!repeatOnMain() || !instrumentsPort_)
        return false;
    const QString repeatTo = repeatPort();
    if (repeatTo.isEmpty())
        return false;
    const InstrumentsPort instruments = instrumentsPort_();
    // With the repeat on "B" and the instruments on their own port "B" this is true. If the
    // instruments share the GPS port it is false, whatever their port's name.
    return !instruments.sharesGPSPort && !instruments.port.isEmpty() && instruments.port == repeatTo;
}

bool GPSSettingsController::repeatToInstruments() const
{
    return MainQueue::isMainThread() ? repeatToInstrumentsOnMain() : repeatToInstrumentsPublished_.load();
}

bool GPSSettingsController::canConnect() const
{
    // Tells only that there is a port to choose from, not that one is chosen or open.
    return portComboBox_->count() > 0;
}

void GPSSettingsController::setInstrumentsPort(std::function<InstrumentsPort()> source)
{
    // The source is kept and asked again each time, but other threads see a change in the
    // instruments' port only after the next publishSwitches.
    instrumentsPort_ = std::move(source);
    publishSwitches();
}

void GPSSettingsController::setPanel(QWidget* panel)
{
    gpsPanel_ = panel;
    if (panel)
        keepBeside(settingsView_.get(), panel, Side::below);
}

void GPSSettingsController::open()
{
    open_ = true;
    // Under the panel it belongs to, or beside it where the screen has no room there: left
    // unplaced, it opened wherever the screen's corner or a window manager put it.
    if (gpsPanel_ && gpsPanel_->isVisible())
        placeBeside(settingsView_.get(), gpsPanel_, Side::below);
    settingsView_->show();
    settingsView_->raise();
}

void GPSSettingsController::close()
{
    // Closing only hides the window; it neither takes over nor saves a choice.
    open_ = false;
    settingsView_->hide();
}

} // namespace marlix
