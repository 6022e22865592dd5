/*
 * Defines a base unit and a second unit built on it with factor 0.1.
 */
#include "units/Units.h"
const BaseUnit Units::CELSIUS("celsius", "degC");
const Unit Units::TENTH("tenth", "t", CELSIUS, f(0.1));
