#include "core/OrvalinCore.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <unordered_set>

#include "core/cutil/Logger.h"
#include "core/cutil/StackThread.h"
#include "core/cutil/Text.h"
#include "core/dsl/NameResolver.h"
#include "core/dsl/Symbols.h"
#include "core/dsl/ValidationEntry.h"
#include "core/info/BaseInfo.h"
#include "core/session/CompileSession.h"
#include "core/session/Missions.h"
#include "core/source/SourceText.h"
#include "core/xml/Orvalin2Xml.h"

namespace orvalin::core {

namespace syntax {

namespace {

// A quoted literal as the engine renders it: '"', any characters but line
// breaks, '"'.
bool isQuotedLiteral(std::string_view label) {
  if (label.size() < 2 || label.front() != '"' || label.back() != '"') return false;
  std::string_view inner = label.substr(1, label.size() - 2);
  for (size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (c == '\n' || c == '\r') return false;
    // NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR end a line too.
    if (inner.compare(i, 2, "\xC2\x85") == 0 || inner.compare(i, 3, "\xE2\x80\xA8") == 0 ||
        inner.compare(i, 3, "\xE2\x80\xA9") == 0)
      return false;
  }
  return true;
}

std::vector<std::string> dedupe(std::vector<std::string> items) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> out;
  out.reserve(items.size());
  for (auto& s : items)
    if (seen.insert(s).second) out.push_back(std::move(s));
  return out;
}

}  // namespace

std::optional<std::string> translateLabel(std::string_view label) {
  struct Exact {
    std::string_view label;
    std::optional<std::string_view> result;
  };
  static constexpr Exact kExact[] = {
      {"filter", std::nullopt},   {R"("#")", std::nullopt},     {R"("\n")", std::nullopt},
      {R"([ \t])", std::nullopt}, {R"([ \t\n])", std::nullopt}, {R"("\"")", "\""},
      {R"("\"\"\"")", "\"\"\""},  {R"("_")", "[identifier]"},   {"[a-z]", "[identifier]"},
      {"[A-Z]", "[identifier]"},
  };
  for (const auto& e : kExact)
    if (e.label == label) {
      if (!e.result) return std::nullopt;
      return std::string(*e.result);
    }
  if (isQuotedLiteral(label)) return std::string(label.substr(1, label.size() - 2));
  return std::string(label);
}

std::vector<std::string> toSeq(const std::vector<std::string>& labelsMostRecentFirst) {
  return dedupe(std::vector<std::string>(labelsMostRecentFirst.rbegin(), labelsMostRecentFirst.rend()));
}

std::vector<std::string> translateForExpected(const std::vector<std::string>& labels) {
  std::vector<std::string> out;
  out.reserve(labels.size());
  for (const auto& l : labels)
    if (auto t = translateLabel(l)) out.push_back(std::move(*t));
  return dedupe(std::move(out));
}

std::string foundAt(const SourceText& text, int32_t index) {
  return text.substr16(index, index > INT32_MAX - 10 ? INT32_MAX : index + 10);
}

std::shared_ptr<const CompileResultFailure> dissectFailure(const OrvalinSourcePtr& source,
                                                           const SyntaxFailure& failure, std::string found) {
  std::vector<std::string> expectedList = translateForExpected(toSeq(failure.labels));
  std::string expected = cutil::join(expectedList, " | ");
  return std::make_shared<const CompileResultFailure>("", source, true, source->positionOf(failure.index),
                                                      std::move(expected), std::move(found), "", failure.msg,
                                                      std::move(expectedList), nullptr, nullptr);
}

}  // namespace syntax

}  // namespace orvalin::core

// ---------------------------------------------------------------- facade

