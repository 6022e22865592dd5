#include "core/xml/XmlValidator.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/DTDHandler.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/dom/DOMException.hpp>

#include "core/cutil/Console.h"

namespace orvalin::xml {

namespace {

namespace xc = XERCES_CPP_NAMESPACE;

// Entity expansions one document may make; a few nested entity definitions
// can otherwise ask for billions.
constexpr XMLSize_t kEntityExpansionLimit = 100000;

void initXerces() {
  static std::once_flag once;
  // Never terminated: the library's static state lives as long as the process.
  std::call_once(once, [] { xc::XMLPlatformUtils::Initialize(); });
}

std::string utf8(const XMLCh* text) {
  if (text == nullptr) return "";
  xc::TranscodeToStr t(text, "UTF-8");
  return std::string(reinterpret_cast<const char*>(t.str()), t.length());
}

std::u16string xmlCh(std::string_view text) {
  xc::TranscodeFromStr t(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "UTF-8");
  const XMLCh* s = t.str();
  return std::u16string(s, s + t.length());
}

struct Problem {
  std::string message;
  int64_t line;
  int64_t column;
};

// Keeps the last problem the parser reports, whatever its severity.
class RecordingErrorHandler final : public xc::ErrorHandler {
 public:
  void warning(const xc::SAXParseException& e) override { record(e); }
  void error(const xc::SAXParseException& e) override { record(e); }
  void fatalError(const xc::SAXParseException& e) override { record(e); }
  void resetErrors() override { problem.reset(); }

  std::optional<Problem> problem;

 private:
  void record(const xc::SAXParseException& e) {
    problem = Problem{utf8(e.getMessage()), static_cast<int64_t>(e.getLineNumber()),
                      static_cast<int64_t>(e.getColumnNumber())};
  }
};

bool hasScheme(std::string_view id) {
  size_t colon = id.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    char c = id[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
    if (!ok) return false;
  }
  return true;
}

// The local path of a schema location, or none when it names anything but a
// local file.
std::optional<std::string> localPath(std::string_view id) {
  if (!hasScheme(id)) return std::string(id);
  if (id.substr(0, 5) != "file:") return std::nullopt;
  std::string_view rest = id.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') return std::nullopt;  // another host
  }
  return std::string(rest);
}

// Reads the schemas of strict mode from local files and nothing else: no
// external DTD, no external entity, no network.
class LocalOnlyResolver final : public xc::XMLEntityResolver {
 public:
  explicit LocalOnlyResolver(bool strict) : strict_(strict) {}

  xc::InputSource* resolveEntity(xc::XMLResourceIdentifier* rid) override {
    std::string systemId = utf8(rid->getSystemId());
    auto type = rid->getResourceIdentifierType();
    bool schema = type == xc::XMLResourceIdentifier::SchemaGrammar ||
                  type == xc::XMLResourceIdentifier::SchemaImport ||
                  type == xc::XMLResourceIdentifier::SchemaInclude ||
                  type == xc::XMLResourceIdentifier::SchemaRedefine;
    if (strict_ && schema) {
      if (std::optional<std::string> path = localPath(systemId)) {
        std::u16string p = xmlCh(*path);
        const XMLCh* base = rid->getBaseURI();
        if (base != nullptr && *base != 0 && !p.empty() && p.front() != u'/')
          return new xc::LocalFileInputSource(base, p.c_str());
        return new xc::LocalFileInputSource(p.c_str());
      }
      refuse("Schema not read: '" + systemId + "' is not a local file");
    } else if (schema) {
      refuse("Schema not read: '" + systemId + "'");
    } else {
      refuse("External entity not read: '" + systemId + "'");
    }
    static const XMLByte kEmpty[] = {0};
    return new xc::MemBufInputSource(kEmpty, 0, rid->getSystemId(), false);
  }

  /// The first refusal; it outweighs whatever the parser says afterwards
  /// about the empty text it was handed instead.
  std::optional<std::string> refusal;

