// The mission XML generator on arbitrary sources: whatever it writes is
// XML that parses back (pugixml) and is namespace-valid, the same bytes on
// every run, in memory as through a file; what it cannot write is a
// GenerationError or, through the facade, a compile failure, and leaves no
// file behind. Never a crash.
//
// First byte even: the parsed tree straight to the generator, with every
// name defined in an arguments or output section marked as an argument (the
// generator must cope even with trees the check would refuse). Odd: a full
// compile with the packaged definitions, writing its XML to a file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <pugixml.hpp>
#include <set>
#include <string>

#include "FuzzCommon.h"
#include "core/OrvalinCore.h"
#include "core/cutil/AtomicFileWriter.h"
#include "core/cutil/Files.h"
#include "core/parsing/grammar/Parser.h"
#include "core/result/CompileResult.h"
#include "core/session/BaseResources.h"
#include "core/session/Missions.h"
#include "core/xml/Orvalin2Xml.h"
#include "core/xml/XmlValidator.h"

using namespace orvalin;

namespace {

namespace fs = std::filesystem;

std::shared_ptr<core::OrvalinCore> facade;
fs::path outputFile;

void walk(const ast::Node& n, const std::function<void(const ast::Node&)>& fn) {
  fn(n);
  n.forEachChild([&](const ast::Node& c) { walk(c, fn); });
}

void markArguments(const ast::OrvalinTopLevel& top) {
  std::set<std::string> defined;
  std::map<std::string, ast::Ptr<ast::ArrayDeclType>> arrays;
  walk(top, [&](const ast::Node& n) {
    if (auto d = ast::as<ast::DefineArgType>(&n)) {
      defined.emplace(d->gid.lexeme());
      if (d->arrayOption) arrays[std::string(d->gid.lexeme())] = *d->arrayOption;
    }
  });
  walk(top, [&](const ast::Node& n) {
    if (auto id = ast::as<ast::IdExpression>(&n)) {
      std::string name(id->gid.lexeme());
      if (id->ps || !defined.count(name)) return;
      id->isArg = true;
      if (auto a = arrays.find(name); a != arrays.end()) id->arrayInfo = a->second;
    }
  });
}

// The file writer of the compile command, with its background thread.
struct FileSink final : xml::XmlSink {
  explicit FileSink(cutil::AtomicFileWriter& file) : file(file) {}
  void write(std::string_view t) override { file.write(t); }
  void handOver(std::string& buffer, size_t n) override { file.handOver(buffer, n); }
  void restart() override { file.restart(); }
  cutil::AtomicFileWriter& file;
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
  pugi::xml_document parsed;
  const pugi::xml_parse_result r =
      parsed.load_buffer(doc.data(), doc.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!r)
    fuzz::fail(std::string("generated XML does not parse back: ") + r.description() + " at " +
               std::to_string(r.offset) + "\n" + doc);
  if (std::optional<std::string> p = xml::XmlValidator::namespaceProblem(doc))
    fuzz::fail("generated XML is not namespace-valid: " + *p + "\n" + doc);
}

// What is at the output path after a compile: its bytes, or none.
std::optional<std::string> outputLeft() {
  std::error_code ec;
  if (!fs::exists(outputFile, ec)) return std::nullopt;
  std::string text = cutil::loadFile(outputFile.string());
  fs::remove(outputFile, ec);
  return text;
}

void noFileLeft(const std::string& what) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(outputFile.parent_path(), ec))
    fuzz::fail(what + " left " + e.path().string());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::quietOutput();
  core::Missions::createInstance("/fuzz-missions", true);
  core::OrvalinCore::setBaseResources(core::BaseResourcesPackaged::instance());
  facade = core::OrvalinCore::create();
  const fs::path dir = fs::temp_directory_path() / ("ov-fuzz-xml-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  outputFile = dir / "out.ox";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool fullCompile = (data[0] & 1) != 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (fullCompile) {
    core::CompileResultPtr r;
    {
      cutil::AtomicFileWriter file(outputFile.string(), /*durable=*/false, /*background=*/true);
      FileSink sink(file);
      r = facade->compile(dsl::makeSource(text, "fuzz.orvalin"), false, &sink);
      if (!r) fuzz::fail("no result");
      if (r->asCompileSuccess()) file.commit();
    }
    if (const auto* s = r->asCompileSuccess()) {
      std::optional<std::string> written = outputLeft();
      if (!written) fuzz::fail("a successful compile left no file");
      // The same document again, in memory.
      const std::string again = xml::Orvalin2Xml::apply(*s->topLevel, true);
      if (*written != again)
        fuzz::fail("the file and the document in memory differ:\n" + *written + "\n----\n" + again);
      checkXml(again);
    }
    noFileLeft(r->asCompileSuccess() ? "a compile" : "a failed compile");
    return 0;
  }
  auto parsed = parser::parse(text);
  if (!parsed.ok()) return 0;
  const ast::OrvalinTopLevel& top = *parsed.value();
  markArguments(top);
  const std::string doc = outcome([&] { return xml::Orvalin2Xml::apply(top, true); });
  const std::string again = outcome([&] { return xml::Orvalin2Xml::apply(top, true); });
  if (again != doc) fuzz::fail("two runs differ:\n" + doc + "\n----\n" + again);
  // Written to a file as it is made, a few bytes at a time: the same again,
  // and no file after a failure.
  const std::string streamed = outcome([&] {
    cutil::AtomicFileWriter file(outputFile.string(), /*durable=*/false, /*background=*/true);
    FileSink sink(file);
    xml::Orvalin2Xml::applyTo(top, true, sink, 64);
    file.commit();
    return outputLeft().value_or("(no file)");
  });
  noFileLeft("writing the document");
  if (streamed != doc) fuzz::fail("the document written to a file differs:\n" + streamed + "\n----\n" + doc);
  if (doc.rfind("XML\n", 0) == 0) checkXml(doc.substr(4));
  return 0;
}
