#pragma once
// Opens the XML check library installed beside the executable.
//
// The check (Xerces-C behind a C interface) is a private shared library of
// ours in <prefix>/lib/orvalin, opened on its first use, so that the dynamic
// loader maps Xerces-C and its many libraries only in a process that checks
// XML. It is found at a fixed path relative to the executable's directory,
// which the build tree keeps too.
#include <stdexcept>
#include <string>

#include "core/xml/XmlCheckAbi.h"

namespace orvalin::xml {

/// The XML check cannot run on this machine: `what()` is one line saying why.
class XmlCheckUnavailable : public std::runtime_error {
 public:
  explicit XmlCheckUnavailable(const std::string& why) : std::runtime_error(why) {}
};

/// Opens the check library at `path` and returns its entry point; throws
/// XmlCheckUnavailable when it cannot be opened or is not one. A library
/// opened stays open for the rest of the process.
OrvalinXmlCheckFn loadXmlCheck(const std::string& path);

/// The path of the executable's own check library: its directory (read from
/// /proc/self/exe) joined with the library's path relative to it. Throws
/// XmlCheckUnavailable when the executable's path cannot be read.
std::string builtInXmlCheckPath();

/// The entry point of the executable's own check library, opened on the
/// first call. A failure is remembered: every call throws the same
/// XmlCheckUnavailable.
OrvalinXmlCheckFn builtInXmlCheck();

/// Makes builtInXmlCheck() open `path` instead of the executable's own
/// library; for tests of the failure path, before the first check of the
/// process.
void replaceBuiltInXmlCheckPath(std::string path);

}  // namespace orvalin::xml
