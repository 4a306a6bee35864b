#pragma once
// One coordinate of the engine's S-57 record model: a position (IHOLatLon) or a sounding
// (IHODepth, a position with its depth). Plain values without a virtual table, kept by the
// hundred thousand in a cell: a vector record holds either positions or soundings
// (IHOVector::latlons, IHOVector::soundings), never both, so nothing needs to ask which.
//
// Units: latitude and longitude in decimal degrees (64-bit), north and east positive, the
// cell's integer coordinate divided by its coordinate multiplication factor (COMF); a depth
// in tenths of a metre (32-bit), the sounding value times 10 over the sounding
// multiplication factor (SOMF), which is the value as the cell encodes it for the
// prescribed SOMF of 10.

#include <iosfwd>
#include <string>

namespace marlix {

class IHOLatLon {
public:
    IHOLatLon(double latitude, double longitude) : latitude_(latitude), longitude_(longitude) {}

    double latitude() const { return latitude_; }
    double longitude() const { return longitude_; }

    // "\t\t\t[ LatLon ][latitude: 42.5123456][longitude: -71.0987654]" and a line feed; numbers
    // as the shortest text that reads back as the same double ("45.0" for a whole number).
    void report(std::ostream& out) const;

    // The shortest text that reads back as the same number, ".0" added to a whole number (the
    // form ISOData::valueText gives a float).
    static std::string numberText(double value);
    static std::string numberText(float value);

private:
    double latitude_;
    double longitude_;
};

class IHODepth : public IHOLatLon {
public:
    IHODepth(double latitude, double longitude, float depth) : IHOLatLon(latitude, longitude), depth_(depth) {}

    // Tenths of a metre, positive down.
    float depth() const { return depth_; }

    // As IHOLatLon::report with "][depth: 123.0" before the closing "]".
    void report(std::ostream& out) const;

private:
    float depth_;
};

} // namespace marlix
