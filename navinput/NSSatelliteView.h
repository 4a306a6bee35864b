#pragma once
// The satellite drawer's drawing: the sky plot (horizon and 45° circles, N S W E, each
// satellite's number in a box at its elevation and azimuth), the signal bars in satellite-number
// order, and the figures HDOP, horizontal position error and altitude (lengths in the user's
// units). Coloured by strength: green from 21, yellow from 2, red below. Draws only while its
// window is visible. Main thread only.

#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace marlix {

class GPSSatelliteController;

class NSSatelliteView : public QWidget {
    Q_OBJECT
public:
    // The drawer's size when it first opens (the drawing scales with the height).
    static constexpr QSize kPreferredSize { 420, 170 };

    NSSatelliteView(GPSSatelliteController* controller, QWidget* parent = nullptr);

    // A length in feet, cut to a whole number, in the user's length units.
    static QString distance(float feet);
    // The bold system font of size 12 (pixels) the drawing uses.
    static QFont textFont();
    // The three figures as drawn: HDOP, horizontal position error, altitude.
    QStringList figures() const;

    QSize sizeHint() const override { return kPreferredSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GPSSatelliteController* controller_;
};

} // namespace marlix
