#pragma once
// The `prettify` subcommand: formats each named source, checks that the
// result parses again, and writes it back or shows it as asked.
#include <memory>
#include <optional>
#include <string>

#include "cli/CliOpts.h"
#include "core/dsl/OrvalinSource.h"
#include "core/parsing/ast/Ast.h"

namespace orvalin::core {
class OrvalinCore;
}

namespace orvalin::cli {

/// The driver of one run; every file is handled whole before the next.
class Prettifier {
 public:
  Prettifier(std::shared_ptr<core::OrvalinCore> core, bool simplifyBehaviorSettings, bool update, bool show);
  /// One file, read from `path`; false when it did not parse, did not parse
  /// after formatting, or could not be written.
  /// `shownPath`: the path diagnostics show, when the registry cannot name it.
  bool prettifyFile(const dsl::OrvalinSourcePtr& source, const std::string& path,
                    const std::optional<std::string>& shownPath);

 private:
  bool doIt(const dsl::OrvalinSourcePtr& source, const std::string& path,
            const std::optional<std::string>& shownPath);
  bool prettifyAndSave(const dsl::OrvalinSource& source, const ast::OrvalinTopLevel& top,
                       const std::string& path);
  void showIfSo(const std::string& text) const;

  std::shared_ptr<core::OrvalinCore> core_;
  bool simplify_;
  bool update_;
  bool show_;
};

/// The `prettify` subcommand; returns the process exit status: 1 when any
/// file was missing, did not parse, failed the re-parse or was not written.
int runPrettify(const PrettifyCmd& opts);

}  // namespace orvalin::cli
