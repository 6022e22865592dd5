#pragma once
// The record of one semantic error and the two outcomes of a check.
//
// Every check of the validator returns at most one error: the first one it
// finds. Statement-level checks give `OptEFMI` (none when the construct
// passes); expression checks give `UnitOr` (AstValidator.h: the error or the
// expression's unit). The element check wraps the outcome in an
// `AstValidationResult`, which is all the facade ever sees.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace orvalin::dsl {

class NameResolver;

/// The failure of an inserted mission's own compile, as the check keeps it:
/// the facade's failure record, which the check only carries into its error
/// and compares and prints through its text form (the results lie above the
/// check: a full compile's success holds the check's tables).
class NestedFailure {
 public:
  virtual ~NestedFailure() = default;
  virtual std::string toString() const = 0;
};
using NestedFailurePtr = std::shared_ptr<const NestedFailure>;

/// One semantic error: its title, where it is, what was wanted and found,
/// the offending text, the candidates, and for an error inside an inserted
/// mission that mission's own compile failure.
struct EFMI {
  /// The title ("Invalid unit"); becomes the compile failure's error code.
  std::string errCode;
  /// UTF-16 offset into the checked source text (the token offsets of the tree).
  int32_t index = 0;
  std::string expected;
  std::string found;
  /// The offending source text; none when the check has none to give.
  std::optional<std::string> lexeme;
  /// Names the user could have written; empty unless the check fills it.
  std::vector<std::string> expectedList;
  /// The failure of an inserted mission's own compile; null otherwise.
  NestedFailurePtr nested;

  EFMI(std::string errCode, int32_t index, std::string expected, std::string found,
       std::optional<std::string> lexeme, std::vector<std::string> expectedList = {},
       NestedFailurePtr nested = nullptr);

  /// All seven fields; a nested failure compares by value.
  bool operator==(const EFMI& other) const;
  /// EFMI(errCode,index,expected,found,Some(lexeme)|None,List(...),Some(...)|None)
  std::string toString() const;
};

using OptEFMI = std::optional<EFMI>;

/// The outcome of an expression check: the error, or the success value.
template <class T> using EFMIOr = std::variant<EFMI, T>;

template <class T> bool isError(const EFMIOr<T>& r) { return std::holds_alternative<EFMI>(r); }

/// The whole element passed; `nr->astValidationInfo` goes to code generation.
struct SuccessAstValidationResult {
  std::shared_ptr<NameResolver> nr;
  bool operator==(const SuccessAstValidationResult& o) const { return nr == o.nr; }
};

/// The check stopped at `efmi`.
struct FailureAstValidationResult {
  std::shared_ptr<NameResolver> nr;
  EFMI efmi;
  bool operator==(const FailureAstValidationResult& o) const { return nr == o.nr && efmi == o.efmi; }
};

/// Told apart by kind (`std::get_if`); resolvers compare by identity.
using AstValidationResult = std::variant<SuccessAstValidationResult, FailureAstValidationResult>;

/// SuccessAstValidationResult(nr) / FailureAstValidationResult(nr,EFMI(...));
/// the resolver prints as "NameResolver".
std::string toString(const AstValidationResult& result);

}  // namespace orvalin::dsl
