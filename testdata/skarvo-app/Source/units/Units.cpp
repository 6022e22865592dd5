#include "units/Units.h"

// Every unit a mission may name. A base unit is the unit its quantity is
// stored in; a derived unit converts to its base unit by factor and offset.
// Missions may write either the name or the abbreviation.

/* Dimensionless quantities. */
const BaseUnit Units::NONE("none", "none");
const BaseUnit Units::ENUM("enum", "");
const BaseUnit Units::BOOL("bool", "bool");
const BaseUnit Units::COUNT("count", "count");
const BaseUnit Units::PERCENT("percent", "%");

/* Length, time, mass. */
const BaseUnit Units::METER("meter", "m");
const Unit Units::KILOMETER("kilometer", "km", METER, 1000.0);
const Unit Units::CENTIMETER("centimeter", "cm", METER, 0.01);
const BaseUnit Units::SECOND("second", "s");
const Unit Units::MINUTE("minute", "min", SECOND, 60.0);
const Unit Units::HOUR("hour", "h", SECOND, 3600.0);
const BaseUnit Units::KILOGRAM("kilogram", "kg");

/* Angles. Both degree units answer to "arcdeg"; the later one wins. */
const BaseUnit Units::RADIAN("radian", "rad");
const Unit Units::ANGULAR_DEGREE("angular_degree", "arcdeg", RADIAN, 0.017453292519943295);
const Unit Units::DEGREE("degree", "arcdeg", RADIAN, 0.017453292519943295);

/* Speed. */
const BaseUnit Units::METER_PER_SECOND("meter_per_second", "m/s", METER);
const Unit Units::KNOT("knot", "kn", METER_PER_SECOND, 0.5144444444444445);
const Unit Units::CENTIMETER_PER_SECOND("centimeter_per_second", "cm/s",
                                        METER_PER_SECOND, 0.01);

/* Water properties. */
const BaseUnit Units::KELVIN("kelvin", "K");
const Unit Units::CELSIUS("celsius", "degC", KELVIN, 1.0, 273.15);
const BaseUnit Units::BAR("bar", "bar");
const Unit Units::DECIBAR("decibar", "dbar", BAR, 0.1);
const BaseUnit Units::SIEMENS_PER_METER("siemens_per_meter", "S/m");
const BaseUnit Units::PSU("psu", "psu");
const BaseUnit Units::DECIBEL("decibel", "dB");
const BaseUnit Units::HERTZ("hertz", "Hz");

/* Power system. */
const BaseUnit Units::VOLT("volt", "V");
const Unit Units::MILLIVOLT("millivolt", "mV", VOLT, 0.001);
const BaseUnit Units::AMPERE("ampere", "A");
const BaseUnit Units::FARAD("farad", "farad");
const Unit Units::WATT_HOUR("watt_hour", "Wh", /* joules */ VOLT, 3600.0);
