// Quality of a position fix, shared by every positioning sensor.
// Included inside the namespace of each sensor that reports fixes.

static const DataURI FIX_QUALITY(NAME, "fixQuality", "0 none, 1 autonomous, 2 differential.", Units::ENUM);
static const DataURI SATELLITES(NAME, "satellites", "Satellites used in the fix.", Units::COUNT);
static const DataURI HDOP(NAME, "hdop", Units::NONE);
