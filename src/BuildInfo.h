#pragma once
#include <string_view>

namespace orvalin {

/// The program's version, shown by --version and by the language server.
struct BuildInfo {
  static constexpr std::string_view version = "2.0.5";
};

}  // namespace orvalin
