// Behavior pages: one page per behavior of the knowledge base, at
// behaviors/<module>/<behavior>.md, the path the hover texts' behavior links
// address.
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "cli/MarkdownGenerator.h"
#include "cli/MarkdownKbPages.h"
#include "core/cutil/CodeUnitOrder.h"
#include "core/cutil/Console.h"
#include "core/cutil/Logger.h"
#include "core/cutil/Text.h"
#include "core/info/KelvaneDef.h"
#include "core/info/KelvaneDefs.h"

namespace orvalin::cli {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> splitAtColons(const std::string& id) {
  std::vector<std::string> pieces(1);
  for (char c : id) {
    if (c == ':') pieces.emplace_back();
    else pieces.back() += c;
  }
  return pieces;
}

}  // namespace

void MarkdownGenerator::generateBehaviorPages() {
  const auto& defs = core_->kelvaneDefs();
  defs->prepareKelvaneDefsIfNotAlready();
  const info::KelvaneDefs::BehaviorMap behaviors = defs->getBehaviors();
  std::vector<std::string> ids;
  ids.reserve(behaviors.size());
  for (const auto& [id, settings] : behaviors) ids.push_back(id);
  cutil::sortByCodeUnits(ids);
  for (const std::string& id : ids) {
    cutil::printLine("generating behavior page for " + cutil::green(id));
    generatedBehaviorPage(id, behaviors.at(id));
  }
}

void MarkdownGenerator::generatedBehaviorPage(const std::string& behaviorId,
                                              const std::vector<info::SymbolAndUnitInfo>& settings) {
  OV_TRACE("generatedBehaviorPage: behaviorId=`{}`", behaviorId);
  const std::vector<std::string> pieces = splitAtColons(behaviorId);
  const std::string& behaviorName = pieces.back();
  const std::span<const std::string> modulePieces(pieces.data(), pieces.size() - 1);
  const std::string moduleName = cutil::join(modulePieces, ":");
  const std::string moduleDir = cutil::join(modulePieces, "/");

  // Every piece becomes one directory or file name: with a "/" in it the page
  // would land in another directory, up to outside the documentation tree.
  if (behaviorId.find('/') != std::string::npos) {
    cutil::printLine(cutil::red("error:") + " behavior name holds a \"/\", no page: " + behaviorId);
    noteWriteFailure();
    return;
  }

  // Joined as text: a piece that looks absolute must not replace the
  // behaviors directory, as fs::path's operator/ would.
  const fs::path pageDir = destBehaviorsDir_.string() + "/" + moduleDir;
  std::error_code ec;
  if (!fs::is_directory(pageDir, ec)) {
    fs::create_directories(pageDir, ec);
    const std::string why = ec ? ec.message() : std::string("Not a directory");
    if (!fs::is_directory(pageDir, ec)) {
      cutil::printLine(cutil::red("error:") + " could not create directory: " + pageDir.string() + ": " +
                       why);
      noteWriteFailure();
      return;
    }
  }
  const std::string body = getBehaviorMarkdown(behaviorId, moduleName, behaviorName, settings);
  const fs::path pageFile = pageDir.string() + "/" + cutil::addExtension(behaviorName, ".md");
  OV_TRACE("saving behavior markdown to {}", pageFile.string());
  saveMarkdownPage(body, pageFile, nullptr);
}

std::string MarkdownGenerator::getBehaviorMarkdown(
    const std::string& behaviorId, const std::string& moduleName, const std::string& behaviorName,
    const std::vector<info::SymbolAndUnitInfo>& settings) const {
  const info::ResolvedBehavior resolved(behaviorId, settings);
  return kbpages::behaviorMarkdown(moduleName, behaviorName, resolved.elementUris());
}

}  // namespace orvalin::cli
