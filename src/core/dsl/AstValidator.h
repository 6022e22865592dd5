#pragma once
// The semantic check of one parsed source.
//
// One AstValidator checks one source once: it is built over the parse root,
// the source (which receives the annotations) and a fresh name resolver, and
// every check is one of its member functions. Conventions all checks follow:
//  - errors are values, never exceptions: a statement-shaped check returns
//    OptEFMI (none when the construct passes), an expression-shaped check
//    returns UnitOr (the error or the expression's unit);
//  - the first error ends everything and is handed up unchanged;
//  - a statement's keyword is annotated first; annotations are never removed;
//  - scopes, the enclosing macro and the insertion record are restored on
//    every way out through the guards below, so an early return is safe.
//
// Each family of checks lives in its own file (ValidateExpression.cpp,
// ValidateIdentifier.cpp, ...); this header declares all of them. Checks
// that annotate a node take its handle (annotations keep the node).
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/cutil/FastHash.h"
#include "core/cutil/SourceFiles.h"
#include "core/dsl/Efmi.h"
#include "core/dsl/OrvalinSource.h"
#include "core/dsl/TreeText.h"
#include "core/info/skarvo/units/NewestUnits.h"
#include "core/parsing/ast/Ast.h"
#include "core/parsing/ast/Units.h"
#include "core/session/CompileSession.h"

namespace orvalin::info {
class ResolvedBehavior;
struct SymbolAndUnitInfo;
}  // namespace orvalin::info

namespace orvalin::dsl {

class NameResolver;
class InsertCompiler;
struct SymbolEntry;
struct Symbols;

/// An expression's unit as an expression check hands it on: the unit record
/// where it is kept (the expression's own field, a table of the check, a
/// shared constant), all of which outlive the check's results; handing it on
/// costs no reference count. Made only from a kept record, never from a
/// temporary or a local.
class UnitRef {
 public:
  UnitRef(const units::UnitPtr& kept) : p_(&kept) {}  // NOLINT: implicit, as the record
  UnitRef(units::UnitPtr&&) = delete;
  UnitRef(const units::UnitPtr&&) = delete;
  const units::UnitPtr& get() const { return *p_; }

 private:
  const units::UnitPtr* p_;
};

/// units::BooleanUnitInfo(), the unit of every comparison and logical chain,
/// read without a call.
inline const units::UnitPtr& booleanUnit() {
  static const units::UnitPtr& unit = units::BooleanUnitInfo();
  return unit;
}

/// Outcome of an expression check: the first error or the expression's unit.
using UnitOr = EFMIOr<UnitRef>;

inline const EFMI& errorOf(const UnitOr& r) { return std::get<EFMI>(r); }
inline const units::UnitPtr& unitOf(const UnitOr& r) { return std::get<UnitRef>(r).get(); }
/// The error of an expression check as a statement-shaped result.
inline OptEFMI errorOpt(const UnitOr& r) {
  if (isError(r)) return errorOf(r);
  return std::nullopt;
}

// ---- the process-wide record of insertions in progress ----------------------

/// Who inserted a script: the innermost scope element and where its insert is.
struct MissionElemInserter {
  std::string id;
  std::optional<int32_t> index;
  std::optional<std::string> file;
  bool operator==(const MissionElemInserter&) const = default;
};
/// Never stored by the insert check; kept so that the family is complete.
struct RootInserter {
  bool operator==(const RootInserter&) const = default;
};
using Inserter = std::variant<MissionElemInserter, RootInserter>;

/// The scripts whose insertion is in progress on the current nesting path,
/// shared by the re-entrant compiles of one full compile. Compiles never
/// overlap (they run under the session's compile lock), so no guard here.
/// It lives in the compile session, which empties it for every full compile.
class Insertions final : public core::SessionRecord {
 public:
  using Map = std::map<std::string, Inserter>;

  /// The record of the process.
  static Insertions& instance();

  const Map& entries() const { return map_; }
  const Inserter* find(const std::string& name) const;
  /// Emptied at the start of every full compile.
  void clear() override { map_.clear(); }

