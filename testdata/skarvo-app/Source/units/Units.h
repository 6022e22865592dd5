// Units of measure known to the vehicle software.
#ifndef UNITS_UNITS_H
#define UNITS_UNITS_H

#include <string>

// Describes units by name and abbreviation; a Unit is also a BaseUnit and can stand wherever one
// is expected.
class BaseUnit {
 public:
  BaseUnit(const char* name, const char* abbreviation);
  BaseUnit(const char* name, const char* abbreviation, const BaseUnit& quantityOf);
};

class Unit : public BaseUnit {
 public:
  Unit(const char* name, const char* abbreviation);
  // With factor 1000.0, 2 km is 2000 m; with factor 1.0 and offset 273.15, 20 degC is 293.15 K.
  // The default offset suits purely proportional units.
  Unit(const char* name, const char* abbreviation, const BaseUnit& base, double factor, double offset = 0.0);
};

namespace Units {
extern const BaseUnit NONE, ENUM, BOOL, COUNT, PERCENT;
extern const BaseUnit METER, SECOND, KILOGRAM, RADIAN, KELVIN, BAR, HERTZ, VOLT, AMPERE, FARAD;
extern const BaseUnit METER_PER_SECOND, SIEMENS_PER_METER, PSU, DECIBEL;
extern const Unit KILOMETER, CENTIMETER, MINUTE, HOUR, ANGULAR_DEGREE, DEGREE, CELSIUS, DECIBAR;
extern const Unit KNOT, CENTIMETER_PER_SECOND, MILLIVOLT, WATT_HOUR;
}  // namespace Units

#endif
