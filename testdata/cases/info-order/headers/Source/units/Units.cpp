/*
 * Defines three base units, two of them with non-ASCII abbreviations.
 */
#include "units/Units.h"
const BaseUnit Units::NONE("none", "none");
// In UTF-8 bytes this abbreviation (EF...) sorts before the next (F0...); in UTF-16 units it sorts
// after (FF01 against D83D).
const BaseUnit Units::WIDE("wide", "！");
const BaseUnit Units::ASTRAL("astral", "😀");
