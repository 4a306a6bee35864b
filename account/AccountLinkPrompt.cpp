/*
 * Builds the dialog that takes an account code and carries one link request from the button press
 * to its answer. link() hands the trimmed code to the facade with a callback, and the callback
 * either shows the returned message or clears the field, hides the prompt and emits linked(). The
 * message label is shared by those answers and by the notice set in setChartServiceConfigured, so
 * both paths call fitMessage() after changing its text.
 */
#include "account/AccountLinkPrompt.h"

#include "account/Derovoz.h"
#include "store/ui/Text.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlix {

AccountLinkPrompt::AccountLinkPrompt(QWidget* parent)
    : QDialog(parent), codeField_(new QLineEdit(this)), linkButton_(new QPushButton(this)),
      messageLabel_(new QLabel(this))
{
    setObjectName(QStringLiteral("accountLinkPrompt"));
    setModal(false);
    setWindowModality(Qt::NonModal);
    setWindowTitle(text::localized(QStringLiteral("Link Account")));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(text::localized(QStringLiteral("AccountLinkPrompt")), this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    codeField_->setMaxLength(64);
    layout->addWidget(codeField_);
    messageLabel_->setWordWrap(true);
    layout->addWidget(messageLabel_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    linkButton_->setText(text::localized(QStringLiteral("Link")));
    linkButton_->setDefault(true);
    buttons->addButton(linkButton_, QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    // The button answers, not the dialog's accept: the answer comes later.
    disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);
    connect(linkButton_, &QPushButton::clicked, this, &AccountLinkPrompt::link);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(380, sizeHint().height());
}

void AccountLinkPrompt::setChartServiceConfigured(bool configured)
{
    // Kept for comparison as well as display: once a service is configured, the label is cleared
    // only if it still holds this notice, so a message from a failed link stays readable.
    const QString none = text::localized(QStringLiteral("NoChartService"));
    codeField_->setEnabled(configured);
    linkButton_->setEnabled(configured);
    if (!configured)
        messageLabel_->setText(none);
    else if (messageLabel_->text() == none)
        messageLabel_->clear();
    fitMessage();
}

void AccountLinkPrompt::fitMessage()
{
    // The message wraps: the prompt grows to show it whole (its width stays).
    if (QLayout* box = layout()) {
        // Activating first makes the layout take in the label's new text; the height asked for
        // next would otherwise be the old one. The prompt only grows: a shorter message leaves the
        // height as it is.
        box->activate();
        const int wanted = box->totalHeightForWidth(width());
        if (wanted > height())
            resize(width(), wanted);
    }
}

void AccountLinkPrompt::link()
{
    linkButton_->setEnabled(false);
    messageLabel_->clear();
    // The answer may come after the prompt is destroyed; the guarded pointer is then null and the
    // callback does nothing.
    QPointer<AccountLinkPrompt> self(this);
    Derovoz::linkAccount(codeField_->text().trimmed(), [self](bool linked, const QString& message) {
        if (!self)
            return;
        self->linkButton_->setEnabled(true);
        if (!linked) {
            self->messageLabel_->setText(message);
            self->fitMessage();
            return;
        }
        self->codeField_->clear();
        // Hidden before the signal, so that receivers of linked() find the prompt already gone
        // from the screen. Nothing of the prompt is touched after the signal.
        self->hide();
        Q_EMIT self->linked();
    });
}

} // namespace marlix
