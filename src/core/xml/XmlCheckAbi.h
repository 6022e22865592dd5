#pragma once
// The narrow C interface between the executable and the XML check library
// (src/core/xml/xerces), which is installed beside the executable and opened
// on first use. Only plain C types cross it, so that the interface is what
// its number below says, whatever either side was compiled with: no
// exception or std type reaches the other side. Messages are allocated with
// malloc and freed by the caller with free.
#include <stddef.h>
#include <stdint.h>

extern "C" {

/// Raised whenever the layout below changes; the loader refuses a library
/// of another number.
enum { ORVALIN_XML_CHECK_ABI = 1 };

enum OrvalinXmlCheckMode {
  ORVALIN_XML_WELL_FORMED = 0,
  ORVALIN_XML_NAMESPACES = 1,
  ORVALIN_XML_SCHEMA = 2,
};

enum OrvalinXmlCheckStatus {
  ORVALIN_XML_PASSES = 0,
  /// The document fails: `message`, and with `hasPosition` its line and column.
  ORVALIN_XML_PROBLEM = 1,
  ORVALIN_XML_OUT_OF_MEMORY = 2,
  /// The check itself failed (an unexpected exception): `message` says what.
  ORVALIN_XML_FAILURE = 3,
};

struct OrvalinXmlCheckOutcome {
  int status;
  int hasPosition;
  int64_t line;
  int64_t column;
  char* message;
};

typedef int (*OrvalinXmlCheckAbiFn)(void);
typedef void (*OrvalinXmlCheckFn)(const char* xml, size_t size, int mode, OrvalinXmlCheckOutcome* outcome);

}  // extern "C"

#define ORVALIN_XML_CHECK_ABI_SYMBOL "orvalin_xml_check_abi"
#define ORVALIN_XML_CHECK_SYMBOL "orvalin_xml_check"
