#include "cli/MarkdownGenerator.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/cutil/AtomicFileWriter.h"
#include "core/cutil/Console.h"
#include "core/cutil/DirectoryWalk.h"
#include "core/cutil/Files.h"
#include "core/cutil/Logger.h"
#include "core/cutil/SourceFiles.h"
#include "core/cutil/Text.h"
#include "core/session/Missions.h"
#include "core/xml/simple/Xml2Orvalin.h"

namespace orvalin::cli {

namespace fs = std::filesystem;

namespace {

// The directory named `name` beside the page directory; a page directory
// without a parent part ("docs") has its siblings in the working directory.
fs::path siblingOf(const std::string& destMissionDir, const std::string& name) {
  fs::path dest(destMissionDir);
  // "out/missions/" names out/missions: its sibling is out/<name>.
  if (!dest.empty() && !dest.has_filename()) dest = dest.parent_path();
  fs::path parent = dest.parent_path();
  if (parent.empty()) return fs::path(name);
  return parent / name;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The file helpers name the file before the reason; the line names it by
// its source name instead.
std::string readFailureReason(std::string_view message, const std::string& file) {
  std::string shown = cutil::toValidUtf8(file) + ": ";
  size_t at = message.find(shown);
  if (at != std::string_view::npos) return std::string(message.substr(at + shown.size()));
  return cutil::toValidUtf8(message);
}

bool isDirectory(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir, ec);
}

/// Makes `dir` and its missing parents; the reason when it is still no
/// directory.
std::optional<std::string> ensureDirectory(const fs::path& dir) {
  if (dir.empty() || isDirectory(dir)) return std::nullopt;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (isDirectory(dir)) return std::nullopt;
  return ec ? ec.message() : std::string("Not a directory");
}

}  // namespace

namespace {

template <class T> bool sameValue(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  if (!a || !b) return a == b;
  return *a == *b;
}

}  // namespace

bool PassResult::operator==(const PassResult& o) const {
  return sameValue(orvalinSource, o.orvalinSource) && sameValue(compileResult, o.compileResult) &&
         sameValue(originalSource, o.originalSource);
}

MarkdownGenerator::MarkdownGenerator(std::shared_ptr<core::OrvalinCore> core, std::string missionsDir,
                                     std::string destMissionDir)
    : core_(std::move(core)),
      missionsDir_(std::move(missionsDir)),
      destMissionDir_(std::move(destMissionDir)),
      destBehaviorsDir_(siblingOf(destMissionDir_, "behaviors")),
      destOdefsDir_(siblingOf(destMissionDir_, "odefs")),
      missionsDirFile_(missionsDir_) {
  OV_DEBUG("\n  destMissionDir={}\ndestBehaviorsDir={}\n", destMissionDir_, destBehaviorsDir_.string());
}

bool MarkdownGenerator::select(const std::string& relativePath) {
  std::string p = cutil::lower(relativePath);
  if (p.find("regression") != std::string::npos) return false;
  if (p.find("example") != std::string::npos) return false;
  if (startsWith(p, "demo/") || startsWith(p, ".") || startsWith(p, "behaviorscripts/")) return false;
  return true;
}

void MarkdownGenerator::generateMissionPages(const std::string& extension) {
  passResults_.clear();
  inserterMap_.clear();
  cutil::traverseDirectory(missionsDir_, extension, [&](const std::string& relativePath) {
    if (!select(relativePath)) return;
    std::string file = (missionsDirFile_ / relativePath).string();
    std::optional<cutil::TrimmedSource> text;
    try {
      text = cutil::loadTrimmedSource(file);
    } catch (const cutil::FileError& e) {
      // Not text we can read (bad UTF-8, not a plain file, too large): name
      // it and go on with the next file. One that opens no file fails the run.
      cutil::printlnRed(cutil::toValidUtf8(relativePath) + ": " + readFailureReason(e.what(), file));
      if (e.kind() == cutil::FileError::Kind::CannotOpen) readFailed_ = true;
      return;
    }
    if (!text) {
      cutil::printlnRed(relativePath + ": file not found");
      return;
    }
    dispatchFile(dsl::makeSource(std::move(text->text), relativePath, std::nullopt, std::move(text->lead)));
  });
  processParseResults();
}

void MarkdownGenerator::dispatchFile(const dsl::OrvalinSourcePtr& source) {
  if (source->filename.size() >= 8 &&
      source->filename.compare(source->filename.size() - 8, 8, ".orvalin") == 0)
    parseOrvalinFile(source, nullptr);
  else parseXmlFile(source);
}

void MarkdownGenerator::parseOrvalinFile(const dsl::OrvalinSourcePtr& source,
                                         const dsl::OrvalinSourcePtr& originalSource) {
  core::CompileResultPtr result = compile(source);
  passResults_.insert_or_assign(
      source->filename, PassResult{source, std::move(result), originalSource ? originalSource : source});
}

void MarkdownGenerator::parseXmlFile(const dsl::OrvalinSourcePtr& source) {
  cutil::printLine("parsing XML file " + source->filename);
  if (!converter_) converter_ = std::make_unique<xml::simple::Xml2Orvalin>(*core_->kelvaneDefs());
  xml::simple::Xml2OrvalinResult converted = converter_->apply(source->text);
  if (!converted.ok) {
    cutil::cliError("Error parsing XML file: " + converted.text);
    return;
  }
  parseOrvalinFile(
      dsl::makeSource(std::move(converted.text), cutil::replaceExtension(source->filename, ".orvalin")),
      source);
}

core::CompileResultPtr MarkdownGenerator::compile(const dsl::OrvalinSourcePtr& source) {
  return core_->compile(source, true);
}

std::string MarkdownGenerator::insertedMission(const std::string& insertedName) {
  std::string_view name = insertedName;
  if (name.ends_with(core::Missions::kExtension)) name.remove_suffix(core::Missions::kExtension.size());
  return std::string(name);
}

void MarkdownGenerator::addInserter(const std::string& insertedName, const std::string& inserterName) {
  inserterMap_[insertedMission(insertedName)].push_back(cutil::removeExtension(inserterName));
}

fs::path MarkdownGenerator::pageFileOf(const std::string& sourceName) const {
  return fs::path(destMissionDir_) / cutil::replaceExtension(sourceName, ".md");
}

std::string MarkdownGenerator::shownPath(const fs::path& path) {
  return cutil::normalizeSlashes(path.string());
}

void MarkdownGenerator::processParseResults() {
  inserterMap_.clear();
  for (const auto& [name, record] : passResults_) {
    core::TopLevelPtr top = core::successTopLevel(*record.compileResult);
    if (!top) continue;
    for (const auto& insert : top->insertTypes) addInserter(cutil::unquote(insert->gfile.lexeme()), name);
  }
  cutil::printLine("Results:");
  int ok = 0;
  int withError = 0;
  // The records come in source-name order, so the report is the same on
  // every run.
  for (const auto& [name, record] : passResults_) {
    int written = writeRecordPage(name, record);
    if (written == 1) ++ok;
    if (written == 2) ++withError;
  }
  cutil::printGreen("==> " + std::to_string(ok + withError) + " files processed:");
  cutil::printGreen("    " + std::to_string(ok) + " OK");
  cutil::printlnRed("    " + std::to_string(withError) + " with error");
}

int MarkdownGenerator::writeRecordPage(const std::string& sourceName, const PassResult& record) {
  fs::path pageFile = pageFileOf(sourceName);
  // X.orvalin and X.xml both give X.md: the page of the source run first
  // (the .orvalin one) stays.
  const std::string& from = record.originalSource ? record.originalSource->filename : sourceName;
  if (const auto written = writtenPages_.find(pageFile); written != writtenPages_.end()) {
    cutil::cliError(shownPath(pageFile) + ": already written from " + written->second +
                    ", not written again from " + from);
    noteWriteFailure();
    return 0;
  }
  fs::path dir = pageFile.parent_path();
  if (auto why = ensureDirectory(dir)) {
    cutil::printLine("Error: cannot create parent directory: " + shownPath(dir) + ": " + *why);
    noteWriteFailure();
    return 0;
  }
  if (const core::ParseResultSuccess* success = record.compileResult->asParseSuccess()) {
    if (!saveMarkdownPage(doMissionElem(sourceName, record, *success), pageFile, record.originalSource))
      return 0;
    writtenPages_.emplace(pageFile, from);
    cutil::printGreen(" √ " + shownPath(pageFile));
    return 1;
  }
  const core::CompileResultFailure* failure = record.compileResult->asFailure();
  if (!failure) return 0;  // a full compile never runs here
  if (!saveMarkdownPage(failurePage(record, *failure), pageFile, record.originalSource)) return 0;
  writtenPages_.emplace(pageFile, from);
  cutil::printlnRed(" x " + shownPath(pageFile));
  return 2;
}

std::string MarkdownGenerator::failurePage(const PassResult& record,
                                           const core::CompileResultFailure& failure) {
  const bool converted = record.originalSource && record.originalSource != record.orvalinSource;
  std::string rendered = failure.renderFailure(false, 4);
  // The diagnostic's lines, each on its own line: its final line break is
  // the one before the closing fence.
  if (!rendered.empty() && rendered.back() == '\n') rendered.pop_back();
  std::string indentedSource = cutil::indent(record.orvalinSource->text, "    ");
  // The listing is the trimmed text, numbered as the file's lines; the
  // marked line counts from the listing's first.
  const int32_t first = record.orvalinSource->file()->onDisk({1, 1}).line;
  const int32_t marked = failure.position.line == 0 ? 0 : failure.position.line - first + 1;
  std::string hl = "    ```orvalin hl_lines=\"" + std::to_string(marked) + "\" linenums=\"" +
                   std::to_string(first) + "\"\n";
  std::string page;
  if (converted) {
    page +=
        "!!! failure\n"
        "    The generated Orvalin source could not be parsed,\n"
        "    likely due to source XML not being well-formed.\n"
        "\n"
        "Below is the compile error at the Orvalin level,\n"
        "as well as the source XML.\n"
        "\n"
        "!!! note \"\"\n"
        "    The `*.orvalin` file name shown below does not necessarily indicate\n"
        "    the file exists, but hints about the actual corresponding `.xml` file.\n" +
        std::string(14, ' ') + "\n";
  } else {
    page +=
        "!!! failure\n"
        "    The Orvalin source could not be parsed.\n"
        "\n";
  }
  page += "```\n" + rendered + "\n```\n\n";
  page += converted ? "=== \"Generated Orvalin\"\n\n" : "=== \"Orvalin source\"\n\n";
  page += hl + indentedSource + "\n    ```\n\n";
  if (converted) {
    page += "\n=== \"Source XML\"\n\n    ```xml linenums=\"1\"\n" +
            cutil::indent(record.originalSource->text, "    ") + "\n    ```\n";
  }
  return page;
}

bool MarkdownGenerator::saveMarkdownPage(const std::string& content, const fs::path& pageFile,
                                         const dsl::OrvalinSourcePtr& originalSource) {
  ensureDirectory(pageFile.parent_path());
  std::string banner = "<div class=\"generatedBy\">\n Page auto-generated";
  if (originalSource) banner += " from: " + originalSource->filename;
  banner += "\n</div>\n\n---\n\n";
  const auto failed = [&](const std::string& reason) {
    cutil::printLine("Error: cannot write page: " + shownPath(pageFile) + ": " + cutil::toValidUtf8(reason));
    noteWriteFailure();
    return false;
  };
  try {
    // Whole or not at all: written beside the page and renamed over it.
    // Pages are made again by the next run, so they are not synced one by one.
    // File names need not be UTF-8; a page must be, or the site cannot read it.
    cutil::stringToFile(cutil::toValidUtf8(banner + content), pageFile.string(), false);
  } catch (const cutil::FileError& e) {
    return failed(e.reason());
  } catch (const std::exception& e) {
    return failed(e.what());
  }
  return true;
}

}  // namespace orvalin::cli
