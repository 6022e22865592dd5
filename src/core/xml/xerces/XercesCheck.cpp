// The XML check library: a Xerces-C parse of one document, behind the C
// interface of core/xml/XmlCheckAbi.h. It is a private shared library
// installed beside the executable's own libraries, so that Xerces-C and the
// many libraries it needs are loaded only by a command that checks XML.
//
// Whatever the document says, the check opens no connection and reads no
// external DTD or entity; in schema mode the named schemas are read only from
// local files. Entity expansion is bounded.
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <xercesc/dom/DOMException.hpp>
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

#include "core/xml/XmlCheckAbi.h"

namespace orvalin::xml::xerces {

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

// The problem that fails a document, thrown out of the full check.
struct Failure {
  std::string message;
  bool hasPosition;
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
    bool schema =
        type == xc::XMLResourceIdentifier::SchemaGrammar || type == xc::XMLResourceIdentifier::SchemaImport ||
        type == xc::XMLResourceIdentifier::SchemaInclude || type == xc::XMLResourceIdentifier::SchemaRedefine;
    if (strict_ && schema) {
      if (std::optional<std::string> path = localPath(systemId)) {
        std::u16string p = xmlCh(*path);
        const XMLCh* base = rid->getBaseURI();
        const bool relative = base != nullptr && *base != 0 && !p.empty() && p.front() != u'/';
        std::unique_ptr<xc::LocalFileInputSource> source(relative
                                                             ? new xc::LocalFileInputSource(base, p.c_str())
                                                             : new xc::LocalFileInputSource(p.c_str()));
        // A FIFO would block the parse for good, a device could be endless.
        struct stat st {};
        if (::stat(utf8(source->getSystemId()).c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
          refuse("Schema not read: '" + systemId + "' is not a regular file");
        } else {
          return source.release();
        }
      } else {
        refuse("Schema not read: '" + systemId + "' is not a local file");
      }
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
    xc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(), u"string", false);
    try {
      parser.parse(input);
    } catch (const xc::OutOfMemoryException&) {
      throw;
    } catch (const xc::XMLException& e) {
      throw Failure{utf8(e.getMessage()), false, 0, 0};
    } catch (const xc::DOMException& e) {
      throw Failure{utf8(e.getMessage()), false, 0, 0};
    }
  }
  if (resolver.refusal) throw Failure{*resolver.refusal, false, 0, 0};
  if (handler.problem)
    throw Failure{handler.problem->message, true, handler.problem->line, handler.problem->column};
}

// A SAX parser that notes whether the document declares a document type:
// only then does the DOM build nodes (document type, entities, default
// attributes) whose construction can fail on its own.
class NotingSaxParser final : public xc::SAXParser {
 public:
  void doctypeDecl(const xc::DTDElementDecl& elemDecl, const XMLCh* const publicId,
                   const XMLCh* const systemId, const bool hasIntSubset, const bool hasExtSubset) override {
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
  std::atomic<bool> busy{false};
};

// The quick check: the same scanner with the same settings, without a tree.
// True when the document passes without any problem, warning, refusal or
// document type; whatever else it finds, the full check decides, so that
// every message and position stays the DOM parse's.
bool saxPasses(std::string_view xml, Mode mode) {
  // Schemas are read afresh for every document; the light modes keep one
  // parser each for the next document, which a second thread checking at the
  // same time does without. Never destroyed, like the library's own state.
  static QuickChecker* const wellFormed = new QuickChecker(Mode::WellFormed);
  static QuickChecker* const namespaces = new QuickChecker(Mode::Namespaces);
  std::unique_ptr<QuickChecker> fresh;
  QuickChecker* checker = nullptr;
  if (mode != Mode::Schema) {
    QuickChecker* keptOne = mode == Mode::WellFormed ? wellFormed : namespaces;
    if (!keptOne->busy.exchange(true, std::memory_order_acquire)) checker = keptOne;
  }
  if (checker == nullptr) {
    fresh = std::make_unique<QuickChecker>(mode);
    checker = fresh.get();
  }
  // The kept parser is handed back however the parse ends.
  struct Release {
    QuickChecker* kept;
    ~Release() {
      if (kept) kept->busy.store(false, std::memory_order_release);
    }
  } release{fresh ? nullptr : checker};
  checker->handler.problem.reset();
  checker->resolver.refusal.reset();
  checker->parser.sawDoctype = false;
  bool clean = false;
  try {
    xc::MemBufInputSource input(reinterpret_cast<const XMLByte*>(xml.data()), xml.size(), u"string", false);
    checker->parser.parse(input);
    clean = !checker->handler.problem && !checker->resolver.refusal && !checker->parser.sawDoctype;
  } catch (const xc::OutOfMemoryException&) {
    throw;
  } catch (...) {
    clean = false;
  }
  return clean;
}

// One check of `xml`; throws the problem that fails it.
void parseOnce(std::string_view xml, Mode mode) {
  initXerces();
  if (saxPasses(xml, mode)) return;
  domParse(xml, mode);
}

char* copyOut(const std::string& text) {
  char* s = static_cast<char*>(std::malloc(text.size() + 1));
  if (s != nullptr) std::memcpy(s, text.c_str(), text.size() + 1);
  return s;
}

}  // namespace

}  // namespace orvalin::xml::xerces

extern "C" {

__attribute__((visibility("default"))) int orvalin_xml_check_abi(void) { return ORVALIN_XML_CHECK_ABI; }

// No exception leaves this function: the caller's C++ runtime may not be ours.
__attribute__((visibility("default"))) void orvalin_xml_check(const char* xml, size_t size, int mode,
                                                              OrvalinXmlCheckOutcome* outcome) {
  using namespace orvalin::xml::xerces;
  *outcome = OrvalinXmlCheckOutcome{ORVALIN_XML_PASSES, 0, 0, 0, nullptr};
  Mode m = mode == ORVALIN_XML_SCHEMA       ? Mode::Schema
           : mode == ORVALIN_XML_NAMESPACES ? Mode::Namespaces
                                            : Mode::WellFormed;
  try {
    parseOnce(std::string_view(xml, size), m);
  } catch (const Failure& f) {
    *outcome = OrvalinXmlCheckOutcome{ORVALIN_XML_PROBLEM, f.hasPosition ? 1 : 0, f.line, f.column,
                                      copyOut(f.message)};
    if (outcome->message == nullptr) outcome->status = ORVALIN_XML_OUT_OF_MEMORY;
  } catch (const xc::OutOfMemoryException&) {
    outcome->status = ORVALIN_XML_OUT_OF_MEMORY;
  } catch (const std::bad_alloc&) {
    outcome->status = ORVALIN_XML_OUT_OF_MEMORY;
  } catch (const std::exception& e) {
    outcome->status = ORVALIN_XML_FAILURE;
    outcome->message = copyOut(e.what());
  } catch (...) {
    outcome->status = ORVALIN_XML_FAILURE;
    outcome->message = copyOut("unexpected failure of the XML check");
  }
}

}  // extern "C"
