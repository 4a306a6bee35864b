#pragma once
// The account window's link to the chart store: a slate box with a sand border and cream text,
// the text sized to fit and centred at its size at every layout.

#include "store/ui/Link.h"

namespace marlix {

class TitleLink : public Link {
    Q_OBJECT
public:
    explicit TitleLink(QWidget* parent = nullptr);

    QString text() const;
    // Shows `text` and centres it again at its new size.
    void setText(const QString& text);
    void layout();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace marlix
