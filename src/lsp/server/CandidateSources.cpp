// The candidate sources of the completion engine, one per kind of expected
// name. Each reads its inputs afresh: nothing is cached between requests.
#include <algorithm>
#include <chrono>

#include "core/cutil/CodeUnitOrder.h"
#include "core/cutil/DirectoryWalk.h"
#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"
#include "core/dsl/Symbols.h"
#include "core/info/BaseInfo.h"
#include "core/info/KelvaneDefs.h"
#include "core/info/skarvo/units/UnitMan.h"
#include "core/parsing/ast/Ast.h"
#include "core/session/CompileSession.h"
#include "lsp/server/CompletionKinds.h"
#include "lsp/server/Completions.h"

namespace orvalin::lsp {

namespace {

// Takes the texts by value and sorts that copy, so the caller's own list keeps its order.
std::vector<std::string> sortedByCodeUnits(std::vector<std::string> texts) {
  cutil::sortByCodeUnits(texts);
  return texts;
}

// Needs a string "label" in every item: the const operator[] of nlohmann-json must not be given a
// missing key. The sort is stable, so items with equal labels stay in the order they were added.
void sortByLabel(std::vector<Json>& items) {
  std::stable_sort(items.begin(), items.end(), [](const Json& a, const Json& b) {
    return cutil::codeUnitLess(a["label"].get_ref<const std::string&>(),
                               b["label"].get_ref<const std::string&>());
  });
}

// The base unit is passed in the Markdown slot, because its backquotes are Markdown; the plain
// documentation stays unset.
Json newCiUnit(const std::string& label, const std::optional<std::string>& detail,
               const std::optional<std::string>& baseUnit) {
  std::optional<std::string> doc;
  if (baseUnit) doc = "Base unit: `" + *baseUnit + "`";
  return Completions::newCi(label, kCompletionUnit, detail, std::nullopt, doc);
}

}  // namespace

// The two values of `outputsOnly` split the elements into disjoint halves: true keeps the
// "OutputURI" ones, false keeps all the others. A behavior that does not resolve gives an empty
// list, not an error.
std::vector<Json> Completions::getBehaviorSettingCompletions(const std::string& behaviorId,
                                                             bool outputsOnly) {
  auto resolved = facade()->kelvaneDefs()->getResolvedBehavior(behaviorId);
  if (!resolved) return {};
  OV_DEBUG("resolvedBehavior: behaviorId={}", behaviorId);
  // Sorts pointers instead of copying the elements; they must stay valid until the items are
  // built, so `resolved` has to outlive them.
  std::vector<const info::ElementURI*> kept;
  for (const info::ElementURI& e : resolved->elementUris())
    if ((e.elementType == "OutputURI") == outputsOnly) kept.push_back(&e);
  std::stable_sort(kept.begin(), kept.end(), [](const info::ElementURI* a, const info::ElementURI* b) {
    return cutil::codeUnitLess(a->name, b->name);
  });
  std::vector<Json> items;
  for (const info::ElementURI* e : kept)
    items.push_back(
        newCi(e->name, kCompletionConstant, e->elementType + " (" + e->unitId + ")", e->description));
  return items;
}

std::vector<Json> Completions::getBehaviorCompletions() {
  auto defs = facade()->kelvaneDefs();
  defs->prepareKelvaneDefsIfNotAlready();
  std::vector<Json> items;
  for (const std::string& id : defs->getBehaviorIds()) items.push_back(newCi(id, kCompletionConstant));
  return items;
}

// Compiles the inserted mission by itself and offers the names in its settings table. A script
// that is not found, or one that does not compile, gives an empty list, so a broken insert does
// not fail the request.
std::vector<Json> Completions::getLhsInInsertCompletions(const std::string& insertId) {
  std::string name = cutil::addExtension(insertId, ".orvalin");
  auto f = facade();
  auto script = f->resolveMissionScript(name);
  if (!script) return {};
  auto source = dsl::makeSource(script->contents, name);
  core::CompileResultPtr result;
  {
    // The caller holds this lock already; taking it again on the same thread works because it is
    // re-entrant.
    auto lock = core::CompileSession::lock();
    result = f->compile(source, false);
  }
  const auto* success = result->asCompileSuccess();
  if (!success || !success->info || !success->info->symbols) return {};
  std::vector<Json> items;
  for (const auto& [settingName, entry] : success->info->symbols->settings)
    items.push_back(newCi(settingName, kCompletionField));
  return items;
}

std::vector<Json> Completions::getInsertFileCompletions() {
  std::string dir = context_.missionDir ? context_.missionDir() : std::string();
  OV_DEBUG("missionDir={}", dir);
  std::vector<Json> items;
  // The steady clock keeps the budget right when the system time is changed during the walk.
  const auto start = std::chrono::steady_clock::now();
  const auto budget = context_.walkBudget;
  bool cancelled = false;
  bool overBudget = false;
  // Records why it said stop, so that the log lines after the walk can tell a cancelled request
  // from a spent budget. With a budget of 2000 ms, a call at 2000 ms already stops.
  auto stop = [&] {
    cancelled = RequestScope::ended();
    overBudget = std::chrono::steady_clock::now() - start >= budget;
    return cancelled || overBudget;
  };
  cutil::traverseDirectory(
      dir, ".orvalin", [](const std::string&) { return true; },
      [&items](const std::string& path) {
        // The extension dropped here is the one getLhsInInsertCompletions adds back to find the
        // script.
        items.push_back(newCi(cutil::removeExtension(path), kCompletionConstant));
      },
      cutil::WalkBounds{true, stop});
  if (cancelled) OV_DEBUG("insert-file walk of {} stopped: the request is cancelled", dir);
  else if (overBudget)
    OV_INFO("insert-file walk of {} stopped after {} ms with {} files", dir, budget.count(), items.size());
  return items;
}

// Names go in first, abbreviations second, and the stable sort then mixes them by label. Where an
// abbreviation equals a name, the name's item stays in front, and it is the one
// distinctCompletionItems keeps.
std::vector<Json> Completions::getUnitCompletions() {
  std::vector<units::UnitInfo> units = facade()->baseInfo()->unitMan().units();
  std::vector<Json> items;
  for (const units::UnitInfo& u : units) items.push_back(newCiUnit(u.name, std::nullopt, u.baseUnit));
  for (const units::UnitInfo& u : units) {
    // An abbreviation with a blank cannot be written as one unit name.
    if (u.abbreviation && u.abbreviation->find(' ') == std::string::npos)
      items.push_back(newCiUnit(*u.abbreviation, u.name, u.baseUnit));
  }
  sortByLabel(items);
  return items;
}

std::vector<Json> Completions::durationCompletions() {
  std::vector<Json> items;
  for (const char* d : {"P5M", "P15M", "P1H", "P1H30M", "P3H"})
    items.push_back(newCi(d, kCompletionConstant, std::string("(example of duration)")));
  return items;
}

std::vector<Json> Completions::identifierCompletions() { return {snippets().universal}; }

// With `nameOnly` the bare service name is offered, for a place where just the name is expected;
// otherwise the item carries the "service=" key too.
void Completions::addServices(bool nameOnly, std::vector<Json>& items) {
  for (const std::string& s : sortedByCodeUnits(ast::sendDataServices()))
    addCi(newCi(nameOnly ? s : "service=" + s, kCompletionConstant), items);
}

// The quotes belong to the label in both forms: a strategy s is offered as "s" or as strategy="s".
void Completions::addStrategies(bool nameOnly, std::vector<Json>& items) {
  for (const std::string& s : sortedByCodeUnits(ast::readStrategies())) {
    std::string quoted = "\"" + s + "\"";
    addCi(newCi(nameOnly ? quoted : "strategy=" + quoted, kCompletionConstant), items);
  }
}

// Sorting comes before addCi because addCi numbers items by their place, and that number becomes
// the sort text.
void Completions::addSeverities(std::vector<Json>& items) {
  for (const std::string& s : sortedByCodeUnits(ast::syslogSeverities()))
    addCi(newCi(s, kCompletionConstant), items);
}

}  // namespace orvalin::lsp
