/*
 * Lets the user choose how often position reports are mailed and to whom, through one modal panel
 * that edits a TransponderModel. Waking loads the saved settings into the model, starts it and
 * builds the panel. Opening copies the model's values into the controls, and only Set copies them
 * back, saves and restarts. The controls are therefore a draft that a cancel drops, since the next
 * opening refills them. The model counts in seconds and the panel in minutes, so both directions
 * convert by 60.
 */
#include "navinput/TransponderController.h"

#include "core/Alert.h"
#include "navinput/TransponderModel.h"
#include "platform/QFormat.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace marlix {

namespace {

QString localized(const char* key)
{
    return Alert::localizedStringWithKey(QString::fromLatin1(key));
}

// The stepper: minutes in whole steps. Typed text that is not a whole step is taken to the
// nearest one when editing ends, so no interval below the stored floor slips in.
class IntervalStepper : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

    // A number off the step is Intermediate rather than Invalid, because Invalid would refuse the
    // keystroke: on the way to 30 the user passes through 3. The base check goes first, so range
    // and non-numeric text are settled before the remainder is taken.
    QValidator::State validate(QString& text, int& pos) const override
    {
        const QValidator::State state = QSpinBox::validate(text, pos);
        if (state != QValidator::Acceptable)
            return state;
        return valueFromText(text) % singleStep() == 0 ? QValidator::Acceptable : QValidator::Intermediate;
    }

    void fixup(QString& text) const override
    {
        bool ok = false;
        const int typed = text.trimmed().toInt(&ok);
        if (!ok)
            return;
        const int step = singleStep();
        // Integer arithmetic rounds to the nearest step: with a step of 15, 22 gives (22 + 7) / 15
        // * 15 = 15 and 23 gives 30. The clamp then keeps the result in range, so 2000 becomes
        // 1440.
        const int nearest = std::clamp((typed + step / 2) / step * step, minimum(), maximum());
        text = textFromValue(nearest);
    }
};

} // namespace

TransponderController::TransponderController(QObject* parent)
    : TransponderController(TransponderModel::transponder(), parent)
{
}

TransponderController::TransponderController(TransponderModel* model, QObject* parent)
    : WindowController(parent), model_(model)
{
    // Made here and not in buildPanel, so the entry exists before awakeFromNib runs.
    gpsTransponderMenuItem_ = new QAction(localized("NSTransponderMenu"), this);
    gpsTransponderMenuItem_->setObjectName(QStringLiteral("gpsTransponderMenuItem"));
    connect(gpsTransponderMenuItem_, &QAction::triggered, this, [this] { onGPSTransponder(); });
}

TransponderController::~TransponderController() = default;

void TransponderController::awakeFromNib()
{
    // The order matters: start reads the interval and recipients that load puts into the model.
    model_->load(QString::fromLatin1(TransponderModel::kPropertyListPath));
    model_->start();
    buildPanel();
}

// 75 gives " 1 hrs 15 mins" and 1440 gives "24 hrs 00 mins".
QString TransponderController::intervalText(int minutes)
{
    if (minutes <= 0)
        return localized("NSOff");
    const unsigned m = unsigned(minutes);
    return qformat("%2u hrs %02u mins", m / 60, m % 60);
}

