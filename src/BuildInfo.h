#pragma once
#include <string>
#include <string_view>

#include "BuildVersion.h"

namespace orvalin {

/// The program's build facts: its version, shown by --version, at the head of
/// the root help and in the language server's start-up log line.
struct BuildInfo {
  static constexpr std::string_view version = kProjectVersion;

  /// "version: " and the version, e.g. "version: 2.0.5".
  static std::string text() { return "version: " + std::string(version); }
};

}  // namespace orvalin
