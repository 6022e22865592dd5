#pragma once
// Loads the XML check object that the executable carries inside itself.
//
// The object (Xerces-C behind a C interface) is written to an anonymous
// memory file and opened from there, so that the dynamic loader maps
// Xerces-C and its many libraries only in a process that checks XML, and the
// executable still needs no file beside it.
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>

#include "core/xml/XmlCheckAbi.h"

namespace orvalin::xml {

/// The XML check cannot run on this machine: `what()` is one line saying why.
class XmlCheckUnavailable : public std::runtime_error {
 public:
  explicit XmlCheckUnavailable(const std::string& why) : std::runtime_error(why) {}
};

/// Loads a check object from its bytes and returns its entry point; throws
/// XmlCheckUnavailable when the object cannot be loaded or is not one. A
/// loaded object stays loaded for the rest of the process.
OrvalinXmlCheckFn loadXmlCheck(std::span<const std::byte> object);

/// The entry point of the built-in check object, loaded on the first call.
/// A failure is remembered: every call throws the same XmlCheckUnavailable.
OrvalinXmlCheckFn builtInXmlCheck();

/// The built-in object's bytes.
std::span<const std::byte> builtInXmlCheckObject();

/// Makes builtInXmlCheck() load `object` instead of the built-in bytes; for
/// tests of the failure path, before the first check of the process.
void replaceBuiltInXmlCheckObject(std::span<const std::byte> object);

}  // namespace orvalin::xml
