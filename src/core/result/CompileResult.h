#pragma once
// The outcome of one compile: a failure that can render itself as the
// diagnostic people read, the success of a syntax-only compile, or the success
// of a full compile. Results are immutable values owned by whoever holds them.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dsl/Efmi.h"
#include "core/dsl/OrvalinSource.h"
#include "core/source/Position.h"

namespace orvalin::ast {
struct OrvalinTopLevel;
}
namespace orvalin::dsl {
class NameResolver;
struct AstValidationInfo;
}  // namespace orvalin::dsl

namespace orvalin::core {

using dsl::OrvalinSource;
using dsl::OrvalinSourcePtr;

class CompileResultFailure;
class ParseResultSuccess;
class CompileResultSuccess;

using TopLevelPtr = std::shared_ptr<const ast::OrvalinTopLevel>;
using FailurePtr = std::shared_ptr<const CompileResultFailure>;

/// The closed family of compile results, told apart by `kind()`.
class CompileResult {
 public:
  enum class Kind { Failure, ParseSuccess, CompileSuccess };

  virtual ~CompileResult() = default;
  Kind kind() const { return kind_; }
  bool isFailure() const { return kind_ == Kind::Failure; }

  /// The record as its concrete type, or nullptr when it is another kind.
  const CompileResultFailure* asFailure() const;
  const ParseResultSuccess* asParseSuccess() const;
  const CompileResultSuccess* asCompileSuccess() const;

  virtual std::string toString() const = 0;
  virtual size_t hash() const = 0;
  bool operator==(const CompileResult& other) const;

 protected:
  explicit CompileResult(Kind kind) : kind_(kind) {}
  virtual bool equals(const CompileResult& other) const = 0;

 private:
  Kind kind_;
};

using CompileResultPtr = std::shared_ptr<const CompileResult>;

/// A syntax or semantic failure. A syntax failure has an empty `errCode` and
/// `lexeme`; a semantic failure carries the checker's error title as
/// `errCode`, the parse root, and, for an insert whose mission does not
/// compile, that mission's failure as `nested`. The check keeps an inserted
/// mission's failure as the `NestedFailure` it is.
class CompileResultFailure final : public CompileResult, public dsl::NestedFailure {
 public:
  CompileResultFailure(std::string errCode, OrvalinSourcePtr orvalinSource, bool isSyntax, Position position,
                       std::string expected, std::string found, std::string lexeme, std::string msg,
                       std::vector<std::string> expectedList, TopLevelPtr topLevel, FailurePtr nested);

  const std::string errCode;
  /// The source that failed; the checker may still be attaching annotations
  /// to it, hence not const.
  const OrvalinSourcePtr orvalinSource;
  const bool isSyntax;
  const Position position;
  const std::string expected;
  const std::string found;
  const std::string lexeme;
  const std::string msg;
  const std::vector<std::string> expectedList;
  const TopLevelPtr topLevel;  ///< null when the source did not parse
  const FailurePtr nested;     ///< null unless an inserted mission caused this

  /// The full diagnostic: header, file line, excerpt with marker, body lines
  /// and the indented diagnostic of a nested failure. `contextLines` source
  /// lines before the failure line are shown. The file line names the source
  /// by its path under the mission base directory, unless `shownPath` is
  /// given (the front end knows the source lies elsewhere); nested failures
  /// always name theirs under the mission base directory.
  /// Requires the mission registry to exist.
  std::string renderFailure(bool color, int contextLines,
                            const std::optional<std::string>& shownPath = std::nullopt) const;
  /// The file line and the source excerpt alone.
  std::string markFragment(bool color, int contextLines,
                           const std::optional<std::string>& shownPath = std::nullopt) const;

  std::string toString() const override;
  size_t hash() const override;

 protected:
  bool equals(const CompileResult& other) const override;
};

/// The success of a syntax-only compile.
class ParseResultSuccess final : public CompileResult {
 public:
  explicit ParseResultSuccess(TopLevelPtr topLevel);
  const TopLevelPtr topLevel;

  std::string toString() const override;
  size_t hash() const override;

 protected:
  bool equals(const CompileResult& other) const override;
};

/// The success of a full compile: the tree, the resolver and validation info
/// of its check, and the generated mission XML.
class CompileResultSuccess final : public CompileResult {
 public:
  CompileResultSuccess(TopLevelPtr topLevel, std::shared_ptr<dsl::NameResolver> nr,
                       std::shared_ptr<const dsl::AstValidationInfo> info, std::string xml);
  const TopLevelPtr topLevel;
  /// Resolvers have no value equality: two successes are equal only when
  /// they hold the very same resolver.
  const std::shared_ptr<dsl::NameResolver> nr;
  const std::shared_ptr<const dsl::AstValidationInfo> info;
  /// Empty when the compile wrote the XML to its caller's sink instead.
  const std::string xml;

  std::string toString() const override;
  size_t hash() const override;

 protected:
  bool equals(const CompileResult& other) const override;
};

/// The parse root of either success; null for a failure.
TopLevelPtr successTopLevel(const CompileResult& result);

}  // namespace orvalin::core
