/*
 * Builds the option sets through a chain of constructors, in which a level binds its own members
 * to option names after its base has bound the shared ones. CompileCmd thus ends up with the
 * skarvo, mission directory, AST and file entries. OxOpts ties the sets together and can parse at
 * once.
 */
#include "orvalin2xml/OxOpts.h"

namespace orvalin::ox {

SubCmdCommon::SubCmdCommon(std::string name) : cutil::SubCmd(std::move(name)) {
  addValued(skarvoDir, "skarvo", "dir", "skarvo-application directory");
}

SubCmdWithMissionDir::SubCmdWithMissionDir(std::string name) : SubCmdCommon(std::move(name)) {
  addValued(missionsDir, "mission-dir", "arg", "Mission base directory");
}

CompileCmd::CompileCmd() : SubCmdWithMissionDir("compile") {
  addFlag(showAst, "ast", "Show parsed AST");
  addTrailing(file, "file", "The file to be compiled", true);
}

InfoCmd::InfoCmd() : SubCmdCommon("info") {
  addFlag(showModules, "modules", "Show all modules");
  addValued(showModule, "module", "arg", "Show a particular module");
  addFlag(showNamespaces, "namespaces", "Show all namespaces", {.hidden = true});
  addFlag(showBehaviorDefs, "behaviordefs", "Show the ID of all behavior definitions");
  addValued(showBehaviorDef, "behaviordef", "id", "Show a particular behavior definition by its ID");
  addFlag(showSensorDefs, "sensordefs", "Show the ID of all sensor definitions");
  addValued(showSensorDef, "sensordef", "id", "Show a particular sensor definition its ID");
  addFlag(showKelvaneDefs, "kelvanedefs", "Show KelvaneDefs");
  addValued(showElementURI, "elementuri", "id", "Show a particular ElementURI by its ID");
  addFlag(showBehaviors, "behaviors", "Show all behavior IDs");
  addValued(showBehavior, "behavior", "id", "Show a particular behavior by its ID");
  addFlag(showUniversals, "universals", "Show all universals");
  addFlag(showUnits, "units", "Show all units");
  addFlag(showAbbreviations, "abbreviations", "Show all units grouped and sorted by abbreviation");
  // These names must match the ones registered above. The skarvo option is left out on purpose of
  // the rule: giving just a directory selects no report. The hidden namespaces flag does count.
  addAtLeastOne({"modules", "module", "namespaces", "behaviors", "behavior", "behaviordefs", "behaviordef",
                 "sensordefs", "sensordef", "kelvanedefs", "elementuri", "universals", "units",
                 "abbreviations"});
}

// The base is initialised before the program member, so program_ is passed to it unmoved; moving
// it there could leave program empty.
OxOpts::OxOpts(std::vector<std::string> arguments, std::string_view version, std::string program_,
               std::string title, bool verifyNow)
    : cutil::OptConf(std::move(arguments), version, program_, std::move(title),
                     "[-h|--help] [SUBCOMMAND] [OPTION]..."),
      program(std::move(program_)) {
  addValued(log, "log", "level", "Minimum logging level (default, info)", "info");
  // The compile and info members are already constructed when this body runs, so they can be
  // registered. A derived set passes false, because verify() here would run before its own members
  // exist; it must then register these two itself.
  if (verifyNow) {
    addSubcommand(compile, std::string(kCompileDescription));
    addSubcommand(info, std::string(kInfoDescription));
    verify();
  }
}

}  // namespace orvalin::ox