  /// Enters `name` for the lifetime of the guard and removes it again on
  /// every way out.
  class Guard {
   public:
    Guard(Insertions& record, std::string name, Inserter inserter);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    Insertions& record_;
    std::string name_;
    bool entered_;
  };

 private:
  Map map_;
};

/// Empties the insertion record; the facade calls it before every full compile.
void prepareForFullCompile();

// ---- the validator ------------------------------------------------------------

class AstValidator {
 public:
  AstValidator(ast::TopLevelPtr top, OrvalinSourcePtr source, std::shared_ptr<NameResolver> nr);

  const ast::TopLevelPtr& top() const { return top_; }
  const OrvalinSourcePtr& source() const { return source_; }
  NameResolver& nameResolver() const { return *nr_; }
  const std::shared_ptr<NameResolver>& nameResolverPtr() const { return nr_; }
  /// Whether `text` is an exact duration: it matches the whole pattern
  /// P(\d+(.\d+)?D)?(\d+(.\d+)?H)?(\d+(.\d+)?M)?(\d+(.\d+)?S)?, "." any one
  /// character. Matched in one pass, so a long token costs linear time and no
  /// deep recursion.
  static bool isExactDuration(std::string_view text);

  // ---- scope and macro guards (restore on every exit path) -----------------

  /// Enters the scope of `elem` and closes it when the guard ends.
  class ScopeGuard {
   public:
    ScopeGuard(NameResolver& nr, const ast::Ptr<ast::NamespaceElem>& elem);
    ~ScopeGuard();
    ScopeGuard(const ScopeGuard&) = delete;
    ScopeGuard& operator=(const ScopeGuard&) = delete;

   private:
    NameResolver& nr_;
  };

  /// Makes `macro` the enclosing macro and clears it when the guard ends.
  class MacroGuard {
   public:
    MacroGuard(NameResolver& nr, const ast::Ptr<ast::AggregateMacro>& macro);
    ~MacroGuard();
    MacroGuard(const MacroGuard&) = delete;
    MacroGuard& operator=(const MacroGuard&) = delete;

   private:
    NameResolver& nr_;
  };

  // ---- shared helpers -------------------------------------------------------

  /// Records `unit` on `expr` and returns it as the success value. Inline:
  /// every operand and operator check ends here.
  UnitOr okUnits(const ast::Expression& expr, const units::UnitPtr& unit) const {
    // The boolean unit, the result of most operators, lives until exit: its
    // handle is noted as it is.
    if (&unit == &booleanUnit()) expr.unitInfo = ast::UnitRef::lasting(unit);
    else noteUnit(expr, unit);
    return UnitRef(expr.unitInfo);
  }
  UnitOr okUnknownUnits(const ast::Expression& expr) const;
  /// expr.unitInfo = unit.
  static void noteUnit(const ast::Expression& expr, const units::UnitPtr& unit) { expr.unitInfo = unit; }
  /// Every character is a Unicode decimal digit (Nd); true for "".
  static bool isAllDigits(std::string_view text);
  /// "<ul><li>" items joined by "</li><li>" "</li></ul>".
  static std::string ul(const std::vector<std::string>& items);
  /// validateExpression with no expected unit, the unit dropped.
  OptEFMI valExpr(const ast::ExprPtr& expr);

  /// unit.baseIdIn the unit table the check reads: the newest one when the
  /// check started, until the next inserted mission is compiled, which
  /// publishes a table of its own. Throws as baseIdIn does when no table
  /// was published.
  units::NameId baseOf(const units::UnitInfo& unit) const {
    return unit.baseIdIn(unit.ownBaseId() == units::names::kAbsent ? bases() : nullptr);
  }
  /// The name of baseOf, for messages.
  const std::string& baseName(const units::UnitInfo& unit) const { return units::nameOfId(baseOf(unit)); }
  /// baseOf(*a) == baseOf(*b); one record has one base, which is then not looked up.
  bool sameBase(const units::UnitPtr& a, const units::UnitPtr& b) const {
    return a == b || baseOf(*a) == baseOf(*b);
  }
  /// The name, else baseOf, is exactly "bool"; the same for "count".
  bool isBooleanUnit(const units::UnitInfo& unit) const {
    return unit.nameId() == units::names::kBool || baseOf(unit) == units::names::kBool;
  }
  bool isCountUnit(const units::UnitInfo& unit) const {
    return unit.nameId() == units::names::kCount || baseOf(unit) == units::names::kCount;
  }
  /// Reads the newest unit table again at the next comparison.
  void forgetUnitBases() const { bases_.reset(); }

