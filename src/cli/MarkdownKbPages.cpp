#include "cli/MarkdownKbPages.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/cutil/CodeUnitOrder.h"
#include "core/cutil/Text.h"
#include "core/info/skarvo/ElementUriMan.h"

namespace orvalin::cli::kbpages {

namespace {

// Values are inserted as written: a description line that begins with "|"
// (a table row) must reach the page unchanged, so no margin strip runs over
// these texts.
std::string elementMarkdown(const info::ElementURI& e) {
  std::string out = "### " + e.name + "\n\n- Unit: `" + e.unitId + "`\n- Type: `" + e.elementType + "`\n\n";
  if (e.description) out += "```\n" + cutil::formatFreeContents(*e.description) + "\n```\n";
  return out;
}

std::string elementsMarkdown(const std::vector<info::ElementURI>& elements) {
  if (elements.empty()) return "(_None_)";
  return cutil::join(elements, "\n\n---\n\n", [](const info::ElementURI& e) { return elementMarkdown(e); });
}

/// A link to a unit's entry: its heading's anchor is the name lower-cased.
std::string unitLink(const std::string& name) {
  return "[`" + name + "`](#" + info::lowerCaseKey(name) + ")";
}

/// A cell of a pipe table: a "|" in a name would end the cell, even inside a
/// code span, so it is escaped; the table gives the cell's text back unescaped.
std::string tableCell(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

using DerivedUnits = std::map<std::string, std::vector<const units::UnitInfo*>>;

// Names and abbreviations are inserted as written (no margin strip, no
// escaping), so a value that begins with "|" reaches the page unchanged.
std::string unitMarkdown(const units::UnitInfo& u, const DerivedUnits& derived) {
  std::string out = "### " + u.name + "\n\n- ID: `" + u.name + "`\n";
  if (u.abbreviation) out += "- Abbreviation: `" + *u.abbreviation + "`\n";
  if (u.baseUnit) out += "- Base Unit: " + unitLink(*u.baseUnit) + "\n";
  if (const auto group = derived.find(u.name); group != derived.end()) {
    out += "- Derived:\n";
    for (const units::UnitInfo* d : group->second) out += "    - " + unitLink(d->name) + "\n";
    out += "\n";
  }
  return out;
}

std::string abbreviationsTable(const std::vector<units::UnitInfo>& table) {
  // Groups in order of first appearance, so groups whose abbreviations differ
  // only in letter case keep table order after the stable sort.
  struct Group {
    std::string abbreviation;
    std::string key;
    std::vector<const units::UnitInfo*> units;
  };
  std::vector<Group> groups;
  std::unordered_map<std::string, size_t> index;
  for (const units::UnitInfo& u : table) {
    const std::string abbreviation = u.abbreviation.value_or("");
    auto [it, added] = index.try_emplace(abbreviation, groups.size());
    if (added) groups.push_back({abbreviation, info::lowerCaseKey(abbreviation), {}});
    groups[it->second].units.push_back(&u);
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const Group& a, const Group& b) { return cutil::codeUnitLess(a.key, b.key); });

  std::vector<std::string> rows;
  for (const Group& g : groups) {
    const std::string shown = g.abbreviation.empty() ? "(no abbrev)" : g.abbreviation;
    for (const units::UnitInfo* u : g.units)
      rows.push_back(tableCell(" `" + shown + "`") + " | " + tableCell(unitLink(u->name)));
  }
  return " Abbreviation | Name |\n ------------ | ---- |\n" + cutil::join(rows, "\n") + "\n\n      ";
}

std::string elementMarkdown(const std::string& name) {
  return "### " + name + "\n\n- ID: `Universal:" + name + "`\n";
}

}  // namespace

std::string behaviorMarkdown(std::string_view moduleName, std::string_view behaviorName,
                             std::vector<info::ElementURI> elements) {
  std::stable_sort(elements.begin(), elements.end(),
                   [](const info::ElementURI& a, const info::ElementURI& b) {
                     return cutil::codeUnitLess(a.name, b.name);
                   });
  std::vector<info::ElementURI> outputs;
  std::vector<info::ElementURI> others;
  for (info::ElementURI& e : elements)
    (e.elementType == "OutputURI" ? outputs : others).push_back(std::move(e));

  std::string out = "# ";
  out += behaviorName;
  out += "\n\nBehavior in module: `";
  out += moduleName;
  out += "`\n\n## Settings\n\n" + elementsMarkdown(others) + "\n\n## Output Settings\n\n" +
         elementsMarkdown(outputs) + "\n\n";
  return out;
}

std::string unitsMarkdown(const std::vector<units::UnitInfo>& table) {
  std::vector<units::UnitInfo> sorted = table;
  std::stable_sort(sorted.begin(), sorted.end(), [](const units::UnitInfo& a, const units::UnitInfo& b) {
    return cutil::codeUnitLess(a.name, b.name);
  });
  DerivedUnits derived;
  for (const units::UnitInfo& u : sorted)
    if (u.baseUnit) derived[*u.baseUnit].push_back(&u);

  const std::string entries =
      cutil::join(sorted, "\n", [&](const units::UnitInfo& u) { return unitMarkdown(u, derived); });
  return "\n- [Units](#units)\n- [Abbreviations](#abbreviations)\n\n---\n\n## Units\n\n" + entries +
         "\n\n## Abbreviations\n\n" + abbreviationsTable(table) + "\n\n";
}

std::string universalsMarkdown(std::vector<std::string> names) {
  cutil::sortByCodeUnits(names);
  return "# Universals\n\n" +
         cutil::join(names, "\n", [](const std::string& name) { return elementMarkdown(name); }) + "\n\n";
}

}  // namespace orvalin::cli::kbpages
