#pragma once
// The GPS window's satellite drawer: the table of the 12 satellites the receiver reports (GSV),
// the dilution of precision (GSA) and the altitude (GGA), and the view that draws them
// (NSSatelliteView). The drawer is a window of its own on the right edge of the GPS panel.
// The GPS input fills the table; it resets it when a connection ends. Main thread only.

#include "navinput/Satellite.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>

class QWidget;

namespace marlix {

class NSSatelliteView;

class GPSSatelliteController : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint32_t kSlots = 12;
    // Feet of horizontal position error per unit of HDOP.
    static constexpr float kEpeFactor = 24.5f;

    explicit GPSSatelliteController(QObject* parent = nullptr);
    ~GPSSatelliteController() override;

    // The GPS panel the drawer hangs from; not owned.
    void setPanel(QWidget* panel);

    // The satellite in `index`, or null for an index of 12 or more.
    const Satellite* satellite(std::uint32_t index) const;
    // The GPS handlers' entry: slot, number, elevation, azimuth and signal-to-noise ratio as read
    // (a negative SNR counts as 0). Slots outside 0 to 11 are ignored.
    void setSatellite(int slot, int number, int elevation, int azimuth, int snr);

    // Every slot zero (strength 1).
    void clear();
    // clear, the altitude and the three dilution values 0, redraw.
    void reset();
    // Redraws the view.
    void update();
    void setDop(float pdop, float hdop, float vdop);
    void setAltitude(float feet) { altitude_ = feet; }
    float pDop() const { return pDop_; }
    float hDop() const { return hDop_; }
    float vDop() const { return vDop_; }
    // Feet.
    float altitude() const { return altitude_; }
    // The estimated horizontal position error (feet): hDop × 24.5.
    float epe() const { return hDop_ * kEpeFactor; }

    // ---- the drawer ----
    void open();
    // reset, then the drawer closes.
    void close();
    bool isOpen() const { return open_; }
    // The drawer's opacity: 1.0 for true, 0.7 for false (the GPS panel passes true when its
    // own transparency is off, so the two fade together).
    void setTransparent(bool opaque);

    QWidget* satelliteDrawer() const { return drawer_.get(); }
    NSSatelliteView* satelliteView() const { return view_; }

private:
    void placeDrawer();

    std::array<Satellite, kSlots> satellites_ {};
    float pDop_ = 0.0f;
    float hDop_ = 0.0f;
    float vDop_ = 0.0f;
    float altitude_ = 0.0f;

    QWidget* panel_ = nullptr;
    std::unique_ptr<QWidget> drawer_;
    NSSatelliteView* view_ = nullptr;
    bool open_ = false;
};

} // namespace marlix
