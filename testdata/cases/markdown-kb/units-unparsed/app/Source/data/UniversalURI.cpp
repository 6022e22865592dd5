/*
 * Defines two universals with a name and a description but no unit argument.
 */
#include "data/UniversalURI.h"
const UniversalURI UniversalURI::DEPTH("depth", "The depth below the surface.");
const UniversalURI UniversalURI::HEADING("heading", "The heading.");
