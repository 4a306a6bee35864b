#pragma once
// The data lamp of the GPS, instruments, AIS and TCP/IP panels: 0 red (no data), 1 yellow (data
// the reader does not handle), 2 green (handled data). Any other state keeps the painter's
// colour of the lamp as last drawn. Main thread only.

#include <QColor>
#include <QWidget>

#include <cstdint>

namespace marlix {

class NSDataReadyView : public QWidget {
    Q_OBJECT
public:
    explicit NSDataReadyView(QWidget* parent = nullptr);

    // Stores the state and asks for a redraw only when it differs from the stored one: the
    // readers call this for every sentence, and a lamp that does not change is not redrawn.
    void drawDataReady(std::uint32_t state);
    std::uint32_t dataReadyState() const { return dataReadyState_; }

    QSize sizeHint() const override { return { 16, 16 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::uint32_t dataReadyState_ = 0;
    QColor lampColour_ { Qt::red };
};

} // namespace marlix
