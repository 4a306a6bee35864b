/*
 * Carries six unit codes from the model into a panel of lists and back. The panel is built once,
 * on waking or at the first opening, and then reused. Each opening selects the model's codes
 * afresh, which discards selections left by a cancelled run. Accepting copies the selections into
 * the model and closes; writing them to the settings is a separate step, saveSettings().
 */
#include "app/UnitsController.h"

#include "core/UnitsModel.h"
#include "platform/Bundle.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <initializer_list>

namespace marlix {

namespace {

QString localized(const char* key)
{
    return Bundle::localizedString(QString::fromLatin1(key));
}

QComboBox* makeList(QWidget* parent, const char* name)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(false);
    return box;
}

// Entries named by localization keys; the list shows them all without scrolling.
void fillLocalized(QComboBox* box, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        box->addItem(localized(key));
    box->setMaxVisibleItems(box->count());
}

// With three entries, code 2 selects the last and code 3 selects none. The comparison is unsigned,
// so a code too large for an int fails it before the cast.
void select(QComboBox* box, uint32_t code)
{
    // A code the list does not have (the model's setters do not check) selects nothing.
    box->setCurrentIndex(code < uint32_t(box->count()) ? int(code) : -1);
}

// The selected entry's code, or the model's own when nothing is selected.
uint32_t selected(const QComboBox* box, uint32_t current)
{
    // The counterpart of select(): if the model held 7 and the list has three entries, the index
    // is -1 and accepting hands 7 back instead of replacing it.
    const int index = box->currentIndex();
    return index >= 0 ? uint32_t(index) : current;
}

} // namespace

UnitsController::UnitsController(QObject* parent) : UnitsController(UnitsModel::units(), parent) {}

UnitsController::UnitsController(UnitsModel* model, QObject* parent) : WindowController(parent), model_(model)
{
    // Not the virtual loadSettings: a subclass is not built yet.
    model_->loadSettings();
}

UnitsController::~UnitsController() = default;

void UnitsController::awakeFromNib()
{
    buildPanel();
}

void UnitsController::loadSettings()
{
    model_->loadSettings();
}

void UnitsController::saveSettings()
{
    model_->saveSettings();
}

