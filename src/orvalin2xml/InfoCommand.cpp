/*
 * Prints the reports selected by the command's options, all drawn from the one BaseInfo of a
 * single facade. runInfo calls them in a fixed order and folds their bool results into the exit
 * status; a report without a result cannot fail the run. A lookup that finds nothing prints a
 * message and returns false, while several listings print what they have and then return whether
 * their table loaded. Names and ids taken from maps and definition lists are sorted by UTF-16 code
 * units first, so the output does not depend on storage order.
 */
#include "orvalin2xml/InfoCommand.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/OrvalinCore.h"
#include "core/cutil/CodeUnitOrder.h"
#include "core/cutil/Console.h"
#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"
#include "core/info/BaseInfo.h"
#include "core/info/ComponentMan.h"
#include "core/info/KelvaneDefs.h"
#include "core/info/common/TextMatch.h"
#include "core/info/skarvo/ElementUriMan.h"
#include "core/info/skarvo/units/UnitMan.h"
#include "core/info/skarvo/universal/UniversalObject.h"
#include "core/pprint/PPrint.h"
#include "core/source/SourceText.h"
#include "orvalin2xml/CoreChoice.h"

namespace orvalin::ox {

using cutil::green;
using cutil::printLine;

namespace {

std::string lightGreen(std::string_view text) { return cutil::colored(text, cutil::Color::LightGreen); }

// Every line that begins with blanks or control characters followed by "|"
// loses that beginning through the "|".
std::string stripMargin(std::string_view text) {
  std::string out;
  size_t start = 0;
  // The bound is inclusive, so a text ending in a line feed gets one last, empty pass that adds
  // nothing. Setting start to end + 1 then moves it past the size and ends the loop, for an empty
  // text too.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    size_t i = 0;
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= 0x20) ++i;
    // Only the first bar goes, and a line without one keeps its blanks: "  a\n  | b" becomes "
    // a\n b".
    if (i < line.size() && line[i] == '|') line.remove_prefix(i + 1);
    out += line;
    // A line feed is copied only where one was found, so the result ends with a line break exactly
    // when the input does.
    if (end < text.size()) out += '\n';
    start = end + 1;
  }
  return out;
}

std::string prettyValue(const auto& value, int32_t maxLines = 500) {
  pprint::Options options;
  options.maxLines = maxLines;
  return pprint::pretty(value, options);
}

// The entries of a map in UTF-16 code-unit order, the order the reports list
// names in; the map's own byte order differs for characters beyond U+FFFF.
template <class Map> std::vector<typename Map::const_iterator> inCodeUnitOrder(const Map& map) {
  // The vector holds iterators, not copies of the entries: the map must outlive it and stay
  // unchanged while it is in use.
  std::vector<typename Map::const_iterator> entries;
  entries.reserve(map.size());
  for (auto it = map.begin(); it != map.end(); ++it) entries.push_back(it);
  // For example, U+FF5E sorts before U+1F600 by UTF-8 bytes (EF is below F0) but after it by code
  // units, since U+1F600 starts with the surrogate D83D.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return cutil::codeUnitLess(a->first, b->first); });
  return entries;
}

}  // namespace

std::string elementUriStr(const info::ElementURI& e) {
  // The first line has no bar and keeps its two blanks; each later label gets the same two from
  // the blanks that follow its bar. No line break ends the text, so callers choose the separator.
  return stripMargin("  ID:          " + green(e.id) + "\n|  Name:        " + green(e.name) +
                     "\n|  elementType: " + e.elementType + "\n|  unitId:      " + e.unitId +
                     "\n|  description: " + e.description.value_or("?"));
}

std::string kelvaneDef2String(const info::KelvaneDef& d) {
  std::string out = "  ";
  if (d.isBehavior()) out += lightGreen(d.qid.toString()) + "  (behavior)";
  else out += green(d.qid.toString());
  // The two optional fields take a line only when set, so a definition prints as one to three
  // lines.
  if (d.unitType) out += "\n    unitType: " + *d.unitType;
  if (d.baseUnit) out += "\n    baseUnit: " + *d.baseUnit;
  return out;
}

