#pragma once
// The small window that links the chart account: the user types the account code the chart
// store shows its buyer and presses "Link". Not modal; the answer comes back later
// (Derovoz::linkAccount) and is shown in the prompt, which closes itself after a success.
// Without a configured chart service it says so before anything is typed ("NoChartService").

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace marlix {

class AccountLinkPrompt : public QDialog {
    Q_OBJECT
public:
    explicit AccountLinkPrompt(QWidget* parent = nullptr);

    QLineEdit* codeField() const { return codeField_; }
    QPushButton* linkButton() const { return linkButton_; }
    QLabel* messageLabel() const { return messageLabel_; }

    // Sends the typed code; the button waits until the answer came.
    void link();
    // Without a chart service nothing can be linked: the prompt says so at once, and its code
    // field and button are disabled; with one, both are enabled again.
    void setChartServiceConfigured(bool configured);

Q_SIGNALS:
    // The account is linked (its status is now "has").
    void linked();

private:
    void fitMessage();

    QLineEdit* codeField_;
    QPushButton* linkButton_;
    QLabel* messageLabel_;
};

} // namespace marlix
