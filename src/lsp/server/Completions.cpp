/*
 * Turns the labels a failed compile expected into completion items. A request first tries the
 * stored failure; if that does not lie on the cursor's line, the text before the cursor is
 * compiled and its failure is tried the same way. The expected list then goes through
 * PriorityBuilder, which picks the kind of name wanted, and the switch on that kind calls the
 * candidate sources. addCi numbers the items in the order added, and repeated labels are dropped
 * last. The snippet table is the state requests share, guarded by the engine's own mutex.
 */
#include "lsp/server/Completions.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "core/cutil/Console.h"
#include "core/cutil/Logger.h"
#include "core/info/BaseInfo.h"
#include "core/info/KelvaneDefs.h"
#include "core/info/skarvo/universal/UniversalObject.h"
#include "core/session/CompileSession.h"
#include "core/source/Position.h"
#include "core/source/SourceText.h"
#include "lsp/server/CompletionKinds.h"
#include "lsp/server/Params.h"
#include "lsp/server/Priority.h"

namespace orvalin::lsp {

namespace {

/// A short form of a result for the log: the whole tree of a success of a
/// long text would cost more than the completion itself.
std::string brief(const core::CompileResult& result) {
  if (const auto* f = result.asFailure()) {
    std::string list;
    for (const std::string& l : f->expectedList) list += (list.empty() ? "" : ",") + l;
    return fmt::format("CompileResultFailure({}, expectedList=[{}])", f->position.toString(), list);
  }
  return result.asCompileSuccess() ? "CompileResultSuccess" : "ParseResultSuccess";
}

// A non-empty listing starts with a line feed, which the callers cut off with substr(1).
std::string listing(const std::vector<Json>& items) {
  std::string out;
  for (const Json& ci : items) out += "\n  => `" + ci.value("label", std::string()) + "`";
  return out;
}

}  // namespace

Completions& Completions::instance() {
  // A function-local static is made once even when first calls race.
  static Completions engine{[] {
    OV_DEBUG("creating Completions.instance");
    // Both lambdas ask OVCompiler again on every call, so an engine made before initialize still
    // finds the facade once there is one.
    return Context{[] { return OVCompiler::instance().orvalin(); },
                   [] { return OVCompiler::instance().getMissionDirForInsertFileCompletions(); }};
  }()};
  return engine;
}

Completions::Completions(Context context) : context_(std::move(context)) {}

// Returns a shared pointer, so the facade stays alive for as long as the caller keeps it.
std::shared_ptr<core::OrvalinCore> Completions::facade() const {
  auto f = context_.facade ? context_.facade() : nullptr;
  if (!f) throw std::runtime_error("the server is not initialized yet");
  return f;
}

std::vector<Json> Completions::getCompletionItems(const Json& params, const std::string& text,
                                                  const std::optional<OVCompileResult>& last) {
  OV_TRACE("getCompletionItems: completionParams={}", printable(params));
  params::Position pos = params::position(params);
  facade();  // before initialize nothing can be served
  // Lines count from 1 like a failure's position; the column stays the
  // number of characters before the cursor.
  int32_t line = pos.line == std::numeric_limits<int32_t>::max() ? pos.line : pos.line + 1;
  int32_t col = pos.character;
  OV_DEBUG("getCompletionItems: line,col={},{}", line, col);
  if (last && last->compileResult) {
    // A stored failure on another line says nothing about what may stand at the cursor, so it
    // falls through to the truncated compile.
    if (const auto* failure = last->compileResult->asFailure(); failure && useFailure(*failure, line))
      return getCompletionItems(std::optional<std::vector<std::string>>(failure->expectedList));
  }
  return doTruncatedCompile(line, col, text);
}

bool Completions::useFailure(const core::CompileResultFailure& failure, int32_t line) {
  if (failure.expectedList.empty()) return false;
  OV_DEBUG("CRF: line={} col={}", failure.position.line, failure.position.col);
  // The failure of an empty text sits at Position(0,0); it lies on line 1.
  return std::max(failure.position.line, 1) == line;
}

// Cuts the text at the cursor, so that the compile tends to fail right there and report what it
// expected next.
core::CompileResultPtr Completions::compileTruncated(const std::string& text, int32_t line, int32_t col) {
  int32_t index = cutil::computeIndexFromPosition(text, line, col);
  core::SourceText st(text);
  OV_DEBUG("compiling truncated until index={}  (line={}, col={}):\n    ⟨{}⟩⟨{}⟩\n", index, line, col,
           cutil::yellow(escape(st.substr16(std::max(0, index - 30), std::max(0, index)))),
           cutil::yellow(escape(st.substr16(std::max(0, index), std::max(0, index) + 30))));
  // `index` is not a byte offset, so toByte converts it before the cut: a two-byte UTF-8 character
  // before the cursor would otherwise shift the cut. An index of 0 or less compiles an empty text.
  std::string truncated = index >= 1 ? text.substr(0, st.toByte(index)) : std::string();
  auto source = dsl::makeSource(std::move(truncated), "");
  core::CompileResultPtr result;
  {
    auto lock = core::CompileSession::lock();
    result = facade()->compile(source, false);
  }
  OV_DEBUG("cr = {}", brief(*result));
  return result;
}

std::vector<Json> Completions::doTruncatedCompile(int32_t line, int32_t col, const std::string& text) {
  core::CompileResultPtr result = compileTruncated(text, line, col);
  // The failure kept only when it may serve this line (collectCrfToUse).
  std::optional<std::vector<std::string>> expected;
  if (const auto* failure = result->asFailure(); failure && useFailure(*failure, line))
    expected = failure->expectedList;
  return getCompletionItems(expected);
}

// No list and an empty list both give no items; just the log tells them apart.
std::vector<Json> Completions::getCompletionItems(
    const std::optional<std::vector<std::string>>& expectedListOpt) {
  if (expectedListOpt) {
    std::string shown;
    for (const std::string& l : *expectedListOpt) shown += "\n  -> `" + l + "`";
    OV_DEBUG("expectedListOpt = Some({})", shown);
  } else {
    OV_DEBUG("expectedListOpt = None");
  }
  std::vector<Json> items;
  if (expectedListOpt && !expectedListOpt->empty()) items = getCompletionItems(*expectedListOpt);
  // Runs after the sort texts are stamped. A dropped repeat leaves a gap in the numbers, which
  // does not change the order.
  items = distinctCompletionItems(std::move(items));
  OV_DEBUG("added completion items {}", items.size());
  if (!items.empty() && items.size() < 20) OV_DEBUG("\n{}", listing(items).substr(1));
  // substr(1) on an empty string throws std::out_of_range, hence the 0 when there are no items.
  OV_TRACE("{} completions:\n{}", items.size(), listing(items).substr(items.empty() ? 0 : 1));
  return items;
}

std::vector<Json> Completions::getCompletionItems(const std::vector<std::string>& expectedList) {
  std::vector<Json> items;
  // Sources return items without a sort text; addCi stamps them here, so the numbers run on across
  // everything added to this list.
  auto addAll = [&items](std::vector<Json> found) {
    for (Json& ci : found) addCi(std::move(ci), items);
  };
  // `priority` holds the kind that won and its argument, such as a behavior id; `rest` holds the
  // labels the cases below still look at.
  auto [priority, rest] = PriorityBuilder::get(expectedList);
  using Kind = Priority::Kind;
  switch (priority.kind) {
    case Kind::Severity:
      addSeverities(items);
      // Where a service may also stand here, the services follow the severities; the second lookup
      // on `rest` finds that out.
      if (PriorityBuilder::get(rest).first.kind == Kind::Service) addServices(false, items);
      break;
    case Kind::Service:
      addServices(false, items);
      break;
    case Kind::ServiceName:
      addServices(true, items);
      break;
    case Kind::Strategy:
      for (const std::string& l : rest) {
        if (l == "id") {
          // Added before the strategies, so it sorts above them. The snippet table must have an
          // entry for "id", because the pointer is used directly.
          addCi(*snippets().find("id"), items);
          break;
        }
      }
      addStrategies(false, items);
      break;
    case Kind::StrategyName:
      addStrategies(true, items);
      break;
    case Kind::BehaviorId:
      addAll(getBehaviorCompletions());
      break;
    case Kind::SettingIdentifier:
      addAll(getBehaviorSettingCompletions(priority.arg, false));
      break;
    case Kind::OutputArgRhs:
      addAll(getBehaviorSettingCompletions(priority.arg, true));
      break;
    case Kind::Filename4insert:
      addAll(getInsertFileCompletions());
      break;
    case Kind::LhsInInsert:
      addAll(getLhsInInsertCompletions(priority.arg));
      break;
    case Kind::Unit:
      addAll(getUnitCompletions());
      break;
    // No kind took the list, so the labels are handled one by one: a keyword snippet if there is
    // one, then the placeholder labels, else the label itself as a plain item.
    case Kind::None:
      for (const std::string& label : rest) {
        if (const Json* s = snippets().find(label)) {
          addCi(*s, items);
        } else if (label == "<:duration") {
          addAll(durationCompletions());
        } else if (label == "[identifier]") {
          addAll(identifierCompletions());
        } else if (label == "$" || label == "%" || label == "1" || label == "\"") {
          // Nothing worth offering stands for these.
        } else {
          addCi(Json{{"label", label}}, items);
        }
      }
      break;
  }
  return items;
}

// The number is the list size before the append: the first item gets _sort0000000, the twelfth
// _sort0000011. Clients compare these as text, so the zero padding keeps number order up to ten
// million items.
void Completions::addCi(Json item, std::vector<Json>& items) {
  item["sortText"] = fmt::format("_sort{:07d}", items.size());
  items.push_back(std::move(item));
}

Json Completions::newCi(const std::string& label, int kind, const std::optional<std::string>& detail,
                        const std::optional<std::string>& plainDoc,
                        const std::optional<std::string>& markdownDoc) {
  Json ci{{"label", label}, {"kind", kind}};
  if (detail) ci["detail"] = *detail;
  if (plainDoc) ci["documentation"] = *plainDoc;
  if (markdownDoc) ci["documentation"] = Json{{"kind", "markdown"}, {"value", *markdownDoc}};
  return ci;
}

// The first item with a label wins. Items without a label count as having an empty one, so at most
// one of them stays.
std::vector<Json> Completions::distinctCompletionItems(std::vector<Json> items) {
  std::unordered_set<std::string> seen;
  std::vector<Json> kept;
  kept.reserve(items.size());
  for (Json& ci : items) {
    if (seen.insert(ci.value("label", std::string())).second) kept.push_back(std::move(ci));
  }
  return kept;
}

std::string Completions::escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out;
}

// If the facade is missing, the throw leaves snippets_ unset and the next call tries again. Once
// built, the table is not replaced, so the returned reference stays good after the mutex is
// released.
const Snippets& Completions::snippets() {
  std::lock_guard lock(mutex_);
  if (!snippets_) {
    auto f = facade();
    std::vector<std::string> behaviorIds = f->kelvaneDefs()->getBehaviorIds();
    std::vector<std::string> universals = f->baseInfo()->universalMan().universalNames();
    snippets_ = Snippets::build(behaviorIds, universals);
  }
  return *snippets_;
}

}  // namespace orvalin::lsp
