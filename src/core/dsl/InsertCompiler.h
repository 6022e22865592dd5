#pragma once
// What the semantic check may ask of the compile facade while it runs: the
// compile of an inserted mission and the lookup of a mission script. The
// facade hands an implementation to the check, so the check never links
// against the facade.
#include <memory>
#include <optional>
#include <string_view>

#include "core/dsl/Efmi.h"
#include "core/dsl/MissionScript.h"
#include "core/dsl/OrvalinSource.h"
#include "core/parsing/ast/Ast.h"

namespace orvalin::dsl {

struct AstValidationInfo;

/// What the check reads of an inserted mission's compile: its failure, or the
/// tree and the tables of its check. `result` is the facade's whole result,
/// which keeps both alive.
struct InsertedCompile {
  NestedFailurePtr failure;  ///< null when the mission compiled
  ast::TopLevelPtr topLevel;
  std::shared_ptr<const AstValidationInfo> info;
  std::shared_ptr<const void> result;
};

class InsertCompiler {
 public:
  virtual ~InsertCompiler() = default;

  /// A full compile of an inserted mission on a new facade over the
  /// published provider (a new knowledge base, which becomes the newest),
  /// under the compile lock the caller already holds. The record of inserted
  /// missions is kept. Never a syntax-only result.
  virtual InsertedCompile compileInserted(const OrvalinSourcePtr& source) = 0;

  /// The script of a mission reference through the mission registry ("requirement
  /// failed" without one); none when its file cannot be read.
  virtual std::optional<MissionScript> resolveMissionScript(std::string_view name) = 0;
};

}  // namespace orvalin::dsl
