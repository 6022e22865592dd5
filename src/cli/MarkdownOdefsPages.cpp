// The units page and the universals page under odefs/: the hover texts'
// unit and universal links point at their headings.
#include <string>
#include <vector>

#include "cli/MarkdownGenerator.h"
#include "cli/MarkdownKbPages.h"
#include "core/cutil/Console.h"
#include "core/info/BaseInfo.h"
#include "core/info/skarvo/units/UnitMan.h"
#include "core/info/skarvo/universal/UniversalObject.h"

namespace orvalin::cli {

// A table that could not be loaded has said why; the page it would give
// stays as it was on disk, and the run fails.

void MarkdownGenerator::generateUnitsPage() {
  if (!core_->baseInfo()->unitMan().hasTable()) {
    noteWriteFailure();
    return;
  }
  const std::string body = getUnitsMarkdown();
  saveMarkdownPage(body, destOdefsDir_.string() + "/Units.md", nullptr);
}

std::string MarkdownGenerator::getUnitsMarkdown() const {
  const std::vector<units::UnitInfo> table = core_->baseInfo()->unitMan().units();
  cutil::printLine("generating " + cutil::green("Units") + " page (" + std::to_string(table.size()) +
                   " entries)");
  return kbpages::unitsMarkdown(table);
}

void MarkdownGenerator::generateUniversalsPage() {
  if (!core_->baseInfo()->universalMan().hasTable()) {
    noteWriteFailure();
    return;
  }
  const std::string body = getUniversalsMarkdown();
  saveMarkdownPage(body, destOdefsDir_.string() + "/Universals.md", nullptr);
}

std::string MarkdownGenerator::getUniversalsMarkdown() const {
  std::vector<std::string> names = core_->baseInfo()->universalMan().universalNames();
  cutil::printLine("generating " + cutil::green("Universal") + " page (" + std::to_string(names.size()) +
                   " entries)");
  return kbpages::universalsMarkdown(std::move(names));
}

}  // namespace orvalin::cli
