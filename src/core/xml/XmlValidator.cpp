#include "core/xml/XmlValidator.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <typeinfo>

#include "core/cutil/Console.h"
#include "core/xml/XmlCheckAbi.h"
#include "core/xml/XmlCheckLoader.h"

namespace orvalin::xml {

namespace {

std::atomic<bool> noticePrinted{false};

// Only the strict mode is announced: a run in the default mode prints
// nothing of its own.
void printNoticeOnce(bool strict) {
  if (noticePrinted.exchange(true) || !strict) return;
  std::string line =
      std::string("\n**** XmlValidator: strictValidation=") + (strict ? "true" : "false") + " ****\n\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// One check of `xml` by the check object; throws the problem that fails it.
void parseOnce(std::string_view xml, int mode) {
  OrvalinXmlCheckFn check = builtInXmlCheck();
  OrvalinXmlCheckOutcome outcome{};
  check(xml.data(), xml.size(), mode, &outcome);
  std::unique_ptr<char, decltype(&std::free)> message(outcome.message, &std::free);
  switch (outcome.status) {
    case ORVALIN_XML_PASSES:
      return;
    case ORVALIN_XML_PROBLEM:
      if (outcome.hasPosition) throw XmlProblem(message.get(), outcome.line, outcome.column);
      throw XmlProblem(message.get());
    case ORVALIN_XML_OUT_OF_MEMORY:
      throw std::bad_alloc();
    default:
      throw std::runtime_error(message ? message.get() : "unexpected failure of the XML check");
  }
}

}  // namespace

std::optional<std::string> XmlValidator::namespaceProblem(std::string_view xml) {
  try {
    parseOnce(xml, ORVALIN_XML_NAMESPACES);
    return std::nullopt;
  } catch (const XmlProblem& p) {
    return std::to_string(p.line()) + ":" + std::to_string(p.column()) + ": " + p.what();
  }
}

bool XmlValidator::strictFromEnvironment() {
  const char* v = std::getenv("STRICT_XML_VALIDATION");
  return v != nullptr && std::string_view(v) == "y";
}

std::string XmlValidator::validateScript(std::string_view xml) { return validateScript(xml, std::nullopt); }

std::string XmlValidator::validateScript(std::string_view xml, std::optional<bool> strictOpt) {
  builtInXmlCheck();  // a check that cannot run says so before anything else
  bool strict;
  if (strictOpt) {
    strict = *strictOpt;
  } else {
    strict = strictFromEnvironment();
    printNoticeOnce(strict);
  }
  parseOnce(xml, strict ? ORVALIN_XML_SCHEMA : ORVALIN_XML_WELL_FORMED);
  return "ok";
}

namespace validateXml {

std::optional<std::string> validateString(std::string_view xml, bool printProblem) {
  try {
    XmlValidator::validateScript(xml);
    return std::nullopt;
  } catch (const XmlProblem& e) {
    std::string position = e.hasPosition() ? std::to_string(e.line()) + ":" + std::to_string(e.column()) : "";
    if (printProblem) {
      cutil::printlnRed("\n" + (position.empty() ? "" : position + ": ") + e.what());
      std::string trace = std::string("XmlProblem: ") + e.what() + "\n    at validateXml\n";
      std::fwrite(trace.data(), 1, trace.size(), stderr);
    }
    // A problem without a place in the document is its message alone.
    if (!e.hasPosition()) return std::string(e.what());
    return "Position: " + position + ":\n" + e.what();
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const XmlCheckUnavailable&) {
    // Not a problem of the document: the command cannot check XML at all.
    throw;
  } catch (const std::exception& e) {
    if (printProblem) {
      cutil::printlnRed(std::string("\n") + e.what());
      std::string trace = std::string(typeid(e).name()) + ": " + e.what() + "\n";
      std::fwrite(trace.data(), 1, trace.size(), stderr);
    }
    return std::string(e.what());
  }
}

}  // namespace validateXml

}  // namespace orvalin::xml