  /// The macro whose aggregate is under check; null outside macros.
  const ast::AggregateMacro* currentMacro() const;
  /// Annotates a keyword token.
  /// Inline: most compiles (all but the editor's) note no annotations.
  void keyword(const ast::Terminal& kw) {
    if (source_->annotates()) source_->addSmartKeyword(kw);
  }

  /// A token's text (one place to follow the tree's accessor).
  static std::string lex(const ast::Terminal& t) { return tree::lexemeStr(t); }
  /// The node's source text; none for an empty range or one past the text.
  std::optional<std::string> region(const ast::AstNode& node) const;
  /// The source text from the start of `from` through the end of `to`.
  std::optional<std::string> regionBetween(int32_t from, int32_t to) const;
  /// A digit token as a 32-bit value; none when beyond 32-bit range.
  static std::optional<int32_t> int32Of(const ast::Terminal& digits);
  /// The error for a bound or index whose digits do not fit 32 bits.
  static EFMI boundTooLarge(const ast::Terminal& digits);

  // ---- entry and dispatch (Efmi/mission family) ----------------------------

  AstValidationResult validateOrvalinTopLevel();
  AstValidationResult validateMissionElement(const ast::Ptr<ast::MissionElem>& elem);
  AstValidationResult validateMissionType(const ast::Ptr<ast::MissionType>& mission);
  OptEFMI validateMATypeChoice(const ast::Ptr<ast::MATypeChoice>& statement);
  OptEFMI validateRunInGroupChoice(const ast::Ptr<ast::RunInGroupChoice>& choice);
  OptEFMI validateTouch(const ast::TouchType& touch);
  OptEFMI validateReadData(const ast::ReadDataType& readData);
  OptEFMI validateReadDatum(const ast::ReadDatumType& readDatum);
  OptEFMI validateSendData(const ast::SendDataType& sendData);
  OptEFMI validateSysLog(const ast::Ptr<ast::SyslogType>& syslog);

  // ---- inserts --------------------------------------------------------------

  /// The door to the facade through which inserted missions are compiled;
  /// without one an insert is an internal error.
  void setInsertCompiler(InsertCompiler* compiler) { insertCompiler_ = compiler; }
  InsertCompiler* insertCompiler() const { return insertCompiler_; }

  OptEFMI validateInsert(const ast::InsertType& insert);
  OptEFMI compileReentrant(cutil::TrimmedSource script, const std::string& name, int32_t index,
                           const std::optional<ast::Ptr<ast::IdGetsString>>& gid,
                           const std::optional<ast::Ptr<ast::InsertBlock>>& block,
                           const ast::Terminal& gfile);
  OptEFMI validateInsertStatements(std::span<const ast::Ptr<ast::InsertStatement>> statements,
                                   const Symbols& symbols);
  OptEFMI validateInsertStatement(const Symbols& symbols, const ast::InsertStatement& statement);

  // ---- expressions ----------------------------------------------------------