void TransponderController::buildPanel()
{
    // The panel is built once and kept, since closing only hides it. The control pointers are its
    // children and live exactly as long as it does.
    if (transponderPanel_)
        return;
    transponderPanel_ = std::make_unique<QDialog>();
    QDialog* panel = transponderPanel_.get();
    panel->setObjectName(QStringLiteral("transponderPanel"));
    panel->setWindowTitle(localized("NSTransponderTitle"));

    frequencyStepper_ = new IntervalStepper(panel);
    frequencyStepper_->setObjectName(QStringLiteral("frequencyStepper"));
    frequencyStepper_->setRange(0, kMaximumMinutes);
    frequencyStepper_->setSingleStep(kStepMinutes);
    frequencyStepper_->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    // With tracking off, valueChanged waits until editing ends, so half-typed numbers do not reach
    // the interval text.
    frequencyStepper_->setKeyboardTracking(false);
    frequencyField_ = new QLabel(panel);
    frequencyField_->setObjectName(QStringLiteral("frequencyField"));
    recipientsField_ = new QLineEdit(panel);
    recipientsField_->setObjectName(QStringLiteral("recipientsField"));
    recipientsField_->setPlaceholderText(QStringLiteral("name@example.org, other@example.org"));
    recipientsField_->setMinimumWidth(320);
    connect(frequencyStepper_, &QSpinBox::valueChanged, this, [this] { onFrequency(); });

    auto* interval = new QHBoxLayout();
    interval->addWidget(frequencyStepper_);
    interval->addWidget(frequencyField_, 1);
    auto* form = new QFormLayout();
    form->addRow(localized("NSTransponderInterval"), interval);
    form->addRow(localized("NSTransponderRecipients"), recipientsField_);

    auto* buttons = new QDialogButtonBox(panel);
    setButton_ = buttons->addButton(localized("NSSet"), QDialogButtonBox::AcceptRole);
    setButton_->setObjectName(QStringLiteral("setButton"));
    setButton_->setDefault(true);
    cancelButton_ = buttons->addButton(localized("NSCancel"), QDialogButtonBox::RejectRole);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    connect(setButton_, &QPushButton::clicked, this, [this] { onSet(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { onCancel(); });
    // Escape and the window's close button reject the panel by themselves: a cancel.

    auto* layout = new QVBoxLayout(panel);
    layout->addLayout(form);
    layout->addWidget(buttons);

    centreOnScreen(panel);
}

void TransponderController::onGPSTransponder()
{
    // The lock is tested only on this path; open() runs the panel whatever the lock says.
    if (model_->lock()) {
        Alert::showMessageWithKey(QStringLiteral("NSLocked"));
        return;
    }
    open();
}

void TransponderController::open()
{
    buildPanel();
    const double minutes = model_->frequency() / 60.0;
    // Casting a non-finite or oversized double to int is undefined, hence the test and the clamp
    // before it. The cast drops part minutes: 1000 s is 16.67 minutes and shows as 16.
    const int shown = std::isfinite(minutes) ? int(std::clamp(minutes, 0.0, double(kMaximumMinutes))) : 0;
    {
        // setValue would call show() through the signal before the field is filled.
        const QSignalBlocker quiet(frequencyStepper_);
        frequencyStepper_->setValue(shown);
    }
    recipientsField_->setText(model_->recipients());
    // The signal was blocked above, so the interval text has to be refreshed by hand.
    show();
    transponderPanel_->exec();
}

void TransponderController::show()
{
    if (frequencyField_)
        frequencyField_->setText(intervalText(frequencyStepper_->value()));
}

void TransponderController::onFrequency()
{
    show();
}

void TransponderController::onSet()
{
    if (!transponderPanel_)
        return;
    const QString recipients = recipientsField_->text();
    if (!TransponderModel::validateRecipients(recipients)) {
        Alert::showMessageWithKey(transponderPanel_.get(), QStringLiteral("NSRecipientsInvalid"));
        return;
    }
    model_->setRecipients(recipients);
    // 15 minutes becomes 900 s, exactly the lowest value load accepts; 0 makes the start below
    // leave the transponder stopped.
    model_->setFrequency(double(frequencyStepper_->value()) * 60.0);
    // A settings file that cannot be written is logged by the model; the new values run anyway.
    model_->save(QString::fromLatin1(TransponderModel::kPropertyListPath));
    model_->start();
    close();
}

void TransponderController::onCancel()
{
    close();
}

void TransponderController::close()
{
    if (transponderPanel_)
        transponderPanel_->done(QDialog::Rejected);
}

bool TransponderController::validateMenuItem(const QAction*) const
{
    return true;
}

} // namespace marlix
