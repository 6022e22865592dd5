/*
 * Declares the command line as flags bound to fields, which the subcommands read after parsing.
 * The prettify, markdown and lsp-server objects are members of CliOpts, so their constructors have
 * registered their own options before its body attaches them to the root.
 */
#include "cli/CliOpts.h"

#include "BuildInfo.h"

namespace orvalin::cli {

PrettifyCmd::PrettifyCmd() : ox::SubCmdWithMissionDir("prettify") {
  addFlag(update, "update", "Set this to overwrite the files", {.shortName = true});
  addFlag(noSimplifiedBehaviorSettings, "no-simplified-behavior-settings",
          "Do not simplify behavior settings", {.hidden = true, .shortName = true});
  addFlag(show, "show", "Show reformatted source to stdout", {.shortName = true});
  addTrailingList(files, "files", "The files to be prettified", true);
}

MarkdownCmd::MarkdownCmd() : ox::SubCmdWithMissionDir("markdown") {
  addValued(destMissionDir, "markdown-dir", "dir",
            "Destination base mission directory for the generated `.md` files."
            " The sibling directory `behaviors` is assumed for links to invoked behaviors.",
            {.required = true});
  // Combines with the narrower flags by "or" in runMarkdown, so --gen-all --gen-units still writes
  // the units page once.
  addFlag(all, "gen-all", "Generate all pages: missions, behaviors, units, universals");
  addFlag(allMissions, "gen-missions",
          "Generate mission pages for all .orvalin files under the base mission directory");
  addFlag(allMissionsXml, "gen-missions-xml",
          "Generted mission pages for all .xml files under the base mission directory");
  addFlag(behaviors, "gen-behaviors", "Generate behavior pages");
  addFlag(universals, "gen-universals", "Generate universals page");
  addFlag(units, "gen-units", "Generate units page");
  // Repeats the flag names above as text: a new --gen- flag missing here would be refused when
  // given alone.
  addAtLeastOne(
      {"gen-all", "gen-missions", "gen-missions-xml", "gen-behaviors", "gen-universals", "gen-units"});
}

// The base is built before the subcommand members exist, so they can only be attached in the body.
CliOpts::CliOpts(std::vector<std::string> arguments)
    : ox::OxOpts(std::move(arguments), BuildInfo::version, "orvalin", "Orvalin CLI", false) {
  addSubcommand(compile, std::string(ox::kCompileDescription));
  addSubcommand(prettify, "Prettify .orvalin sources");
  addSubcommand(markdown, "Generate markdown from .orvalin sources");
  addSubcommand(info, std::string(ox::kInfoDescription));
  addSubcommand(lspServer, "Run Orvalin LSP server");
  // Stays last, so that the checks see all five subcommands.
  verify();
}

}  // namespace orvalin::cli
