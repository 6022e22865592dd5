#pragma once
// The process-wide registry of the mission base directory: the one root under
// which missions refer to each other by name, and under which rendered
// diagnostics name their sources.
#include <optional>
#include <string>
#include <string_view>

#include "core/cutil/SourceFiles.h"

namespace orvalin::core {

class Missions {
 public:
  /// The extension of mission sources.
  static constexpr std::string_view kExtension = ".orvalin";

  /// Creates the process's registry over `missionsDir`, kept exactly as given
  /// (neither normalised nor checked). Unless `allowReplace`, a registry must
  /// not exist yet ("requirement failed" otherwise, and the first one stays).
  /// Must not run while other threads read the registry.
  static void createInstance(std::string missionsDir, bool allowReplace);
  /// The registry; "requirement failed" when none was ever created.
  static const Missions& instance();

  const std::string& missionsDir() const { return missionsDir_; }

  /// The source file of a mission reference: the directory, "/", and the
  /// reference with ".orvalin" appended unless it ends with it. Nothing is
  /// normalised.
  std::string resolveMissionPath(std::string_view reference) const;
  /// The trimmed text of that file; none when it cannot be opened. Read anew
  /// on every call, so a changed mission file is seen by the next compile.
  std::optional<std::string> resolveMissionSource(std::string_view reference) const;
  /// The same, with what the trimming removed from the file's start.
  std::optional<cutil::TrimmedSource> resolveMissionText(std::string_view reference) const;

  explicit Missions(std::string missionsDir);

 private:
  std::string missionsDir_;
};

}  // namespace orvalin::core
