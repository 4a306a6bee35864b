#pragma once
// A plain text label of the hand-built views: no frame, no background of its own, not
// editable or selectable. The chart account window's labels build on it.

#include <QLabel>

namespace marlix {

class Label : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // An empty geometry; the caller places it.
    static Label* withText(const QString& text, QWidget* parent = nullptr);

    QColor textColor() const;
    void setTextColor(const QColor& color);
};

} // namespace marlix
