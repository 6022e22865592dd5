#pragma once
// The `info` subcommand: reports over the vehicle knowledge base.
#include <string>

#include "core/info/KelvaneDef.h"
#include "core/info/skarvo/ElementURI.h"
#include "orvalin2xml/OxOpts.h"

namespace orvalin::ox {

/// Runs the reports whose options are set, always in their fixed order;
/// returns the process exit status (0: lookups that find nothing are no error).
int runInfo(const InfoCmd& opts);

/// Five lines of one element: ID, Name, elementType, unitId, description.
std::string elementUriStr(const info::ElementURI& element);
/// The line (and unit lines) of one vehicle-definition entry.
std::string kelvaneDef2String(const info::KelvaneDef& entry);

}  // namespace orvalin::ox
