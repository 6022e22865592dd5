/*
 * Formats mission sources one by one and reports the outcome as an exit status. Each file is
 * loaded, parsed, formatted and parsed again, and only then written, so text that fails the second
 * parse never replaces the source. Both parses are syntax-only and go through the shared core. A
 * failing file marks the run as failed but does not stop the files after it.
 */
#include "cli/PrettifyCommand.h"

#include <string>

#include "core/OrvalinCore.h"
#include "core/cutil/AtomicFileWriter.h"
#include "core/cutil/Console.h"
#include "core/cutil/Files.h"
#include "core/cutil/SourceFiles.h"
#include "core/cutil/Text.h"
#include "core/format/Prettify.h"
#include "core/result/CompileResult.h"
#include "core/session/Missions.h"
#include "orvalin2xml/CompileCommand.h"
#include "orvalin2xml/CoreChoice.h"

namespace orvalin::cli {

namespace {

const std::string kRule(79, '-');

}  // namespace

Prettifier::Prettifier(std::shared_ptr<core::OrvalinCore> core, bool simplifyBehaviorSettings, bool update,
                       bool show)
    : core_(std::move(core)), simplify_(simplifyBehaviorSettings), update_(update), show_(show) {}

bool Prettifier::prettifyFile(const dsl::OrvalinSourcePtr& source, const std::string& path,
                              const std::optional<std::string>& shownPath) {
  // The mark counts only at the start of the trimmed text; further down it has no effect. A
  // skipped file returns true, so it does not fail the run.
  if (cutil::controlTrim(source->text).rfind("#!!!", 0) == 0) {
    cutil::printlnYellow(source->filename + ": file skipped as it contains `#!!!`");
    return true;
  }
  return doIt(source, path, shownPath);
}

bool Prettifier::doIt(const dsl::OrvalinSourcePtr& source, const std::string& path,
                      const std::optional<std::string>& shownPath) {
  cutil::printLine("=== " + source->filename + ":");
  core::CompileResultPtr result = core_->compile(source, true);
  // A syntax-only compile ends in a parse success or a failure, which is why asFailure() is
  // dereferenced below without a check. The result must outlive prettifyAndSave, as parsed points
  // into it.
  if (auto* parsed = result->asParseSuccess()) return prettifyAndSave(*source, *parsed->topLevel, path);
  cutil::printlnYellow("==> File does not compile");
  cutil::printLine(result->asFailure()->renderFailure(true, 0, shownPath));
  return false;
}

bool Prettifier::prettifyAndSave(const dsl::OrvalinSource& source, const ast::OrvalinTopLevel& top,
                                 const std::string& path) {
  std::string formatted = format::Prettify::apply(source, top, simplify_);
  // Both sides are trimmed, so a file that differs only in the trimmed characters at its ends
  // counts as pretty and is not rewritten, even with update_ set.
  if (cutil::controlTrim(source.text) == cutil::controlTrim(formatted)) {
    showIfSo(formatted);
    cutil::printLine(cutil::colored("   Already pretty", cutil::Color::White));
    return true;
  }
  // Parsed under the same filename and before any write, so a bad result leaves the file on disk
  // as it was.
  auto again = dsl::makeSource(formatted, source.filename);
  if (!core_->compile(again, true)->asParseSuccess()) {
    cutil::printLine("== " + cutil::red("ALERT: Reformatted Orvalin does not parse.\n"
                                        "   Please report this bug. Thanks!\n" +
                                        std::string(16, ' ')));
    return false;
  }
  if (update_) {
    try {
      // Whole or not at all: a temporary file beside it, renamed over it.
      cutil::stringToFile(formatted, path);
    } catch (const cutil::FileError& e) {
      // The name is already on the line: the reason alone.
      cutil::printlnRed(source.filename + ": could not write: " + cutil::toValidUtf8(e.reason()));
      return false;
    }
    cutil::printGreen("   file reformatted");
  } else {
    cutil::printlnYellow("   reformatting OK (file not updated)");
  }
  showIfSo(formatted);
  return true;
}

void Prettifier::showIfSo(const std::string& text) const {
  if (!show_) return;
  cutil::printLine(cutil::yellow(kRule) + "\n" + cutil::colored(text, cutil::Color::DarkGray) + "\n" +
                   cutil::yellow(kRule));
}

int runPrettify(const PrettifyCmd& opts) {
  // Comes first because the last choice of mission directory below asks the core for its
  // resources.
  auto core = ox::getOrvalinCore(opts);
  // Rendering a failure reads the registry, so it exists before the first
  // compile: over --mission-dir, else by the compile command's rule on the
  // first file, unannounced (the choice shows only in diagnostics).
  std::string missionDir;
  if (opts.missionsDir) {
    // The guess is tried only when there is a first file, since front() on an empty list is
    // undefined. With no files the loop does nothing and the status is 0.
    missionDir = *opts.missionsDir;
  } else if (auto guessed = opts.files.empty() ? std::nullopt : ox::missionsDirInPath(opts.files.front())) {
    missionDir = *guessed;
  } else {
    missionDir = core->baseResources()->skarvoDir() + "/Missions";
  }
  // Replacement is refused, so a second registry in the same process would throw here.
  core::Missions::createInstance(missionDir, false);

  Prettifier prettifier(core, !opts.noSimplifiedBehaviorSettings, opts.update, opts.show);
  bool allOk = true;
  for (const std::string& file : opts.files) {
    std::optional<cutil::SourceFile> loaded;
    try {
      loaded = cutil::loadOrvalin(file);
    } catch (const cutil::FileError& e) {
      // The message names the file already.
      cutil::printlnRed(cutil::toValidUtf8(e.what()));
      allOk = false;
      continue;
    }
    if (!loaded) {
      cutil::printlnRed(file + ": file not found");
      allOk = false;
      continue;
    }
    std::string name = cutil::adjustOrvalinSourceFilename(loaded->filename, opts.missionsDir);
    // Only the text and the lead are moved out of loaded; its filename is still read on the next
    // statement.
    auto source =
        dsl::makeSource(std::move(loaded->text), std::move(name), std::nullopt, std::move(loaded->lead));
    std::optional<std::string> shown = ox::shownSourcePath(missionDir, source->filename, loaded->filename);
    // The write goes to the path given on the command line, not to the adjusted name, which serves
    // for messages.
    if (!prettifier.prettifyFile(source, file, shown)) allOk = false;
  }
  return allOk ? 0 : 1;
}

}  // namespace orvalin::cli