 private:
  void refuse(std::string why) {
    if (!refusal) refusal = std::move(why);
  }
  bool strict_;
};

std::atomic<bool> noticePrinted{false};

void printNoticeOnce(bool strict) {
  if (noticePrinted.exchange(true)) return;
  std::string line = std::string("\n**** XmlValidator: strictValidation=") +
                     (strict ? "true" : "false") + " ****\n\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

enum class Mode { WellFormed, Namespaces, Schema };

// Gives `parser` the settings of `mode`; the same for the DOM and the SAX
// parser, so that both see the document alike.
template <class Parser>
void configure(Parser& parser, Mode mode, RecordingErrorHandler& handler, LocalOnlyResolver& resolver,
               xc::SecurityManager& security) {
  parser.setErrorHandler(&handler);
  parser.setXMLEntityResolver(&resolver);
  parser.setDisableDefaultEntityResolution(true);
  parser.setSecurityManager(&security);
  parser.setLoadExternalDTD(false);
  if (mode == Mode::Schema) {
    parser.setValidationScheme(Parser::Val_Always);
    parser.setDoNamespaces(true);
    parser.setDoSchema(true);
    parser.setLoadSchema(true);
    parser.setValidationSchemaFullChecking(false);
    parser.setHandleMultipleImports(false);
    parser.setValidateAnnotations(true);
    parser.setGenerateSyntheticAnnotations(true);
  } else {
    parser.setValidationScheme(Parser::Val_Never);
    parser.setDoNamespaces(mode == Mode::Namespaces);
    parser.setDoSchema(false);
    parser.setLoadSchema(false);
  }
}

// The full check: a DOM parse of `xml`; throws the problem that fails it.
// Building the tree can fail by itself (a document type name the DOM does
// not take), so this is the reference for every document the quick check
// below does not pass.
void domParse(std::string_view xml, Mode mode) {
  RecordingErrorHandler handler;
  LocalOnlyResolver resolver(mode == Mode::Schema);
  xc::SecurityManager security;
  security.setEntityExpansionLimit(kEntityExpansionLimit);
  {
    xc::XercesDOMParser parser;
    configure(parser, mode, handler, resolver, security);
    parser.setCreateEntityReferenceNodes(false);
    xc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(),
                                u"string", false);
    try {
      parser.parse(input);
    } catch (const xc::OutOfMemoryException&) {
      throw;
    } catch (const xc::XMLException& e) {
      throw XmlProblem(utf8(e.getMessage()));
    } catch (const xc::DOMException& e) {
      throw XmlProblem(utf8(e.getMessage()));
    }
  }
  if (resolver.refusal) throw XmlProblem(*resolver.refusal);
  if (handler.problem)
    throw XmlProblem(handler.problem->message, handler.problem->line, handler.problem->column);
}

// A SAX parser that notes whether the document declares a document type:
// only then does the DOM build nodes (document type, entities, default
// attributes) whose construction can fail on its own.
class NotingSaxParser final : public xc::SAXParser {
 public:
  void doctypeDecl(const xc::DTDElementDecl& elemDecl, const XMLCh* const publicId,
                   const XMLCh* const systemId, const bool hasIntSubset,
                   const bool hasExtSubset) override {
    sawDoctype = true;
    xc::SAXParser::doctypeDecl(elemDecl, publicId, systemId, hasIntSubset, hasExtSubset);
  }

  bool sawDoctype = false;
};

// The scanner reports the document type to the SAX parser only while a DTD
// handler is set; this one takes the declarations and does nothing.
class IgnoringDtdHandler final : public xc::DTDHandler {
 public:
  void notationDecl(const XMLCh* const, const XMLCh* const, const XMLCh* const) override {}
  void unparsedEntityDecl(const XMLCh* const, const XMLCh* const, const XMLCh* const,
                          const XMLCh* const) override {}
  void resetDocType() override {}
};

// The parser with its handlers, kept for the next document of the same mode.
struct QuickChecker {
  explicit QuickChecker(Mode mode) : resolver(mode == Mode::Schema) {
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    configure(parser, mode, handler, resolver, security);
    parser.setDTDHandler(&dtdHandler);
  }

