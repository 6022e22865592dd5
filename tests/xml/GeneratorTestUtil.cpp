/*
 * Turns source text into the XML document that the generator tests compare, without running the
 * semantic check. A source is parsed, the identifiers in its tree are marked in place, and the
 * generator then reads those marks, so the marking has to come before the writing. The unit
 * definitions are process-wide state and must also be set up first; xmlOf keeps this order for its
 * callers. A separate helper hands a finished document to the external xmllint program.
 */
#include "GeneratorTestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/info/BaseInfo.h"
#include "core/parsing/grammar/Parser.h"
#include "core/session/BaseResources.h"

namespace orvalin::xmltest {

// The failure recorded here does not stop the test, so callers must handle the null result, as
// xmlOf does with an empty string.
ast::TopLevelPtr parseOrFail(std::string_view source) {
  auto r = parser::parse(source);
  if (!r.ok()) {
    ADD_FAILURE() << "syntax error: " << r.failure().msg() << "\n" << source;
    return nullptr;
  }
  return r.value();
}

namespace {

void walk(const ast::Node& n, const std::function<void(const ast::Node&)>& fn) {
  fn(n);
  n.forEachChild([&](const ast::Node& c) { walk(c, fn); });
}

}  // namespace

void annotate(const ast::OrvalinTopLevel& top, const std::function<bool(const ast::IdExpression&)>& isArg) {
  // The bounds are gathered in a walk of their own, so an identifier that stands before its
  // definition gets them too. If a name is defined twice with bounds, the later one replaces the
  // earlier.
  std::map<std::string, ast::Ptr<ast::ArrayDeclType>> arrays;
  walk(top, [&](const ast::Node& n) {
    if (auto d = ast::as<ast::DefineArgType>(&n))
      if (d->arrayOption) arrays[std::string(d->gid.lexeme())] = *d->arrayOption;
  });
  walk(top, [&](const ast::Node& n) {
    if (auto id = ast::as<ast::IdExpression>(&n)) {
      if (!isArg(*id)) return;
      id->isArg = true;
      auto a = arrays.find(std::string(id->gid.lexeme()));
      if (a != arrays.end()) id->arrayInfo = a->second;
    }
  });
}

void annotateDefined(const ast::OrvalinTopLevel& top) {
  std::set<std::string> defined;
  walk(top, [&](const ast::Node& n) {
    if (auto d = ast::as<ast::DefineArgType>(&n)) defined.insert(std::string(d->gid.lexeme()));
  });
  annotate(top, [&](const ast::IdExpression& id) {
    // A prefixed identifier is left unmarked even if its name equals a defined one.
    return !id.ps && defined.count(std::string(id.gid.lexeme())) > 0;
  });
}

void usePackagedUnits() {
  // The generator asks the newest knowledge base for proper unit names.
  static std::shared_ptr<info::BaseInfo> kb = info::BaseInfo::create(core::BaseResourcesPackaged::instance());
  (void)kb;
}

std::string xmlOf(std::string_view source) {
  usePackagedUnits();
  auto top = parseOrFail(source);
  if (!top) return "";
  annotateDefined(*top);
  return xml::Orvalin2Xml::apply(*top, false);
}

std::string xmllintProblems(const std::string& xml) {
  namespace fs = std::filesystem;
  // The process id keeps test programs running side by side apart, but calls within one process
  // share the file and must not overlap.
  fs::path p = fs::temp_directory_path() / ("ov-xmllint-" + std::to_string(::getpid()) + ".xml");
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // command reads it.
  std::ofstream(p, std::ios::binary) << xml;
  std::string cmd = "xmllint --noout --nonet '" + p.string() + "' 2>&1";
  std::string out;
  if (FILE* f = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    int rc = ::pclose(f);
    // Warnings (the format's namespace names are relative URIs) pass.
    if (rc == 0) out.clear();
    else if (out.empty()) out = "xmllint exit " + std::to_string(rc);
  } else {
    out = "cannot run xmllint";
  }
  fs::remove(p);
  return out;
}

}  // namespace orvalin::xmltest
