#pragma once
// The window controllers of the main interface, in one list: type and outlet name, in the order
// the main interface makes them. The outlets, their forward declarations, their making and
// every walk over the controllers expand this list; the orders in which the controllers are
// woken, saved, put to sleep and woken again are kept beside it by outlet id.

#include <array>
#include <cstddef>

// X(type, outlet)
#define MARLIX_WINDOW_CONTROLLERS(X)                               \
    X(GPSController, gpsController)                                \
    X(GPSSettingsController, gpsSettingsController)                \
    X(GPSSimulateController, gpsSimulateController)                \
    X(InstrumentsController, instrumentsController)                \
    X(InstrumentsSettingsController, instrumentsSettingsController) \
    X(AISController, aisController)                                \
    X(AISSettingsController, aisSettingsController)                \
    X(ChartController, chartController)                            \
    X(ChartSettingsController, chartSettingsController)            \
    X(PreferencesController, preferencesController)                \
    X(TrackController, trackController)                            \
    X(AnnotateController, annotateController)                      \
    X(WaypointController, waypointController)                      \
    X(RouteController, routeController)                            \
    X(GribController, gribController)                              \
    X(ChartManagerController, chartManagerController)              \
    X(DownloadManagerController, downloadManagerController)        \
    X(OverViewController, overViewController)                      \
    X(TCPIPController, tcpipController)                            \
    X(UnitsController, unitsController)                            \
    X(TransponderController, transponderController)

namespace marlix {

#define MARLIX_DECLARE_CONTROLLER(Type, outlet) class Type;
MARLIX_WINDOW_CONTROLLERS(MARLIX_DECLARE_CONTROLLER)
#undef MARLIX_DECLARE_CONTROLLER

// One id per outlet, named as the outlet.
enum class Outlet {
#define MARLIX_OUTLET_ID(Type, outlet) outlet,
    MARLIX_WINDOW_CONTROLLERS(MARLIX_OUTLET_ID)
#undef MARLIX_OUTLET_ID
};

// Every outlet, in the list's order.
inline constexpr std::array kOutlets{
#define MARLIX_OUTLET_ENTRY(Type, outlet) Outlet::outlet,
    MARLIX_WINDOW_CONTROLLERS(MARLIX_OUTLET_ENTRY)
#undef MARLIX_OUTLET_ENTRY
};

// Waking at start-up (our choice): the preferences and units first, as the others read them;
// each settings drawer before its input; the transponder beside the GPS input, running before
// the chart window (which hands it the fixes) wakes; the chart window last, so it opens with
// the rest ready.
inline constexpr std::array kAwakeOrder{
    Outlet::preferencesController, Outlet::unitsController, Outlet::gpsSettingsController,
    Outlet::gpsController, Outlet::transponderController, Outlet::gpsSimulateController, Outlet::instrumentsSettingsController,
    Outlet::instrumentsController, Outlet::aisSettingsController, Outlet::aisController,
    Outlet::tcpipController, Outlet::waypointController, Outlet::routeController, Outlet::trackController,
    Outlet::annotateController, Outlet::gribController, Outlet::chartManagerController,
    Outlet::downloadManagerController, Outlet::overViewController, Outlet::chartSettingsController,
    Outlet::chartController,
};
static_assert(kAwakeOrder.size() == kOutlets.size(), "every controller wakes once");

// Saving at quit, a fixed order that is not ours to change: later controllers may overwrite
// keys that earlier ones wrote. The download manager saves nothing of its own, nor does the
// transponder (its property list is written when its panel's Set is pressed). Then the store
// is written once.
inline constexpr std::array kSaveOrder{
    Outlet::gpsController, Outlet::gpsSettingsController, Outlet::gpsSimulateController,
    Outlet::instrumentsController, Outlet::instrumentsSettingsController, Outlet::aisController,
    Outlet::aisSettingsController, Outlet::chartController, Outlet::chartManagerController,
    Outlet::chartSettingsController, Outlet::preferencesController, Outlet::waypointController,
    Outlet::routeController, Outlet::trackController, Outlet::annotateController, Outlet::gribController,
    Outlet::overViewController, Outlet::tcpipController, Outlet::unitsController,
};
static_assert(kSaveOrder.size() == kOutlets.size() - 2, "all but the download manager and the transponder");

// Going to sleep, a fixed order that is not ours to change: the lists first, then the inputs
// (the GPS closes its port), the chart window last. The transponder's timer runs on through a
// sleep: a report carries the time of its fix, so one sent after waking shows its age.
inline constexpr std::array kSleepOrder{
    Outlet::routeController, Outlet::waypointController, Outlet::gpsController,
    Outlet::instrumentsController, Outlet::aisController, Outlet::chartController,
};

// Waking from sleep, a fixed order that is not ours to change: the inputs first (the GPS
// reconnects when it is set to connect at start-up), then the lists, the chart window last.
inline constexpr std::array kWakeOrder{
    Outlet::gpsController, Outlet::instrumentsController, Outlet::aisController,
    Outlet::routeController, Outlet::waypointController, Outlet::chartController,
};

} // namespace marlix
