#pragma once
// `orvalin compile`: one source through the compile facade; the mission XML
// written next to it on success, the diagnostic printed on failure.
#include <optional>
#include <string>
#include <string_view>

#include "orvalin2xml/OxOpts.h"

namespace orvalin::ox {

/// The `compile` subcommand; returns the process exit status: 0 after a
/// success, 1 after a failed compile, a missing source file or a source
/// that would be overwritten by its own output.
int runCompile(const CompileCmd& opts);

/// The mission base directory implied by a source path: the absolute path up
/// to and including its last component spelled "missions" in any letter case
/// that has a "/" on both sides. `cwd` makes a relative name absolute (the
/// working directory when empty). Prints nothing.
std::optional<std::string> missionsDirInPath(std::string_view fileName, std::string_view cwd = {});

/// missionsDirInPath, announced by the dark-gray "(Assuming mission directory
/// ...)" line when there is one: compile's choice when --mission-dir is absent.
std::optional<std::string> guessMissionsDirFromFilename(std::string_view fileName, std::string_view cwd = {});

/// The path a diagnostic shows for a source named `name` under `missionDir`
/// and read from `loadedPath`: none when it lies there (the registry names
/// it), else the path the user gave.
std::optional<std::string> shownSourcePath(const std::string& missionDir, const std::string& name,
                                           const std::string& loadedPath);

/// The output file of a source name: its last extension replaced by ".ox".
std::string getCompiledXmlFile(std::string_view fileName);

}  // namespace orvalin::ox
