// Elements every alpha component reports.
static const DataURI STATUS(NAME, "status", Units::ENUM);
