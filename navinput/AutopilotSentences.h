#pragma once
// The texts of the NMEA sentences the GPS output generates for an autopilot and for the
// clients of the TCP server: start character, address and fields, without "*", checksum and
// line end (NMEA::withChecksum adds them when the sentence is written).
//
// For the own goto, in this order (the fields of each below, in the order written):
//
//   $GPXTE,A,A,0.125,L,N                           |xte| NM, steer L (xte >= 0) or R
//   $GPVTG,054.7,T,056.7,M,5.5,N,10.2,K            cog, magnetic cog, sog kn, sog x 1.8533 km/h
//   $GPBOD,005.0,T,007.0,M,DEST,ORIG               start->waypoint bearing, magnetic, dest, orig
//   $GPWPL,3330.000,S,15112.000,E,DEST             waypoint position, name
//   $GPBWC,123519,3330.000,S,15112.000,E,...       utc, position, btw T, btw M, dtw NM, dest
//   $GPRMB,A,0.125,L,ORIG,DEST,...,V               xte, dir, orig, dest, position, dtw, btw,
//                                                  vmg, arrival (A reached, V not)
//   $GPAPB,A,A,0.125,L,N,V,V,005.0,T,DEST,...      xte, dir, arrival, bearing start->waypoint,
//                                                  dest, btw, heading to steer (= btw)
//   $PSILTBS,0.00,N                                the palette's tack speed
//
// VTG only when speed and course are both known. Names go through NMEA::name ("A/B" is
// written "A-B"); positions are the absolute values as "%02u%06.3f" (latitude) and
// "%03u%06.3f" (longitude), minutes carried into degrees when they round to 60. Numbers are
// locale-free. Standard library and Qt value types only; any thread.

#include "navinput/AutopilotSnapshot.h"

#include <chrono>
#include <string>
#include <vector>

namespace marlix {

class AutopilotSentences {
public:
    AutopilotSentences() = delete;

    // The system's factor from knots to km/h for speeds (not 1.852).
    static constexpr float kKnotsToKilometresPerHour = 1.8533f;
    // Route names per RTE sentence.
    static constexpr std::size_t kNamesPerRoute = 5;

    // The snapshot from `fix` on: its position, its speed and course where it gave them, and
    // the goto's figures (cross-track, distance, bearing, VMG) worked out from them by
    // NavMath::gotoFigures (0 where one has no meaning), the rule the palette shows them by, and
    // the goto's arrival by NavMath::arrived, the rule of the arrival alarm.
    static void follow(AutopilotSnapshot& snapshot, const AutopilotSnapshot::Fix& fix);

    // The two sentences with empty fields an autopilot gets while there is no goto.
    static std::vector<std::string> placeholders();

    // The goto's sentences, in the order above, with the UTC time of `now`. None when the
    // snapshot has no goto, the goto was taken from the receiver, or its waypoint or start
    // position is missing.
    static std::vector<std::string> forGoto(const AutopilotSnapshot& snapshot,
        std::chrono::system_clock::time_point now);

    // The route for the server's clients: a WPL for each point with a position, then the
    // names, kNamesPerRoute to an RTE ("$GPRTE,count,number,c,route,names...", numbered from
    // 1; a point without position is still named). None for a route without points.
    static std::vector<std::string> forRoute(const AutopilotSnapshot::Route& route);

    // A name through NMEA::name (UTF-8 bytes in).
    static std::string name(const QString& text);
};

} // namespace marlix
