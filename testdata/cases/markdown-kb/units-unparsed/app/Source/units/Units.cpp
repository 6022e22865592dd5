/*
 * Defines length units by name and abbreviation, with METER as the base.
 */
#include "units/Units.h"
const BaseUnit Units::METER("meter", "m");
const Unit Units::CENTIMETER("centimeter", "cm", METER f(0.01));
