#pragma once
// The root option set of `orvalin`: the compiler command's options plus the
// `prettify`, `markdown` and `lsp-server` entries.
#include <optional>
#include <string>
#include <vector>

#include "orvalin2xml/OxOpts.h"

namespace orvalin::cli {

/// `orvalin prettify [--skarvo <dir>] [--mission-dir <dir>] [-u] [-n] [-s] <files>...`.
class PrettifyCmd : public ox::SubCmdWithMissionDir {
 public:
  PrettifyCmd();
  bool update = false;                        ///< --update, -u
  bool noSimplifiedBehaviorSettings = false;  ///< --no-simplified-behavior-settings, -n (hidden)
  bool show = false;                          ///< --show, -s
  std::vector<std::string> files;             ///< one or more, in command-line order
};

/// `orvalin markdown --markdown-dir <dir> [--mission-dir <dir>] --gen-...`;
/// at least one --gen- flag must be given.
class MarkdownCmd : public ox::SubCmdWithMissionDir {
 public:
  MarkdownCmd();
  std::optional<std::string> destMissionDir;  ///< --markdown-dir (required)
  bool all = false;                           ///< --gen-all
  bool allMissions = false;                   ///< --gen-missions
  bool allMissionsXml = false;                ///< --gen-missions-xml
  bool behaviors = false;                     ///< --gen-behaviors
  bool universals = false;                    ///< --gen-universals
  bool units = false;                         ///< --gen-units
};

/// `orvalin lsp-server [--skarvo <dir>]`; the server reads nothing of it.
class LspServerCmd : public ox::SubCmdCommon {
 public:
  LspServerCmd() : ox::SubCmdCommon("lsp-server") {}
};

/// Parses and checks `arguments` (without the program name) at construction;
/// help, version and command-line errors print and throw cutil::ExitRequest.
class CliOpts : public ox::OxOpts {
 public:
  explicit CliOpts(std::vector<std::string> arguments);

  PrettifyCmd prettify;
  MarkdownCmd markdown;
  LspServerCmd lspServer;
};

}  // namespace orvalin::cli
