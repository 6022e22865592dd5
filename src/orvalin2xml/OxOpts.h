#pragma once
// The compiler command's option sets: the global --log, the shared subcommand
// options and the `compile` and `info` entries.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cutil/CmdLine.h"

namespace orvalin::ox {

/// Descriptions of the compiler command's subcommands in the root help.
inline constexpr std::string_view kCompileDescription = "Compile a .orvalin source file";
inline constexpr std::string_view kInfoDescription =
    "Show base information extracted from skarvo-application files";

/// A subcommand with --skarvo.
class SubCmdCommon : public cutil::SubCmd {
 public:
  explicit SubCmdCommon(std::string name);
  std::optional<std::string> skarvoDir;  ///< --skarvo
};

/// A subcommand with --skarvo and --mission-dir.
class SubCmdWithMissionDir : public SubCmdCommon {
 public:
  explicit SubCmdWithMissionDir(std::string name);
  std::optional<std::string> missionsDir;  ///< --mission-dir
};

/// `orvalin compile [--skarvo <dir>] [--mission-dir <dir>] [--ast] <file>`.
class CompileCmd : public SubCmdWithMissionDir {
 public:
  CompileCmd();
  bool showAst = false;  ///< --ast
  std::string file;      ///< the trailing source file, as typed
};

/// `orvalin info` and its fourteen reports; at least one must be given.
class InfoCmd : public SubCmdCommon {
 public:
  InfoCmd();
  bool showModules = false;                    ///< --modules
  std::optional<std::string> showModule;       ///< --module <arg>
  bool showNamespaces = false;                 ///< --namespaces (hidden)
  bool showBehaviorDefs = false;               ///< --behaviordefs
  std::optional<std::string> showBehaviorDef;  ///< --behaviordef <id>
  bool showSensorDefs = false;                 ///< --sensordefs
  std::optional<std::string> showSensorDef;    ///< --sensordef <id>
  bool showKelvaneDefs = false;                ///< --kelvanedefs
  std::optional<std::string> showElementURI;   ///< --elementuri <id>
  bool showBehaviors = false;                  ///< --behaviors
  std::optional<std::string> showBehavior;     ///< --behavior <id>
  bool showUniversals = false;                 ///< --universals
  bool showUnits = false;                      ///< --units
  bool showAbbreviations = false;              ///< --abbreviations
};

/// The compiler command's option set: program name, --log, and the entries
/// `compile` and `info`. The root option set of the executable extends it.
class OxOpts : public cutil::OptConf {
 public:
  /// With `verifyNow` the arguments are parsed and checked at once (which
  /// ends the process on help, version and errors).
  OxOpts(std::vector<std::string> arguments, std::string_view version, std::string program, std::string title,
         bool verifyNow);

  std::string program;
  std::string log;  ///< --log <level>, "info" when absent
  CompileCmd compile;
  InfoCmd info;
};

}  // namespace orvalin::ox
