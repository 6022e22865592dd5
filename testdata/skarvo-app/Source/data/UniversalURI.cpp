#include "data/UniversalURI.h"

#include "units/Units.h"

// One line per universal: the scanner of the mission tools reads this file
// line by line, so keep each definition on a single line.

// Navigation state.
const UniversalURI UniversalURI::DEPTH("depth", "Depth of the vehicle below the surface.", Units::METER);
const UniversalURI UniversalURI::ALTITUDE("altitude", "Height of the vehicle above the sea floor.", Units::METER);
const UniversalURI UniversalURI::LATITUDE("latitude", "Best estimate of the vehicle's latitude.", Units::ANGULAR_DEGREE);
const UniversalURI UniversalURI::LONGITUDE("longitude", "Best estimate of the vehicle's longitude.", Units::ANGULAR_DEGREE);
const UniversalURI UniversalURI::HEADING ("heading", "Heading over ground.", Units::ANGULAR_DEGREE);
	const UniversalURI UniversalURI::PITCH( "pitch", "Nose-up angle.", Units::ANGULAR_DEGREE);
const UniversalURI UniversalURI::ROLL("roll", "Starboard-down angle.", Units::ANGULAR_DEGREE);
const UniversalURI UniversalURI::SPEED("speed", "Speed through the water.", Units::METER_PER_SECOND);

// Environment.
const UniversalURI UniversalURI::WATER_TEMPERATURE("water_temperature", "Temperature of the surrounding water.", Units::CELSIUS);
const UniversalURI UniversalURI::SALINITY("salinity", "Practical salinity of the surrounding water.", Units::PSU);
const UniversalURI UniversalURI::SOUND_SPEED("sound_speed", "Speed of sound used for acoustic ranging.", Units::METER_PER_SECOND);

// Vehicle and mission.
const UniversalURI UniversalURI::BATTERY_CHARGE("battery_charge", "State of charge of the main battery.", Units::PERCENT);
const UniversalURI UniversalURI::TIME_SINCE_DIVE("time_since_dive", "Time since the vehicle last left the surface.", Units::SECOND);
const UniversalURI UniversalURI::MISSION_ELAPSED_TIME("mission_elapsed_time", "Time since the mission started.", Units::SECOND);
const UniversalURI UniversalURI::ACOUSTIC_RECEIVE_TIME("acoustic_receive_time", "Time of the last acoustic message received.", Units::SECOND);
const UniversalURI UniversalURI::ABORT_REQUESTED("abort_requested", "Set by any module that wants the mission aborted.", Units::BOOL);

// Retired with the first science bay; kept for old log files.
// const UniversalURI UniversalURI::FLUORESCENCE("fluorescence", "Chlorophyll fluorescence.", Units::NONE);
