#pragma once
// The account panel of the account window: "Account:" and the account's e-mail. It shows the
// e-mail known when it is made; `update` fills it again from the account document and, without
// one, keeps what it shows.

#include "account/Panel.h"

namespace marlix {

class Label;

class InfoPanel : public Panel {
    Q_OBJECT
public:
    explicit InfoPanel(QWidget* parent = nullptr);

    Label* accountLabel() const { return accountLabel_; }
    Label* accountField() const { return accountField_; }

    virtual void update();
    void layout() override;

private:
    Label* accountLabel_;
    Label* accountField_;
};

} // namespace marlix