  /// `expectedBaseUnit` narrows the candidates of an undefined name.
  UnitOr validateExpression(const ast::ExprPtr& expr,
                            const std::optional<std::string_view>& expectedBaseUnit = std::nullopt) {
    return validateExpression(expr->kind(), expr, expectedBaseUnit);
  }
  /// validateExpression of an operand whose kind the caller has read already
  /// (operators also ask it whether the operand is an array literal). The
  /// expected unit goes by reference: it passes through every operand.
  UnitOr validateExpression(ast::Kind kind, const ast::ExprPtr& expr,
                            const std::optional<std::string_view>& expectedBaseUnit = std::nullopt);
  UnitOr validateArithExpression(const ast::ArithExpression& arith);
  EFMI incompatibleArith(const ast::Expression& operand, const units::UnitInfo& leftUnit,
                         const units::UnitInfo& unit) const;
  [[noreturn]] static void notAnExpression(const ast::Expression& expr);
  UnitOr validateBoolLiteralExpression(const ast::BoolLiteralExpression& lit);
  UnitOr validateElapsedNoArgExpression(const ast::ElapsedNoArgExpression& elapsed);
  EFMI arrayOperandError(const ast::ArrayExpression& array) const;
  UnitOr validateRelExpression(const ast::RelExpression& rel);
  UnitOr validateUnaryOpExpression(const ast::UnaryOpExpression& unary);
  UnitOr validateNumberExpression(const ast::NumberExpression& number);
  UnitOr validateParenExpression(const ast::ParenExpression& paren);
  UnitOr validateStringLiteralExpression(const ast::StringLiteralExpression& str);
  UnitOr validateUnits(const ast::Terminal& units);
  /// validateUnits of a unit name its memo does not hold (out of line: the
  /// lookup and the error keep the common path's frame small).
  UnitOr validateNewUnits(const ast::Terminal& units, std::string_view written);
  /// validateNumberExpression of a "$" value: the enclosing macro's variable.
  UnitOr validateMacroNumber(const ast::NumberExpression& number, const UnitOr& unit);
  /// The error of a comparison of two units of different bases.
  EFMI incompatibleComparison(const ast::RelExpression& rel, const units::UnitInfo& lu,
                              const units::UnitInfo& ru) const;

  // ---- identifiers ----------------------------------------------------------

  UnitOr validateIdExpression(const ast::Ptr<ast::IdExpression>& idExpr);
  UnitOr validateIdExpressionNoPrefix(const ast::Ptr<ast::IdExpression>& idExpr);
  UnitOr validateColonPrefixedIdExpression(const ast::Ptr<ast::IdExpression>& idExpr,
                                           std::string_view prefix);
  UnitOr validateIdQualifiedExpression(const ast::CustomUriExpression& customUri);
  // The miss and the annotation of a prefixed name, out of line: the hit
  // stays in a small frame.
  EFMI undefinedPrefixed(const ast::IdExpression& idExpr, std::string_view prefix) const;
  void annotateExternal(const ast::Ptr<ast::IdExpression>& idExpr, std::string_view prefix);
  /// An array named without an index where its value is read, at `at`: the
  /// mission XML defines its elements only, never the array's own name.
  static EFMI wholeArrayError(const ast::ArrayDeclType& decl, const std::string& name, int32_t at);
  /// The same for an identifier expression, marked over all of it, prefix included.
  static EFMI wholeArrayError(const ast::ArrayDeclType& decl, const ast::IdExpression& id);
  /// validateRhsIdExpression of a name without prefix.
  UnitOr validatePlainRhsId(const ast::Ptr<ast::IdExpression>& idExpr,
                            std::optional<std::string_view> expectedBaseUnit);
  UnitOr validateRhsIdExpression(const ast::Ptr<ast::IdExpression>& idExpr,
                                 std::optional<std::string_view> expectedBaseUnit);
  UnitOr validateQidOrIdExpression(const ast::Ptr<ast::QidOrIdExpression>& operand);
  UnitOr validateTouchIdExpression(const ast::Ptr<ast::IdExpression>& idExpr);
  /// A candidate passes when its unit's base unit (baseOf) is `expectedBaseUnit`.
  bool unitFilter(const std::string& name, const SymbolEntry& entry, std::string_view expectedBaseUnit) const;

  // ---- arrays ---------------------------------------------------------------