namespace {

// Each report says whether it did its work: found what it was asked for, in
// tables that loaded.

bool showModules(info::BaseInfo& kb) {
  const auto table = kb.elementUriMan().allNamespaces();
  printLine("");
  printLine("Modules:");
  size_t shown = 0;
  for (const auto& entry : inCodeUnitOrder(*table)) {
    const auto& [key, components] = *entry;
    // The word is searched for anywhere in the key. Skipped modules are not counted either, so the
    // total below equals the number of lines printed and can be smaller than the table.
    if (key.find("deprecated") != std::string::npos || components.empty()) continue;
    printLine("  " + green(key.empty() ? "(empty)" : key) + "  (" + std::to_string(components.size()) + ")");
    ++shown;
  }
  printLine("total modules: " + std::to_string(shown));
  // The listing and its total are printed whether or not the table loaded; only this result tells
  // the two cases apart.
  return kb.elementUriMan().hasTable();
}

bool showModule(info::BaseInfo& kb, const std::string& name) {
  std::string key = name;
  while (!key.empty() && key.back() == '/') key.pop_back();
  // Keys are looked up with exactly one slash at the end, so "a", "a/" and "a//" all search for
  // "a/". The message for an unknown module still shows the name as the user typed it.
  key += '/';
  const auto table = kb.elementUriMan().allNamespaces();
  const auto dir = table->find(key);
  if (dir == table->end()) {
    printLine("No module by name: `" + name + "`");
    return false;
  }
  // The heading is the first block, so one join puts a blank line between it and the components
  // and leaves none at the end.
  std::vector<std::string> blocks{"Module: " + green(key)};
  for (const auto& entry : inCodeUnitOrder(dir->second)) {
    const auto& [component, elements] = *entry;
    std::vector<std::string> rendered;
    for (const info::ElementURI& e : elements) rendered.push_back(cutil::indent(elementUriStr(e), "  "));
    blocks.push_back("  " + green(component) + ":\n" + cutil::join(rendered, "\n\n"));
  }
  printLine(cutil::join(blocks, "\n\n"));
  // No hasTable() check is needed here: the entry was found in the table.
  return true;
}

void showBehaviors(info::BaseInfo& kb) {
  std::vector<std::string> ids = kb.kelvaneDefs().getBehaviorIds();
  cutil::sortByCodeUnits(ids);
  printLine("");
  printLine("Behaviors:");
  for (const std::string& id : ids) printLine("  " + green(id));
  printLine("total behaviors: " + std::to_string(ids.size()));
}

bool showBehavior(info::BaseInfo& kb, const std::string& id) {
  const auto behavior = kb.kelvaneDefs().getResolvedBehavior(id);
  if (!behavior) {
    printLine("No such behavior by ID: `" + id + "`");
    return false;
  }
  printLine("Behavior: " + green(id));
  printLine("ElementUris:");
  std::vector<std::string> rendered;
  for (const info::ElementURI& e : behavior->elementUris()) rendered.push_back(elementUriStr(e));
  printLine(cutil::join(rendered, "\n\n"));
  printLine("total ElementUris: " + std::to_string(behavior->elementUris().size()));
  // The behavior is looked up in kelvaneDefs(), a different source from the element table. Without
  // that table the run fails even though the behavior was found and printed.
  return kb.elementUriMan().hasTable();
}

void showComponentDefs(const std::vector<info::CID>& ids, std::string_view totalLabel) {
  for (const info::CID& cid : ids) printLine("  " + green(cid.toString()));
  printLine(std::string(totalLabel) + std::to_string(ids.size()));
}

// Shared by the behavior and sensor reports: `lookup` takes a CID and yields an optional
// ComponentDef, and `kind` is the word put into the messages.
template <class Lookup>
bool showComponentDef(info::BaseInfo& kb, const std::string& id, std::string_view kind, Lookup lookup) {
  // Checked before fromString() is called, so a malformed id gets its own message and never
  // reaches the lookup.
  if (!info::CID::ok(id)) {
    printLine("Invalid ID for " + std::string(kind) + " definition: `" + id + "`");
    return false;
  }
  const std::optional<info::ComponentDef> def = lookup(info::CID::fromString(id));
  if (!def) {
    printLine("No " + std::string(kind) + " definition by ID: `" + id + "`");
    return false;
  }
  printLine(prettyValue(*def));
  printLine("ElementURIs: " + std::to_string(def->elementURIs.size()));
  return kb.elementUriMan().hasTable();
}

void showKelvaneDefs(info::BaseInfo& kb) {
  info::KelvaneDefs& defs = kb.kelvaneDefs();
  // Must come before getAllKelvaneDefs(), which would otherwise be read without this preparation
  // having been asked for.
  defs.prepareKelvaneDefsIfNotAlready();
  std::vector<info::KelvaneDef> all = defs.getAllKelvaneDefs();
  // The vector is this function's own, so sorting it leaves the stored definitions in their order.
  // Definitions with equal ids keep their relative order.
  std::stable_sort(all.begin(), all.end(), [](const info::KelvaneDef& a, const info::KelvaneDef& b) {
    return cutil::codeUnitLess(a.qid.toString(), b.qid.toString());
  });
  size_t behaviors = 0;
  for (const info::KelvaneDef& d : all) {
    if (d.isBehavior()) ++behaviors;
    printLine(kelvaneDef2String(d));
  }
  // Behaviors are part of the first number, not added to it: five definitions of which two are
  // behaviors print 5 and 2.
  printLine("total kelvaneDefs: " + std::to_string(all.size()) +
            ";  behaviors: " + std::to_string(behaviors));
}

bool showElementUri(info::BaseInfo& kb, const std::string& id) {
  // The whole id must match "([^:]*):(.*)", where "." takes no line end.
  const size_t colon = id.find(':');
  // The first colon splits the id, so "a:b:c" gives prefix "a" and rest "b:c". Either side may be
  // empty; an id without a colon is rejected.
  if (colon == std::string::npos ||
      info::textmatch::hasLineTerminator(std::string_view(id).substr(colon + 1))) {
    printLine("Invalid ID for KelvaneDef: `" + id + "`");
    return false;
  }
  const std::string prefix = id.substr(0, colon);
  const std::string rest = id.substr(colon + 1);
  OV_WARN("prefix=`{}` id=`{}`", prefix, rest);
  const info::QID qid(prefix, rest);
  // This lookup is printed whatever it yields and does not affect the result, which depends on the
  // ElementURI alone.
  printLine(prettyValue(kb.kelvaneDefs().getKelvaneDef(qid)));
  if (const auto element = kb.elementUriMan().getElementURI(qid)) {
    printLine(prettyValue(*element));
    return true;
  }
  printLine("No ElementURI by ID: `" + id + "`");
  return false;
}

bool showUnits(info::BaseInfo& kb) {
  const std::vector<units::UnitInfo> units = kb.unitMan().units();
  printLine("");
  printLine("Units:");
  for (const units::UnitInfo& u : units) {
    printLine("  name:         " + green(u.name));
    // A missing value leaves the label with nothing after it, so every unit takes the same number
    // of lines.
    printLine("  baseUnit:     " + u.baseUnit.value_or(""));
    printLine("  abbreviation: " + u.abbreviation.value_or(""));
    printLine("        ");
  }
  printLine("Total units: " + std::to_string(units.size()));
  return kb.unitMan().hasTable();
}

bool showAbbreviations(info::BaseInfo& kb) {
  const std::string star = cutil::red("*");
  // The groups below keep pointers into this vector, so it must not be changed or go away before
  // they are printed.
  const std::vector<units::UnitInfo> units = kb.unitMan().units();
  struct Group {
    std::string abbreviation;
    std::string sortKey;
    std::vector<const units::UnitInfo*> units;
  };
  std::vector<Group> groups;
  for (const units::UnitInfo& u : units) {
    // A unit without an abbreviation and one with an empty abbreviation fall into the same group,
    // labelled "(no abbrev)" below.
    const std::string abbreviation = u.abbreviation.value_or("");
    // The comparison is exact, so "m" and "M" form two groups. They share a lower-case sort key
    // and therefore end up next to each other.
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const Group& g) { return g.abbreviation == abbreviation; });
    if (it == groups.end()) {
      groups.push_back(Group{abbreviation, info::lowerCaseKey(abbreviation), {}});
      // push_back may move the groups and invalidate iterators, so the position is taken afresh
      // from the new end.
      it = groups.end() - 1;
    }
    it->units.push_back(&u);
  }
  // Groups whose abbreviations differ only in letter case keep table order.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& a, const Group& b) { return cutil::codeUnitLess(a.sortKey, b.sortKey); });
  printLine("");
  printLine("Unit abbreviations:");
  for (const Group& g : groups) {
    std::string label = g.abbreviation.empty() ? "(no abbrev)" : g.abbreviation;
    const int32_t width = core::utf16Length(label);
    // Padding is added before the color codes, which would otherwise count towards the width: "km"
    // gets 14 blanks. The test also keeps a label longer than 16 from turning into a huge unsigned
    // count.
    if (width < 16) label.append(static_cast<size_t>(16 - width), ' ');
    // An abbreviation shared by two or more units is ambiguous: its lines carry a red star and
    // blank lines set the group apart.
    const bool several = g.units.size() >= 2;
    const std::string marker = several ? star : " ";
    if (several) printLine("");
    for (const units::UnitInfo* u : g.units) printLine("  " + marker + " " + green(label) + " - " + u->name);
    if (several) printLine("");
  }
  return kb.unitMan().hasTable();
}

