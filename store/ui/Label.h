#pragma once
// A plain text label of the hand-built views: no frame, no background of its own, not
// editable or selectable. The chart account window's labels build on it. A text colour given
// is the day's: in a dark palette (Low Light) it shows as `inPalette` turns it
// (platform/DimImages), following the palette as it changes.

#include <QLabel>

namespace marlix {

class Label : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // An empty geometry; the caller places it.
    static Label* withText(const QString& text, QWidget* parent = nullptr);

    // The colour given (the day's), else the palette's window text.
    QColor textColor() const;
    void setTextColor(const QColor& color);

protected:
    void changeEvent(QEvent* event) override;

private:
    void showTextColor();

    QColor dayTextColor_;
};

} // namespace marlix
