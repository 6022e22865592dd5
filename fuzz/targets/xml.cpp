// The mission XML generator on arbitrary sources: whatever it writes is
// well-formed, namespace-valid XML; what it cannot write is a GenerationError
// or, through the facade, a compile failure, never a crash.
//
// First byte even: the parsed tree straight to the generator, with every
// name defined in an arguments or output section marked as an argument (the
// generator must cope even with trees the check would refuse); its one-pass
// writer must give what the element writers give. Odd: a full compile with
// the packaged definitions; a success's XML is checked.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "FuzzCommon.h"
#include "core/BaseResources.h"
#include "core/CompileResult.h"
#include "core/Missions.h"
#include "core/OrvalinCore.h"
#include "core/parsing/Parser.h"
#include "core/xml/Orvalin2Xml.h"
#include "core/xml/XmlValidator.h"

using namespace orvalin;

namespace {

std::shared_ptr<core::OrvalinCore> facade;

void walk(const ast::Node& n, const std::function<void(const ast::Node&)>& fn) {
  fn(n);
  n.forEachChild([&](const ast::Node& c) { walk(c, fn); });
}

void markArguments(const ast::OrvalinTopLevel& top) {
  std::set<std::string> defined;
  std::map<std::string, ast::Ptr<ast::ArrayDeclType>> arrays;
  walk(top, [&](const ast::Node& n) {
    if (auto d = ast::as<ast::DefineArgType>(&n)) {
      defined.emplace(xml::lex(d->gid));
      if (d->arrayOption) arrays[std::string(xml::lex(d->gid))] = *d->arrayOption;
    }
  });
  walk(top, [&](const ast::Node& n) {
    if (auto id = ast::as<ast::IdExpression>(&n)) {
      std::string name(xml::lex(id->gid));
      if (id->ps || !defined.count(name)) return;
      id->isArg = true;
      if (auto a = arrays.find(name); a != arrays.end()) id->arrayInfo = a->second;
    }
  });
}

struct StringSink final : xml::XmlSink {
  std::string text;
  void write(std::string_view t) override { text += t; }
  void restart() override { text.clear(); }
};

// "XML\n" and the document, or the error with all a caller reads of it.
std::string outcome(const std::function<std::string()>& generate) {
  try {
    return "XML\n" + generate();
  } catch (const xml::GenerationError& e) {
    return "GenerationError " + e.errCode() + ": " + e.what() + " at " +
           (e.index() ? std::to_string(*e.index()) : "-") + " bytes " + e.offendingBytes();
  }
}

void checkXml(const std::string& doc) {
  if (std::optional<std::string> p = xml::XmlValidator::namespaceProblem(doc))
    fuzz::fail("generated XML does not parse: " + *p + "\n" + doc);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  core::Missions::createInstance("/fuzz-missions", true);
  core::OrvalinCore::setBaseResources(core::BaseResourcesPackaged::instance());
  facade = core::OrvalinCore::create();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool fullCompile = (data[0] & 1) != 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (fullCompile) {
    const core::CompileResultPtr r = facade->compile(dsl::makeSource(text, "fuzz.orvalin"), false);
    if (!r) fuzz::fail("no result");
    if (const auto* s = r->asCompileSuccess()) checkXml(s->xml);
    return 0;
  }
  auto parsed = parser::parse(text);
  if (!parsed.ok()) return 0;
  markArguments(*parsed.value());
  // The one-pass writer and the element writers: the same document or the
  // same error.
  const std::string doc = outcome([&] { return xml::Orvalin2Xml::apply(*parsed.value(), true); });
  const std::string byPieces =
      outcome([&] { return xml::Orvalin2Xml::applyPieceByPiece(*parsed.value(), true); });
  if (doc != byPieces)
    fuzz::fail("one-pass and piece-by-piece documents differ:\n" + doc + "\n----\n" + byPieces);
  // Written to a sink as it is made, a few bytes at a time: the same again.
  const std::string streamed = outcome([&] {
    StringSink sink;
    xml::Orvalin2Xml::applyTo(*parsed.value(), true, sink, 64);
    return sink.text;
  });
  if (streamed != doc)
    fuzz::fail("the document written to a sink differs:\n" + streamed + "\n----\n" + doc);
  if (doc.rfind("XML\n", 0) == 0) checkXml(doc.substr(4));
  return 0;
}