  RecordingErrorHandler handler;
  IgnoringDtdHandler dtdHandler;
  LocalOnlyResolver resolver;
  xc::SecurityManager security;
  NotingSaxParser parser;
  bool busy = false;
};

// The quick check: the same scanner with the same settings, without a tree.
// True when the document passes without any problem, warning, refusal or
// document type; whatever else it finds, the full check decides, so that
// every message and position stays the DOM parse's.
bool saxPasses(std::string_view xml, Mode mode) {
  // Schemas are read afresh for every document; the light modes keep one
  // parser per thread.
  std::unique_ptr<QuickChecker> fresh;
  QuickChecker* checker = nullptr;
  if (mode != Mode::Schema) {
    thread_local QuickChecker wellFormed(Mode::WellFormed);
    thread_local QuickChecker namespaces(Mode::Namespaces);
    checker = mode == Mode::WellFormed ? &wellFormed : &namespaces;
  }
  if (checker == nullptr || checker->busy) {
    fresh = std::make_unique<QuickChecker>(mode);
    checker = fresh.get();
  }
  checker->busy = true;
  checker->handler.problem.reset();
  checker->resolver.refusal.reset();
  checker->parser.sawDoctype = false;
  bool clean = false;
  try {
    xc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(),
                                u"string", false);
    checker->parser.parse(input);
    clean = !checker->handler.problem && !checker->resolver.refusal && !checker->parser.sawDoctype;
  } catch (const xc::OutOfMemoryException&) {
    checker->busy = false;
    throw;
  } catch (...) {
    clean = false;
  }
  checker->busy = false;
  return clean;
}

// One check of `xml`; throws the problem that fails it.
void parseOnce(std::string_view xml, Mode mode) {
  initXerces();
  if (saxPasses(xml, mode)) return;
  domParse(xml, mode);
}

}  // namespace

std::optional<std::string> XmlValidator::namespaceProblem(std::string_view xml) {
  try {
    parseOnce(xml, Mode::Namespaces);
    return std::nullopt;
  } catch (const XmlProblem& p) {
    return std::to_string(p.line()) + ":" + std::to_string(p.column()) + ": " + p.what();
  }
}

bool XmlValidator::strictFromEnvironment() {
  const char* v = std::getenv("STRICT_XML_VALIDATION");
  return v != nullptr && std::string_view(v) == "y";
}

std::string XmlValidator::validateScript(std::string_view xml) {
  return validateScript(xml, std::nullopt);
}

std::string XmlValidator::validateScript(std::string_view xml, std::optional<bool> strictOpt) {
  bool strict;
  if (strictOpt) {
    strict = *strictOpt;
  } else {
    strict = strictFromEnvironment();
    printNoticeOnce(strict);
  }
  parseOnce(xml, strict ? Mode::Schema : Mode::WellFormed);
  return "ok";
}

namespace validateXml {

std::optional<std::string> validateString(std::string_view xml, bool printProblem) {
  try {
    XmlValidator::validateScript(xml);
    return std::nullopt;
  } catch (const XmlProblem& e) {
    std::string position =
        e.hasPosition() ? std::to_string(e.line()) + ":" + std::to_string(e.column()) : "";
    if (printProblem) {
      cutil::printlnRed("\n" + position + ": " + e.what());
      std::string trace = std::string("XmlProblem: ") + e.what() + "\n    at validateXml\n";
      std::fwrite(trace.data(), 1, trace.size(), stderr);
    }
    return "Position: " + position + ":\n" + e.what();
  } catch (const std::exception& e) {
    if (printProblem) {
      cutil::printlnRed(std::string("\n: ") + e.what());
      std::string trace = std::string(typeid(e).name()) + ": " + e.what() + "\n";
      std::fwrite(trace.data(), 1, trace.size(), stderr);
    }
    return std::string("Position: :\n") + e.what();
  }
}

}  // namespace validateXml

}  // namespace orvalin::xml