void UnitsController::buildPanel()
{
    // Both awakeFromNib() and selectCurrentCodes() come here, in either order. A second build
    // would destroy the panel whose lists the member pointers refer to.
    if (unitsPanel_)
        return;
    // The dialog has no parent widget and belongs to this controller. The lists are its children,
    // so their raw pointers are valid just as long as the panel.
    unitsPanel_ = std::make_unique<QDialog>();
    QDialog* panel = unitsPanel_.get();
    panel->setObjectName(QStringLiteral("unitsPanel"));
    panel->setWindowTitle(localized("NSUnitsTitle"));

    positionFormatUnitsComboBox_ = makeList(panel, "positionFormatUnitsComboBox");
    boatSpeedUnitsComboBox_ = makeList(panel, "boatSpeedUnitsComboBox");
    depthUnitsComboBox_ = makeList(panel, "depthUnitsComboBox");
    distanceUnitsComboBox_ = makeList(panel, "distanceUnitsComboBox");
    windSpeedUnitsComboBox_ = makeList(panel, "windSpeedUnitsComboBox");
    temperatureUnitsComboBox_ = makeList(panel, "temperatureUnitsComboBox");

    // The position formats are shown as they are written, in the order of their codes.
    positionFormatUnitsComboBox_->addItems({QStringLiteral("DDD°MM.MM'H"), QStringLiteral("HDDD.MM.MMM"),
                                            QStringLiteral("DDD.DDDDDDH"), QStringLiteral("DDD°MM'SS.S\"H")});
    // The position of a key is its code: "NSMPH" at index 1 is boat speed code 1. Inserting or
    // reordering entries changes what an existing code selects, so the order has to follow the
    // model's codes.
    fillLocalized(boatSpeedUnitsComboBox_, {"NSKnots", "NSMPH", "NSKPH"});
    fillLocalized(depthUnitsComboBox_, {"NSFeet", "NSMeters", "NSFathomsFeet"});
    fillLocalized(distanceUnitsComboBox_,
                  {"NSNauticalMilesYards", "NSNauticalMilesMeters", "NSNauticalMiles", "NSKilometers", "NSMiles"});
    // One entry more than boat speed: code 3 selects "NSMPS" here but would select nothing there.
    fillLocalized(windSpeedUnitsComboBox_, {"NSKnots", "NSMPH", "NSKPH", "NSMPS"});
    fillLocalized(temperatureUnitsComboBox_, {"NSFahrenheit", "NSCelsius", "NSKelvin"});

    auto* form = new QFormLayout();
    form->addRow(localized("NSUnitsPosition"), positionFormatUnitsComboBox_);
    form->addRow(localized("NSUnitsBoatSpeed"), boatSpeedUnitsComboBox_);
    form->addRow(localized("NSUnitsDepth"), depthUnitsComboBox_);
    form->addRow(localized("NSUnitsDistance"), distanceUnitsComboBox_);
    form->addRow(localized("NSUnitsWindSpeed"), windSpeedUnitsComboBox_);
    form->addRow(localized("NSUnitsTemperature"), temperatureUnitsComboBox_);

    auto* buttons = new QDialogButtonBox(panel);
    QPushButton* ok = buttons->addButton(localized("NSOK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("acceptButton"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(localized("NSCancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // The clicks go straight to the controller, not through the dialog's accept(), so the
    // selections are copied before the panel closes.
    connect(ok, &QPushButton::clicked, this, &UnitsController::onAccept);
    connect(cancel, &QPushButton::clicked, this, &UnitsController::onCancel);
    // Escape and the window's close button reject the dialog by themselves: that is a cancel,
    // which changes nothing, so they need no handler.

    auto* layout = new QVBoxLayout(panel);
    // The form was made without a parent; adding it to the panel's layout hands over its
    // ownership.
    layout->addLayout(form);
    layout->addWidget(buttons);

    centreOnScreen(panel);
}

void UnitsController::selectCurrentCodes()
{
    // The panel may be opened before the controller is woken, and select() needs the lists to
    // exist.
    buildPanel();
    select(positionFormatUnitsComboBox_, model_->positionFormatUnits());
    select(boatSpeedUnitsComboBox_, model_->boatSpeedUnits());
    select(depthUnitsComboBox_, model_->waterDepthUnits());
    select(distanceUnitsComboBox_, model_->surfaceDistanceUnits());
    select(windSpeedUnitsComboBox_, model_->windSpeedUnits());
    select(temperatureUnitsComboBox_, model_->temperatureUnits());
    // Cleared on opening rather than on closing, so the answer can still be read after open()
    // returns.
    changed_ = false;
}

void UnitsController::open()
{
    selectCurrentCodes();
    unitsPanel_->exec();
}

void UnitsController::openModeless()
{
    selectCurrentCodes();
    // exec() makes the dialog modal for its own run, so a later open() is still modal.
    unitsPanel_->setModal(false);
    unitsPanel_->show();
}

void UnitsController::onAccept()
{
    // Without a panel the list pointers are null: there is nothing to copy, and changed_ stays as
    // it was.
    if (!unitsPanel_)
        return;
    UnitsModel* m = model_;
    m->setPositionFormatUnits(selected(positionFormatUnitsComboBox_, m->positionFormatUnits()));
    m->setSurfaceDistanceUnits(selected(distanceUnitsComboBox_, m->surfaceDistanceUnits()));
    m->setWaterDepthUnits(selected(depthUnitsComboBox_, m->waterDepthUnits()));
    m->setBoatSpeedUnits(selected(boatSpeedUnitsComboBox_, m->boatSpeedUnits()));
    m->setWindSpeedUnits(selected(windSpeedUnitsComboBox_, m->windSpeedUnits()));
    m->setTemperatureUnits(selected(temperatureUnitsComboBox_, m->temperatureUnits()));
    // Set before close(), because done() emits the dialog's signals at once and a listener may ask
    // changed().
    changed_ = true;
    close();
}

void UnitsController::onCancel()
{
    close();
}

void UnitsController::close()
{
    // An accepted panel ends with Rejected too, so the dialog's result does not tell the two
    // apart; changed() does.
    if (unitsPanel_)
        unitsPanel_->done(QDialog::Rejected);
}

} // namespace marlix