namespace orvalin::core {

void OrvalinCore::setBaseResources(std::shared_ptr<const BaseResources> provider) {
  CompileSession::instance().setBaseResources(std::move(provider));
}

std::shared_ptr<OrvalinCore> OrvalinCore::create() {
  CompileSession& session = CompileSession::instance();
  if (!session.baseResourcesWasSet()) throw std::invalid_argument("requirement failed");
  return std::make_shared<OrvalinCore>(session.baseResources());
}

OrvalinCore::OrvalinCore(std::shared_ptr<const BaseResources> provider)
    : baseResources_(std::move(provider)),
      baseInfo_(info::BaseInfo::create(baseResources_)),
      kelvaneDefs_(baseInfo_->kelvaneDefsPtr()) {}

namespace {

// A compile that does not hold the lock yet moves to a thread whose stack
// reaches the grammar's nesting bound. One that holds it runs where it is:
// the lock belongs to the thread, and moving would wait for it for ever.
bool moveToCompileStack() {
  return !CompileSession::heldByThisThread() && cutil::currentStackBytes() < cutil::kCompileStackBytes;
}

// The failure record an error of the check carries: only an inserted
// mission's compile on a facade (FacadeInsertCompiler) makes one.
FailurePtr nestedFailure(const dsl::NestedFailurePtr& nested) {
  if (!nested) return nullptr;
  FailurePtr failure = std::dynamic_pointer_cast<const CompileResultFailure>(nested);
  if (!failure) throw std::logic_error("a nested failure that no compile made");
  return failure;
}

}  // namespace

CompileResultPtr OrvalinCore::compile(const OrvalinSourcePtr& source, bool syntaxOnly,
                                      xml::XmlSink* xmlSink) {
  if (moveToCompileStack()) {
    CompileResultPtr result;
    cutil::runWithStack(cutil::kCompileStackBytes, [&] { result = compile(source, syntaxOnly, xmlSink); });
    return result;
  }
  // Every front-end compile, syntax-only too, starts by clearing the
  // validator's record of inserted missions, so an entry left by a compile
  // that ended abnormally never outlives it; compileReentrant keeps the record.
  auto lock = CompileSession::lock();
  CompileSession::instance().clearInsertionRecord();
  SyntaxOutcome outcome = doSyntax(source);
  if (outcome.failure) return outcome.failure;
  if (syntaxOnly) return std::make_shared<const ParseResultSuccess>(outcome.topLevel);
  return doSemantic(source, outcome.topLevel, xmlSink);
}

CompileResultPtr OrvalinCore::compileReentrant(const OrvalinSourcePtr& source) {
  if (moveToCompileStack()) {
    CompileResultPtr result;
    cutil::runWithStack(cutil::kCompileStackBytes, [&] { result = compileReentrant(source); });
    return result;
  }
  auto lock = CompileSession::lock();
  OV_DEBUG("compileReentrant {}", source->filename);
  SyntaxOutcome outcome = doSyntax(source);
  if (outcome.failure) return outcome.failure;
  return doSemantic(source, outcome.topLevel);
}

CompileResultPtr OrvalinCore::doSemantic(const OrvalinSourcePtr& source, const TopLevelPtr& topLevel,
                                         xml::XmlSink* xmlSink) {
  // Unit comparisons read the newest unit table; this knowledge base's unit
  // manager must be the one published even when no unit name is looked up.
  baseInfo_->unitMan();
  auto nr = std::make_shared<dsl::NameResolver>(baseInfo_, [](std::string_view reference) {
    return Missions::instance().resolveMissionText(reference);
  });
  dsl::AstValidationResult checked = dsl::validateTopLevel(topLevel, source, nr, insertCompiler());
  if (auto* failed = std::get_if<dsl::FailureAstValidationResult>(&checked)) {
    const dsl::EFMI& e = failed->efmi;
    return std::make_shared<const CompileResultFailure>(e.errCode, source, false, source->positionOf(e.index),
                                                        e.expected, e.found, e.lexeme.value_or(""), e.found,
                                                        e.expectedList, topLevel, nestedFailure(e.nested));
  }
  auto info = std::make_shared<const dsl::AstValidationInfo>(nr->astValidationInfo());
  std::string xmlText;
  try {
    // Pieces of a quarter megabyte: a sink that writes them in the background
    // holds two at a time, no more memory than one piece of a megabyte.
    if (xmlSink) xml::Orvalin2Xml::applyTo(*topLevel, true, *xmlSink, size_t{256} << 10);
    else xmlText = xml::Orvalin2Xml::apply(*topLevel, true);
  } catch (const xml::GenerationError& e) {
    // A tree the generator cannot write is a failed compile, never a
    // half-written mission.
    std::string message = e.what();
    int32_t index = e.index().value_or(0);
    if (!e.index() && !e.offendingBytes().empty()) {
      // A character the document cannot carry: point at it in the source.
      size_t at = source->text.find(e.offendingBytes());
      if (at != std::string::npos) index = SourceText(std::string(source->text)).toUtf16(at);
    }
    return std::make_shared<const CompileResultFailure>(e.errCode(), source, false, source->positionOf(index),
                                                        "", message, "", message, std::vector<std::string>{},
                                                        topLevel, nullptr);
  } catch (const std::exception& e) {
    std::string message = std::string("Internal error of the mission XML generator: ") + e.what();
    return std::make_shared<const CompileResultFailure>("Internal error", source, false,
                                                        source->positionOf(0), "", message, "", message,
                                                        std::vector<std::string>{}, topLevel, nullptr);
  }
  return std::make_shared<const CompileResultSuccess>(topLevel, nr, std::move(info), std::move(xmlText));
}

std::optional<MissionScript> OrvalinCore::resolveMissionScript(std::string_view name) const {
  std::optional<std::string> text = Missions::instance().resolveMissionSource(name);
  if (!text) return std::nullopt;
  return MissionScript{std::string(name), std::move(*text)};
}

namespace {

class FacadeInsertCompiler final : public dsl::InsertCompiler {
 public:
  dsl::InsertedCompile compileInserted(const OrvalinSourcePtr& source) override {
    CompileResultPtr result = OrvalinCore::create()->compileReentrant(source);
    dsl::InsertedCompile compiled;
    if (!result) return compiled;
    if (const CompileResultFailure* failure = result->asFailure()) {
      compiled.failure = dsl::NestedFailurePtr(result, failure);  // shares the result's ownership
    } else if (const CompileResultSuccess* success = result->asCompileSuccess()) {
      compiled.topLevel = success->topLevel;
      compiled.info = success->info;
    }
    compiled.result = std::move(result);
    return compiled;
  }
  std::optional<MissionScript> resolveMissionScript(std::string_view name) override {
    std::optional<std::string> text = Missions::instance().resolveMissionSource(name);
    if (!text) return std::nullopt;
    return MissionScript{std::string(name), std::move(*text)};
  }
};

}  // namespace

dsl::InsertCompiler& OrvalinCore::insertCompiler() {
  static FacadeInsertCompiler compiler;
  return compiler;
}

void OrvalinCore::reloadBaseInfo() {
  // Not while a compile reads the tables.
  auto lock = CompileSession::lock();
  baseInfo_->loadBaseInfo();
}

}  // namespace orvalin::core