bool showUniversals(info::BaseInfo& kb) {
  const std::vector<std::string> names = kb.universalMan().universalNames();
  printLine("");
  printLine("Universals:");
  for (const std::string& name : names) printLine("  " + green(name));
  printLine("Total universals: " + std::to_string(names.size()));
  return kb.universalMan().hasTable();
}

}  // namespace

int runInfo(const InfoCmd& opts) {
  const std::shared_ptr<core::OrvalinCore> facade = getOrvalinCore(opts);
  info::BaseInfo& kb = *facade->baseInfo();

  // Every report runs; the run fails when one of them could not do its work.
  bool ok = true;
  // The compound assignment evaluates its right side even when ok is already false; a
  // short-circuiting && would skip the reports after the first failure.
  if (opts.showModules) ok &= showModules(kb);
  if (opts.showModule) ok &= showModule(kb, *opts.showModule);
  if (opts.showNamespaces) {
    // Passes 0 as maxLines in place of the default 500 that the other dumps use.
    printLine(prettyValue(*kb.elementUriMan().allNamespaces(), 0));
    ok &= kb.elementUriMan().hasTable();
  }
  // Returns nothing, like the id listings and the KelvaneDef listing below, so it leaves ok as it
  // was.
  if (opts.showBehaviors) showBehaviors(kb);
  if (opts.showBehavior) ok &= showBehavior(kb, *opts.showBehavior);
  if (opts.showBehaviorDefs)
    showComponentDefs(kb.componentMan().getBehaviorDefIds(), "total behavior definitions: ");
  if (opts.showBehaviorDef)
    ok &= showComponentDef(kb, *opts.showBehaviorDef, "behavior",
                           [&](const info::CID& cid) { return kb.componentMan().getBehaviorDef(cid); });
  if (opts.showSensorDefs)
    showComponentDefs(kb.componentMan().getSensorDefIds(), "total sensor definitions: ");
  if (opts.showSensorDef)
    ok &= showComponentDef(kb, *opts.showSensorDef, "sensor",
                           [&](const info::CID& cid) { return kb.componentMan().getSensorDef(cid); });
  if (opts.showKelvaneDefs) showKelvaneDefs(kb);
  if (opts.showElementURI) ok &= showElementUri(kb, *opts.showElementURI);
  if (opts.showUnits) ok &= showUnits(kb);
  if (opts.showAbbreviations) ok &= showAbbreviations(kb);
  if (opts.showUniversals) ok &= showUniversals(kb);
  return ok ? 0 : 1;
}

}  // namespace orvalin::ox