  /// Inline for the common name without an element access.
  OptEFMI validateArrayAccess(const ast::IdExpression& idExpr, const SymbolEntry& entry) {
    if (!idExpr.arrayAccess) return std::nullopt;
    return validateElementAccess(idExpr, entry);
  }
  /// validateArrayAccess of a name with an element access.
  OptEFMI validateElementAccess(const ast::IdExpression& idExpr, const SymbolEntry& entry);
  UnitOr validateArrayExpression(const ast::ArrayExpression& array);
  UnitOr validateArrayExplicitExpression(const ast::ArrayExplicitExpression& array);
  UnitOr validateArrayRangesExpression(const ast::ArrayRangesExpression& array);
  UnitOr validateIndexRangeAssignment(const ast::IndexRangeAssignment& ira);
  OptEFMI validateIndexRange(const ast::IndexRange& range);

  // ---- argument and output definitions --------------------------------------

  OptEFMI validateDefineArgs(const ast::DefineArgs& defineArgs, bool isOutput);

  // ---- aggregates and macros -------------------------------------------------

  AstValidationResult validateAggregateType(const ast::Ptr<ast::AggregateType>& aggregate);
  OptEFMI validateAggregateType0(const ast::Ptr<ast::AggregateType>& aggregate);
  OptEFMI validateAggregateMacro(const ast::Ptr<ast::AggregateMacro>& macro);

  // ---- assignments ------------------------------------------------------------

  OptEFMI validateAssign(const ast::AssignType& assign);
  OptEFMI leftRightCompatible(const ast::Ptr<ast::IdExpression>& target, const SymbolEntry& entry,
                              const ast::ExprPtr& value);
  EFMI outputArgRhsError(const ast::IdExpression& rhs, const ast::Behavior& behavior) const;

  // ---- calls and ending clauses ----------------------------------------------

  OptEFMI validateCall(const ast::CallType& call);
  OptEFMI validateEndRunGroup(const ast::Ptr<ast::EndRunGroup>& endRunGroup);
  // The timeout form and the error of a break condition, out of line: the
  // break condition of every aggregate stays in a small frame.
  OptEFMI validateTimeout(const ast::TimeoutType& timeout);
  EFMI notBooleanCondition(const ast::Expression& condition, const units::UnitInfo& unit) const;

  // ---- behaviors and their settings -------------------------------------------

  OptEFMI validateBehavior(const ast::Ptr<ast::Behavior>& behavior);
  OptEFMI validateRunInGroup(const ast::RunInGroup& runInGroup);
  OptEFMI validateSetting(const std::vector<info::SymbolAndUnitInfo>& behaviorDefs,
                          const ast::Ptr<ast::SettingType>& setting, const ast::Ptr<ast::Behavior>& behavior);
  OptEFMI validateSetting1(const std::vector<info::SymbolAndUnitInfo>& behaviorDefs,
                           const ast::SettingTypeChoice1& setting, const ast::Ptr<ast::Behavior>& behavior);
  OptEFMI validateSetting2(const ast::SettingTypeChoice2& setting, const ast::Ptr<ast::Behavior>& behavior);

 private:
  ast::TopLevelPtr top_;
  OrvalinSourcePtr source_;
  std::shared_ptr<NameResolver> nr_;
  bool acceptUnknownUnits_;
  InsertCompiler* insertCompiler_ = nullptr;  // not owned; outlives the check
  using NameHash = cutil::FastStringHash;
  // One shared unit record per unit name written in the source.
  std::unordered_map<std::string, units::UnitPtr, NameHash, std::equal_to<>> unitsByName_;
  // The bases baseOf reads; fetched at the first comparison.
  mutable std::shared_ptr<const units::UnitBases> bases_;
  const units::UnitBases* bases() const {
    if (!bases_) bases_ = units::newestUnitBases();
    return bases_.get();
  }
  // One resolved record per behavior id the source invokes.
  std::unordered_map<std::string, std::shared_ptr<const info::ResolvedBehavior>, NameHash, std::equal_to<>>
      behaviorsById_;
};

}  // namespace orvalin::dsl
