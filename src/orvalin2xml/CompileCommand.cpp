#include "orvalin2xml/CompileCommand.h"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/OrvalinCore.h"
#include "core/cutil/AtomicFileWriter.h"
#include "core/cutil/Console.h"
#include "core/cutil/Files.h"
#include "core/cutil/LeakCheck.h"
#include "core/cutil/SourceFiles.h"
#include "core/cutil/Text.h"
#include "core/info/common/TextMatch.h"
#include "core/parsing/ast/Ast.h"
#include "core/pprint/PPrint.h"
#include "core/result/CompileResult.h"
#include "core/session/Missions.h"
#include "core/xml/Orvalin2Xml.h"
#include "orvalin2xml/CoreChoice.h"

namespace orvalin::ox {

namespace fs = std::filesystem;

namespace {

std::string currentDir() {
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  return ec ? std::string() : p.string();
}

// "/" runs collapsed, a trailing "/" dropped.
std::string collapseSlashes(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// The absolute, lexically normal form of a path; "." and ".." folded, links
// not followed.
fs::path normalAbsolute(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(fs::path(path), ec);
  if (ec) abs = fs::path(path);
  return abs.lexically_normal();
}

// Why writing `output` would replace `source` itself, if it would: the same
// path ("./m.ox" for "m.ox"), or two names of one file (a link).
std::optional<std::string> replacesSource(const std::string& output, const std::string& source) {
  if (normalAbsolute(output) == normalAbsolute(source))
    return "the output file " + output + " would replace the source file " + source +
           " itself; give the source another extension, such as .orvalin";
  std::error_code ec;
  if (fs::equivalent(fs::path(output), fs::path(source), ec) && !ec)
    return "the output file " + output + " and the source file " + source +
           " are one file (one is a link to the other); writing the output would replace the source";
  return std::nullopt;
}

// The process ends soon after a compile: its memory goes back to the system
// with it, much faster than the tree and the XML are freed piece by piece.
// A leak checker cannot see the pointers inside the tree's own mapped
// blocks, so under one the result is freed as usual.
void keepUntilExit([[maybe_unused]] std::shared_ptr<const void> held) {
#ifndef OV_LEAK_CHECKED
  static auto* kept = new std::vector<std::shared_ptr<const void>>();
  kept->push_back(std::move(held));
#endif
}

void printAst(const core::TopLevelPtr& topLevel) {
  cutil::printLine(pprint::pretty(topLevel, {.width = 100, .indent = 2, .maxLines = 500}));
}

void removeCompiledXml(const std::string& fileName) {
  std::string output = getCompiledXmlFile(fileName);
  std::error_code ec;
  fs::file_status st = fs::symlink_status(output, ec);
  if (ec || !fs::exists(st)) return;
  // A device or a FIFO is where output goes, never an output of ours.
  if (fs::is_character_file(st) || fs::is_block_file(st) || fs::is_fifo(st) || fs::is_socket(st)) return;
  // Only a file is removed; a directory of that name is left alone.
  std::string why;
  if (fs::is_directory(st)) why = "it is a directory";
  else if (!fs::remove(output, ec) && ec) why = ec.message();
  if (!why.empty())
    cutil::printLine(cutil::yellow("warning") + ": could not remove " + output + " (" + why + ")");
}

// The compile writes the XML here as it makes it, so the document is never
// held whole.
class XmlFileSink final : public xml::XmlSink {
 public:
  explicit XmlFileSink(cutil::AtomicFileWriter& file) : file_(file) {}
  void write(std::string_view text) override { file_.write(text); }
  void handOver(std::string& buffer, size_t n) override { file_.handOver(buffer, n); }
  void restart() override { file_.restart(); }

 private:
  cutil::AtomicFileWriter& file_;
};

void completeWithSuccess(const CompileCmd& opts, const core::CompileResultSuccess& result,
                         cutil::AtomicFileWriter& xmlFile) {
  if (opts.showAst) printAst(result.topLevel);
  // The XML went to a temporary file beside the output, which now replaces
  // it, so a failed write never leaves half an XML file. A failure to write
  // reaches main, which reports it and ends with status 1.
  xmlFile.commit();
  cutil::printGreen(" \xE2\x88\x9A " + getCompiledXmlFile(opts.file));
}

void completeWithFailure(const CompileCmd& opts, const core::CompileResultFailure& failure,
                         const std::optional<std::string>& shownPath) {
  removeCompiledXml(opts.file);
  cutil::printLine(failure.renderFailure(true, 0, shownPath));
}

}  // namespace

std::optional<std::string> missionsDirInPath(std::string_view fileName, std::string_view cwd) {
  std::string absolute;
  if (!fileName.empty() && fileName.front() == '/') {
    absolute = std::string(fileName);
  } else {
    std::string base = cwd.empty() ? currentDir() : std::string(cwd);
    absolute = base + "/" + std::string(fileName);
  }
  absolute = collapseSlashes(absolute);

  // The whole path must match "(?i)(.*)/(missions)/(.*)"; the greedy first
  // group makes the last such component count. "." matches no line break.
  constexpr std::string_view kWord = "missions";
  for (size_t slash = absolute.rfind('/'); slash != std::string::npos && slash > 0;
       slash = absolute.rfind('/', slash - 1)) {
    // `slash` ends a candidate component; the one before starts it.
    size_t start = absolute.rfind('/', slash - 1);
    if (start == std::string::npos) break;
    std::string_view component = std::string_view(absolute).substr(start + 1, slash - start - 1);
    if (!cutil::sameIgnoringCase(component, kWord)) continue;
    std::string_view head = std::string_view(absolute).substr(0, start);
    std::string_view tail = std::string_view(absolute).substr(slash + 1);
    if (info::textmatch::hasLineTerminator(head) || info::textmatch::hasLineTerminator(tail)) continue;
    return absolute.substr(0, slash);
  }
  return std::nullopt;
}

std::optional<std::string> guessMissionsDirFromFilename(std::string_view fileName, std::string_view cwd) {
  std::optional<std::string> dir = missionsDirInPath(fileName, cwd);
  if (dir)
    cutil::printLine(
        cutil::colored("(Assuming mission directory " + *dir + " based on the given mission filename)",
                       cutil::Color::DarkGray));
  return dir;
}

std::optional<std::string> shownSourcePath(const std::string& missionDir, const std::string& name,
                                           const std::string& loadedPath) {
  // Diagnostics name a source by its path under the mission base directory;
  // a source that does not lie there is shown by the path the user gave.
  std::string underMissions = missionDir + "/" + cutil::addExtension(name, core::Missions::kExtension);
  if (normalAbsolute(underMissions) != normalAbsolute(loadedPath)) return loadedPath;
  return std::nullopt;
}

std::string getCompiledXmlFile(std::string_view fileName) { return cutil::replaceExtension(fileName, ".ox"); }

int runCompile(const CompileCmd& opts) {
  std::shared_ptr<core::OrvalinCore> core = getOrvalinCore(opts);
  const std::string skarvoDir = core->baseResources()->skarvoDir();
  const std::string& fileName = opts.file;

  std::string missionDir;
  if (opts.missionsDir) {
    missionDir = *opts.missionsDir;
  } else if (auto guessed = guessMissionsDirFromFilename(fileName)) {
    missionDir = *guessed;
  } else {
    missionDir = skarvoDir + "/Missions";
  }
  core::Missions::createInstance(missionDir, false);

  std::optional<cutil::SourceFile> loaded;
  try {
    loaded = cutil::loadOrvalin(fileName);
  } catch (const cutil::FileError& e) {
    // A source that is there but opens no file gets the line of a missing
    // one, with the cause in place of "file not found".
    if (e.kind() == cutil::FileError::Kind::CannotOpen) cutil::printlnRed(cutil::toValidUtf8(e.what()));
    else cutil::cliError(cutil::toValidUtf8(e.what()));
    return 1;
  }
  if (!loaded) {
    cutil::printlnRed(fileName + ": file not found");
    return 1;
  }

  const std::string output = getCompiledXmlFile(fileName);
  if (auto why = replacesSource(output, fileName)) {
    cutil::cliError(*why);
    return 1;
  }

  std::string name = cutil::adjustOrvalinSourceFilename(loaded->filename, missionDir);
  std::optional<std::string> shownPath = shownSourcePath(missionDir, name, loaded->filename);

  auto source =
      dsl::makeSource(std::move(loaded->text), std::move(name), std::nullopt, std::move(loaded->lead));
  // Nobody asks this compile about a position afterwards.
  source->setAnnotates(false);
  // Dropped without a commit (a failed compile), it leaves no file behind.
  // The pieces are written in the background while the rest is made. Not
  // forced to the disk, like any compiler's output: the XML is made again
  // from its source, and waiting for the disk cost each file about 2 ms,
  // a one-statement compile's whole start-up.
  cutil::AtomicFileWriter xmlFile(output, /*durable=*/false, /*background=*/true);
  XmlFileSink sink(xmlFile);
  core::CompileResultPtr result = core->compile(source, false, &sink);
  keepUntilExit(result);
  if (auto* success = result->asCompileSuccess()) {
    completeWithSuccess(opts, *success, xmlFile);
    return 0;
  }
  completeWithFailure(opts, *result->asFailure(), shownPath);
  return 1;
}

}  // namespace orvalin::ox
