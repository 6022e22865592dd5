#pragma once
// The syntax tree of one Orvalin source.
//
// Representation:
//  - Every record is an immutable struct deriving from `Node`; it is created
//    once through its constructor (fields in field order) in the arena of its
//    parse and then held as `Ptr<T>`, a non-owning handle (AstArena.h). Build
//    nodes with `ast::make<T>(...)`. The tree lives exactly as long as its
//    arena: a parse result shares the arena and the source with its root
//    handle (CompileResult's TopLevelPtr), so whatever keeps pointers into a
//    tree keeps that handle.
//  - Tokens (`Terminal`) are held by value; their texts are views into the
//    source of the parse or into its arena. Optional parts are std::optional
//    (std::optional<Terminal>, std::optional<Ptr<T>>); sequences Seq<T>, read like a const std::vector.
//  - Families (Expression, MATypeChoice, SettingType, ...) are abstract bases;
//    every concrete record has a `Kind` tag. Tell records apart with
//    `ast::isa<T>(p)` and `ast::as<T>(p)` (null when not a T), or a switch on
//    `node->kind()`; both read the tag only. Each record derives from Node
//    along one line (no virtual bases), so a record is a static cast away.
//  - Equality (`==`, `equals`) and `hash()` cover the constructor fields only.
//    Mutable members written by later passes (`unitInfo`, `resolvedIdOpt`,
//    `isArg`, `arrayInfo`, `symbolEntryOpt`, `resolvedBehavior`) and values
//    derived at construction take no part.
//  - The text form `Kind(f1,f2,...)` (`toString()`), field access by position
//    (`fieldCount`, `fieldNames`, `field(i)`) and the pretty-printer all come
//    from one field list per record (core/pprint/Describe.h).
//  - Offsets (`index()`, `indexLim()`) count UTF-16 code units of the parsed
//    text; `getRegion` cuts through core::SourceText.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/parsing/ast/AstArena.h"
#include "core/parsing/ast/AstText.h"
#include "core/parsing/ast/Units.h"
#include "core/pprint/Describe.h"
#include "core/source/SourceText.h"

// Filled in by name resolution and the validator; the tree only holds them.
namespace orvalin::dsl {
struct SymbolEntry;
}  // namespace orvalin::dsl
namespace orvalin::info {
class ResolvedBehavior;
}  // namespace orvalin::info

namespace orvalin::ast {

// Every concrete record kind, in one list.
// clang-format off
#define ORVALIN_AST_KINDS(X)                                                                     \
  X(Terminal) X(OrvalinTopLevel)                                                                 \
  X(ArithExpression) X(RelExpression) X(BoolLiteralExpression) X(ElapsedNoArgExpression)         \
  X(NumberExpression) X(ParenExpression) X(CustomUriExpression) X(IdExpression)                  \
  X(StringLiteralExpression) X(UnaryOpExpression) X(ArrayExplicitExpression)                     \
  X(ArrayRangesExpression) X(ColonPrefixed) X(ArrayAccessType) X(IndexRangeAssignment)           \
  X(IndexRange) X(ArrayDeclType)                                                                 \
  X(MissionType) X(AggregateType) X(AggregateMacro) X(DefineArgs) X(DefineArgType) X(Behavior)   \
  X(BehaviorBlock) X(InsertType) X(InsertBlock) X(InsertStatement) X(IdGetsString)               \
  X(IdStrIdExpression) X(IdStrString)                                                            \
  X(MATypeChoiceAssign) X(MATypeChoiceTouch) X(MATypeChoiceAggregate) X(MATypeChoiceBehavior)    \
  X(MATypeChoiceCall) X(MATypeChoiceInsert) X(MATypeChoiceReadData) X(MATypeChoiceReadDatum)     \
  X(MATypeChoiceSendData) X(MATypeChoiceSysLog) X(MATypeChoiceAggregateMacro)                    \
  X(AssignType) X(CallType) X(CallPriority) X(ReadDataType) X(ReadDatumType) X(SendDataType)     \
  X(SendDataArgument) X(SendDataDestination) X(Service) X(IntervalChoice) X(PeriodChoice)        \
  X(IntervalType) X(RepeatGetsChoice) X(RepeatType) X(RunInGroup) X(RunInParallel)               \
  X(RunInProgression) X(RunInSequence) X(RunInWhen) X(RunInWhile)                                \
  X(DescRepeatableValueClauseType) X(DescValueClauseType) X(EndRunGroupBreak)                    \
  X(EndRunGroupTimeout) X(DurationType)                                                          \
  X(SettingTypeChoice1set) X(SettingTypeChoice1outputArg) X(SettingTypeChoice2) X(WithUnits)     \
  X(SyslogType) X(SyslogFragmentString) X(SyslogFragmentIdExpression) X(TestCode)                \
  X(TimeoutType) X(TimeoutBlock) X(TouchType)
// clang-format on

enum class Kind : uint8_t {
#define ORVALIN_AST_KIND_ENUM(k) k,
  ORVALIN_AST_KINDS(ORVALIN_AST_KIND_ENUM)
#undef ORVALIN_AST_KIND_ENUM
};

/// The kind name, equal to the record's type name ("IdExpression").
std::string_view kindName(Kind kind);

// ---- the value sets of the language ---------------------------------------

/// "MinPower", "MinError", "MinLatency", "MaxFrequency", "AllDevices".
const std::vector<std::string>& readStrategies();
/// "direct", "courier", "express", "priority", "normal", "bulk", "count", "multi".
const std::vector<std::string>& sendDataServices();
/// "none", "debug", "info", "error", "important", "fault", "critical".
const std::vector<std::string>& syslogSeverities();
/// Exact, case-sensitive membership.
bool contains(const std::vector<std::string>& set, std::string_view text);

/// A run of decimal digits (leading zeros allowed) as a signed 32-bit value;
/// none when empty, not all digits, or above 2147483647.
std::optional<int32_t> parseInt32(std::string_view digits);

// ---- roots of the families ------------------------------------------------

/// The root of every record: kind, text form, equality, hash, field access.
struct Node {
  /// Set by a record with a member beside its fields that holds memory of
  /// its own (a sequence, a shared handle): the arena then runs its
  /// destructor. Records whose fields and members all live in the arena are
  /// dropped with it unvisited.
  static constexpr bool kOwnsMore = false;

  virtual ~Node() = default;
  virtual Kind kind() const = 0;
  std::string_view kindName() const { return ast::kindName(kind()); }

  /// Structural equality over the constructor fields; false across kinds.
  bool equals(const Node& other) const { return orvalinEquals(other); }
  size_t hash() const { return orvalinHash(); }
  /// The text form Kind(f1,f2,...).
  std::string toString() const;

  size_t fieldCount() const { return fieldNames().size(); }
  virtual const std::vector<std::string_view>& fieldNames() const = 0;
  /// Field `i` as a printable tree; std::out_of_range outside 0..n-1.
  virtual pprint::Tree field(size_t i) const = 0;

  /// Calls `fn` on each record held directly by the fields, in field order,
  /// looking through optional values, sequences, pairs and triples (tokens
  /// included). A pass recurses by calling forEachChild again.
  virtual void forEachChild(const std::function<void(const Node&)>& fn) const = 0;

  // Hooks of the description facility.
  virtual pprint::Tree orvalinTree() const = 0;
  virtual bool orvalinEquals(const Node& other) const = 0;
  virtual size_t orvalinHash() const = 0;

 protected:
  Node() = default;
  Node(const Node&) = default;
  Node& operator=(const Node&) = default;
};

inline bool operator==(const Node& a, const Node& b) { return a.equals(b); }

/// A record that occupies source text: the half-open range [index, indexLim).
struct AstNode : Node {
  virtual int32_t index() const = 0;
  virtual int32_t indexLim() const = 0;
  /// The node's stretch of `text`: none when the range is empty or ends past
  /// the text; a negative start counts as 0.
  std::optional<std::string> getRegion(const core::SourceText& text) const;
  std::optional<std::string> getRegion(std::string_view text) const;
};

// ---- telling records apart ------------------------------------------------------
//
// One way for every pass: `isa<T>` and `as<T>`, decided by the kind tag. T
// is a concrete record (its one kind) or a family (Node, AstNode,
// Expression, MATypeChoice, ...: the kinds whose record derives from it,
// taken from the kind list). The records derive from Node along one line
// each, so the cast itself is a static one.

#define ORVALIN_AST_DECLARE(k) struct k;
ORVALIN_AST_KINDS(ORVALIN_AST_DECLARE)
#undef ORVALIN_AST_DECLARE

#define ORVALIN_AST_COUNT(k) +1
inline constexpr size_t kKindCount = 0 ORVALIN_AST_KINDS(ORVALIN_AST_COUNT);
#undef ORVALIN_AST_COUNT

namespace detail {
// The kinds of T, by kind number. Read only where the records are complete
// (the helpers below are templates, instantiated at their use).
template <class T> struct KindsOf {
#define ORVALIN_AST_MEMBER(k) std::is_base_of_v<T, k>,
  static constexpr bool member[kKindCount] = {ORVALIN_AST_KINDS(ORVALIN_AST_MEMBER)};
#undef ORVALIN_AST_MEMBER
};
}  // namespace detail

/// Whether a record of kind `kind` is a T.
template <class T> constexpr bool isa(Kind kind) {
  static_assert(std::is_base_of_v<Node, T>, "isa names a record or a family of records");
  if constexpr (std::is_final_v<T>) {
    return kind == T::kKind;
  } else {
    return detail::KindsOf<T>::member[static_cast<size_t>(kind)];
  }
}

/// Whether `p` is non-null and a T.
template <class T, class U> bool isa(const U* p) {
  static_assert(std::is_base_of_v<Node, U>, "isa reads a record");
  if constexpr (std::is_base_of_v<T, U>) {
    return p != nullptr;
  } else if constexpr (std::is_final_v<U>) {
    return false;  // a concrete record of another kind
  } else {
    return p != nullptr && isa<T>(p->kind());
  }
}
template <class T, class U> bool isa(const Ptr<U>& p) { return isa<T>(p.get()); }

/// `p` as a T when it is one, else null.
template <class T, class U> const T* as(const U* p) {
  if (!isa<T>(p)) return nullptr;
  return static_cast<const T*>(static_cast<const Node*>(p));
}
template <class T, class U> Ptr<T> as(const Ptr<U>& p) { return Ptr<T>(as<T>(p.get())); }

namespace detail {
template <class T> void visitChild(const T& v, const std::function<void(const Node&)>& fn) {
  if constexpr (std::is_base_of_v<Node, T>) {
    fn(v);
  } else if constexpr (pprint::detail::IsSharedPtr<T>::value) {
    if (v) visitChild(*v, fn);
  } else if constexpr (pprint::detail::IsOptional<T>::value) {
    if (v) visitChild(*v, fn);
  } else if constexpr (pprint::detail::IsVector<T>::value) {
    for (const auto& e : v) visitChild(e, fn);
  } else if constexpr (pprint::detail::IsPair<T>::value) {
    visitChild(v.first, fn);
    visitChild(v.second, fn);
  } else if constexpr (pprint::detail::IsTuple<T>::value) {
    std::apply([&](const auto&... e) { (visitChild(e, fn), ...); }, v);
  }
}
template <class Tuple> void visitFields(const Tuple& fields, const std::function<void(const Node&)>& fn) {
  std::apply([&](const auto&... f) { (visitChild(f, fn), ...); }, fields);
}
}  // namespace detail

// Inside a concrete record: kind tag, field list and the facility's hooks.
// The hook bodies live in Ast.cpp, so that including this header stays cheap.
#define ORVALIN_AST_HOOKS(Type)                                                                 \
  static constexpr ::orvalin::ast::Kind kKind = ::orvalin::ast::Kind::Type;                     \
  ::orvalin::ast::Kind kind() const override { return kKind; }                                  \
  const std::vector<std::string_view>& fieldNames() const override {                            \
    return orvalinFieldNames(static_cast<const Type*>(nullptr));                                \
  }                                                                                             \
  ::orvalin::pprint::Tree field(size_t i) const override;                                       \
  void forEachChild(const std::function<void(const ::orvalin::ast::Node&)>& fn) const override; \
  ::orvalin::pprint::Tree orvalinTree() const override;                                         \
  bool orvalinEquals(const ::orvalin::ast::Node& other) const override;                         \
  size_t orvalinHash() const override;
#define ORVALIN_AST_RECORD(Type, ...) \
  ORVALIN_FIELDS(Type, __VA_ARGS__)   \
  ORVALIN_AST_HOOKS(Type)
#define ORVALIN_AST_RECORD_AS(Type, names, ...) \
  ORVALIN_FIELDS_AS(Type, names, __VA_ARGS__)   \
  ORVALIN_AST_HOOKS(Type)

// ---- tokens ----------------------------------------------------------------

/// One token with the whitespace and comments around it. Its texts are views
/// into the parsed source (or, for a token whose text the grammar rewrote,
/// into the tree's arena): a token is as valid as the tree that holds it.
struct Terminal final : AstNode {
  /// A token whose texts are copied into the current arena (see `make`).
  Terminal(std::string_view preWs, int32_t index, std::string_view lexeme, std::string_view postWs);
  /// An empty token at offset 0: the engine default-constructs the values it carries.
  Terminal() = default;
  Terminal(const Terminal&) = default;
  Terminal(Terminal&&) = default;
  Terminal& operator=(const Terminal&) = default;
  Terminal& operator=(Terminal&&) = default;

  /// Whitespace and comment lines before the token.
  std::string_view preWs() const {
    if (lens_ == kWide) return {wide().text, wide().pre};
    return {text_, lens_ & kPreMask};
  }
  /// The token text (quoted strings keep their quotes).
  std::string_view lexeme() const {
    if (lens_ == kWide) return {wide().text + wide().pre, wide().lex};
    return {text_ + (lens_ & kPreMask), (lens_ >> kPreBits) & kLexMask};
  }
  /// The rest of the token's line, when only blanks and a comment.
  std::string_view postWs() const {
    if (lens_ == kWide) return {wide().text + wide().pre + wide().lex, wide().post};
    return {text_ + (lens_ & kPreMask) + ((lens_ >> kPreBits) & kLexMask), lens_ >> (kPreBits + kLexBits)};
  }

  /// Sets the token in place (the parser's way of filling a Terminal it was
  /// handed): `text` is preWs, lexeme and postWs in one piece, in a text
  /// that lives as long as the tree.
  void assign(std::string_view text, size_t preLen, size_t lexLen, int32_t index) {
    const size_t postLen = text.size() - preLen - lexLen;
    index_ = index;
    if (preLen < kPreMask && lexLen <= kLexMask && postLen < (size_t{1} << kPostBits)) {
      text_ = text.empty() ? "" : text.data();
      lens_ = static_cast<uint32_t>(preLen | (lexLen << kPreBits) | (postLen << (kPreBits + kLexBits)));
      return;
    }
    assignWide(text, preLen, lexLen);
  }

  int32_t index() const override { return index_; }
  /// index + the UTF-16 length of lexeme.
  int32_t indexLim() const override;

  bool operator==(const Terminal& o) const {
    return index_ == o.index_ && lexeme() == o.lexeme() && preWs() == o.preWs() && postWs() == o.postWs();
  }

 private:
  // preWs, lexeme and postWs lie one after the other from `text_`; their
  // three lengths are packed into `lens_`. Nearly every token fits the
  // packed form; one whose lengths do not (a long comment block before it,
  // a long string) keeps them in a `Wide` record of the arena, which
  // `text_` then points to, and `lens_` is kWide.
  struct Wide {
    const char* text;
    uint32_t pre;
    uint32_t lex;
    uint32_t post;
  };
  static constexpr uint32_t kPreBits = 13;
  static constexpr uint32_t kLexBits = 11;
  static constexpr uint32_t kPostBits = 32 - kPreBits - kLexBits;
  static constexpr uint32_t kPreMask = (1u << kPreBits) - 1;
  static constexpr uint32_t kLexMask = (1u << kLexBits) - 1;
  static constexpr uint32_t kWide = ~0u;  // its preWs field is full, so no packed form is kWide
  const Wide& wide() const { return *reinterpret_cast<const Wide*>(text_); }
  void assignWide(std::string_view text, size_t preLen, size_t lexLen);

  const char* text_ = "";  // never null in a token: OptToken's null is "absent"
  uint32_t lens_ = 0;
  int32_t index_ = 0;
  friend class OptToken;

  friend auto orvalinFields(const Terminal& t) {
    return std::make_tuple(t.preWs(), t.index_, t.lexeme(), t.postWs());
  }
  friend std::string_view orvalinKind(const Terminal*) { return "Terminal"; }
  friend const std::vector<std::string_view>& orvalinFieldNames(const Terminal*) {
    static const std::vector<std::string_view> names =
        ::orvalin::pprint::splitFieldNames("preWs, index, lexeme, postWs");
    return names;
  }

 public:
  ORVALIN_AST_HOOKS(Terminal)
};

using OptTerminal = std::optional<Terminal>;

/// An optional token as a record holds it, in the size of a token: reads
/// like std::optional<Terminal> (`if (t)`, `has_value()`, `*t`, `t->`,
/// `value()`, `value_or()`, `== std::nullopt`) and converts from one; to
/// one only explicitly (`.optional()`), so that no copy is made unseen.
class OptToken {
 public:
  using value_type = Terminal;
  using orvalin_optional = void;  // printed, compared and hashed as an optional

  OptToken() noexcept { t_.text_ = nullptr; }
  OptToken(std::nullopt_t) noexcept : OptToken() {}          // NOLINT: as std::optional
  OptToken(const Terminal& t) : t_(t) {}                     // NOLINT: as std::optional
  OptToken(const std::optional<Terminal>& o) : OptToken() {  // NOLINT: as std::optional
    if (o) t_ = *o;
  }

  bool has_value() const noexcept { return t_.text_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  const Terminal& operator*() const noexcept { return t_; }
  const Terminal* operator->() const noexcept { return &t_; }
  const Terminal& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return t_;
  }
  Terminal value_or(const Terminal& other) const { return has_value() ? t_ : other; }
  std::optional<Terminal> optional() const {
    return has_value() ? std::optional<Terminal>(t_) : std::nullopt;
  }
  explicit operator std::optional<Terminal>() const { return optional(); }

  bool operator==(std::nullopt_t) const noexcept { return !has_value(); }
  bool operator==(const OptToken& o) const {
    return has_value() == o.has_value() && (!has_value() || t_ == o.t_);
  }

 private:
  Terminal t_;
};

// ---- expressions -------------------------------------------------------------

/// The unit noted on an expression: a handle to a shared unit that the
/// tree's arena keeps alive (or to a predefined unit), in the size of a
/// pointer. Reads like units::UnitPtr: `->`, `*`, `if (u)`, `==`, and
/// converts to one. Assigning a unit keeps it in the current arena (see
/// `make`; a check notes units inside an AnnotationScope of its tree).
class UnitRef {
 public:
  constexpr UnitRef() noexcept = default;
  UnitRef(const units::UnitPtr& unit) : slot_(slotOf(unit)) {}  // NOLINT: as a UnitPtr
  UnitRef& operator=(const units::UnitPtr& unit) {
    slot_ = slotOf(unit);
    return *this;
  }
  /// A handle to `slot` itself, a unit handle that lives until exit (a
  /// predefined unit): nothing to keep, nothing to look up.
  static UnitRef lasting(const units::UnitPtr& slot) noexcept {
    UnitRef r;
    r.slot_ = &slot;
    return r;
  }

  const units::UnitInfo* get() const noexcept { return slot_ ? slot_->get() : nullptr; }
  const units::UnitInfo* operator->() const noexcept { return get(); }
  const units::UnitInfo& operator*() const noexcept { return *get(); }
  explicit operator bool() const noexcept { return get() != nullptr; }
  /// The shared handle (a null one when no unit is noted).
  const units::UnitPtr& shared() const noexcept { return slot_ != nullptr ? *slot_ : kNone; }
  operator const units::UnitPtr&() const noexcept { return shared(); }  // NOLINT: as a UnitPtr

  bool operator==(const UnitRef& o) const noexcept { return get() == o.get(); }
  bool operator==(const units::UnitPtr& o) const noexcept { return get() == o.get(); }

 private:
  static const units::UnitPtr* slotOf(const units::UnitPtr& unit);
  static inline const units::UnitPtr kNone{};  // constant-initialized: no guard on reads
  const units::UnitPtr* slot_ = nullptr;
};

struct Expression;
using ExprPtr = Ptr<Expression>;
/// An operator token with the operand after it.
using OpPair = std::pair<Terminal, ExprPtr>;

/// An optional operator pair in the size of a pair, absent when its operand
/// is null: reads like std::optional<OpPair> and converts from one.
class OptPair {
 public:
  using value_type = OpPair;
  using orvalin_optional = void;  // printed, compared and hashed as an optional

  OptPair() = default;
  OptPair(std::nullopt_t) noexcept {}        // NOLINT: as std::optional
  OptPair(const OpPair& p) : p_(p) {}        // NOLINT: as std::optional
  OptPair(const std::optional<OpPair>& o) {  // NOLINT: as std::optional
    if (o) p_ = *o;
  }

  bool has_value() const noexcept { return static_cast<bool>(p_.second); }
  explicit operator bool() const noexcept { return has_value(); }
  const OpPair& operator*() const noexcept { return p_; }
  const OpPair* operator->() const noexcept { return &p_; }
  const OpPair& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return p_;
  }
  bool operator==(std::nullopt_t) const noexcept { return !has_value(); }

 private:
  OpPair p_;
};

/// Base of every expression: an AstNode with a replaceable unit.
struct Expression : AstNode {
  /// The unit of the expression's value; set by the constructor, replaced by
  /// the semantic check. Shared, never modified in place.
  mutable UnitRef unitInfo;

  /// A chain of one operator level: `left` itself when `ops` is empty, else an
  /// ArithExpression starting with left's unit.
  static ExprPtr arith(ExprPtr left, const std::vector<OpPair>& ops);
  /// A comparison: `left` itself when `right` is absent, else a RelExpression
  /// starting with left's unit.
  static ExprPtr rel(ExprPtr left, std::optional<OpPair> right);

 protected:
  explicit Expression(UnitRef unit) : unitInfo(unit) {}
};

/// The operands that name a data item: IdExpression and CustomUriExpression.
struct QidOrIdExpression : Expression {
 protected:
  using Expression::Expression;
};

struct ArithExpression final : Expression {
  ExprPtr left;
  Seq<OpPair> ops;  ///< at least one pair
  ArithExpression(ExprPtr left, const std::vector<OpPair>& ops);
  int32_t index() const override;
  int32_t indexLim() const override;
  ORVALIN_AST_RECORD(ArithExpression, left, ops)
};

struct RelExpression final : Expression {
  ExprPtr left;
  OptPair right;  ///< always present in a built record
  RelExpression(ExprPtr left, std::optional<OpPair> right);
  int32_t index() const override;
  int32_t indexLim() const override;
  ORVALIN_AST_RECORD(RelExpression, left, right)
};

/// "true", "false" or "called".
struct BoolLiteralExpression final : Expression {
  Terminal value;
  explicit BoolLiteralExpression(const Terminal& value);
  int32_t index() const override { return value.index(); }
  int32_t indexLim() const override { return value.indexLim(); }
  ORVALIN_AST_RECORD(BoolLiteralExpression, value)
};

/// "elapsed_" as an operand without argument.
struct ElapsedNoArgExpression final : Expression {
  Terminal kw;
  explicit ElapsedNoArgExpression(const Terminal& kw);
  int32_t index() const override { return kw.index(); }
  int32_t indexLim() const override { return kw.indexLim(); }
  ORVALIN_AST_RECORD(ElapsedNoArgExpression, kw)
};

/// A number (or "$" macro parameter) with its unit name.
struct NumberExpression final : Expression {
  Terminal value;
  Terminal gUnits;
  NumberExpression(const Terminal& value, const Terminal& gUnits);
  int32_t index() const override { return value.index(); }
  int32_t indexLim() const override { return gUnits.indexLim(); }
  ORVALIN_AST_RECORD(NumberExpression, value, gUnits)
};

struct ParenExpression final : Expression {
  Terminal parenLeft;
  ExprPtr expression;
  Terminal parenRight;
  ParenExpression(const Terminal& parenLeft, ExprPtr expression, const Terminal& parenRight);
  int32_t index() const override { return parenLeft.index(); }
  int32_t indexLim() const override { return parenRight.indexLim(); }
  ORVALIN_AST_RECORD(ParenExpression, parenLeft, expression, parenRight)
};

struct CustomUriExpression final : QidOrIdExpression {
  Terminal qualification;  ///< "customUri"
  Terminal quotedId;       ///< the quoted URI, quotes kept
  /// Kept at construction: the two lexemes joined by ":".
  Text id;
  CustomUriExpression(const Terminal& qualification, const Terminal& quotedId);
  int32_t index() const override { return qualification.index(); }
  int32_t indexLim() const override { return quotedId.indexLim(); }
  ORVALIN_AST_RECORD(CustomUriExpression, qualification, quotedId)
};

/// PREFIX ":" (not an AstNode).
struct ColonPrefixed final : Node {
  Terminal gprefix;
  Terminal colon;
  Text prefix;  ///< kept: gprefix.lexeme()
  ColonPrefixed(const Terminal& gprefix, const Terminal& colon);
  ORVALIN_AST_RECORD(ColonPrefixed, gprefix, colon)
};

/// "[" index "]" after a name (not an AstNode). Its text form is the three
/// lexemes concatenated, e.g. "[3]".
struct ArrayAccessType final : Node {
  Terminal lBracket;
  Terminal arrayIndex;  ///< digits or an identifier
  Terminal rBracket;
  ArrayAccessType(const Terminal& lBracket, const Terminal& arrayIndex, const Terminal& rBracket);
  std::string text() const {
    std::string out(lBracket.lexeme());
    out += arrayIndex.lexeme();
    out += rBracket.lexeme();
    return out;
  }
  ORVALIN_AST_RECORD(ArrayAccessType, lBracket, arrayIndex, rBracket)
};

/// The resolved name the validator records for the XML generator.
struct ResolvedId {
  std::string id;
  bool isOutput = false;
  bool operator==(const ResolvedId&) const = default;
  ORVALIN_FIELDS(ResolvedId, id, isOutput)
};

/// A resolved name as noted on a record: reads like std::optional<ResolvedId>
/// (`if (r)`, `has_value()`, `r->id`, `r->isOutput`, `==`) in 16 bytes, its
/// text a view into the source or a copy in the current arena (see
/// `make`; a check notes names inside an AnnotationScope of its tree).
class OptResolvedId {
 public:
  struct View {
    Text id;
    bool isOutput = false;
  };
  struct Arrow {
    View view;
    const View* operator->() const noexcept { return &view; }
  };

  constexpr OptResolvedId() noexcept = default;
  constexpr OptResolvedId(std::nullopt_t) noexcept {}  // NOLINT: as std::optional
  OptResolvedId(std::string_view id, bool isOutput) { set(id, isOutput); }
  OptResolvedId(const ResolvedId& r) { set(r.id, r.isOutput); }  // NOLINT: as std::optional
  OptResolvedId(const std::optional<ResolvedId>& r) {            // NOLINT: as std::optional
    if (r) set(r->id, r->isOutput);
  }

  bool has_value() const noexcept { return present_; }
  explicit operator bool() const noexcept { return present_; }
  View operator*() const noexcept { return View{Text(std::string_view(data_, size_)), isOutput_}; }
  Arrow operator->() const noexcept { return Arrow{**this}; }
  void reset() noexcept { *this = OptResolvedId(); }

  bool operator==(const OptResolvedId& o) const noexcept {
    return present_ == o.present_ && (!present_ || (isOutput_ == o.isOutput_ && (**this).id == (*o).id));
  }
  bool operator==(const std::optional<ResolvedId>& o) const {
    return present_ == o.has_value() &&
           (!present_ || (isOutput_ == o->isOutput && (**this).id == std::string_view(o->id)));
  }
  bool operator==(std::nullopt_t) const noexcept { return !present_; }

 private:
  void set(std::string_view id, bool isOutput);
  const char* data_ = nullptr;
  uint32_t size_ = 0;
  bool isOutput_ = false;
  bool present_ = false;
};

struct ArrayDeclType;

/// A name used as an operand, target, data item, setting name or argument.
struct IdExpression final : QidOrIdExpression {
  OptPtr<ColonPrefixed> ps;
  Terminal gid;
  OptPtr<ArrayAccessType> arrayAccess;
  Text id;  ///< kept: gid.lexeme()

  // Written by the semantic check only.
  /// The declared bounds of the array symbol the name resolved to.
  mutable OptPtr<ArrayDeclType> arrayInfo;
  [[no_unique_address]] mutable OptResolvedId resolvedIdOpt;
  mutable bool isArg = false;  // in the tail of resolvedIdOpt

  IdExpression(std::optional<Ptr<ColonPrefixed>> ps, const Terminal& gid,
               std::optional<Ptr<ArrayAccessType>> arrayAccess);
  int32_t index() const override;
  int32_t indexLim() const override;
  /// The text after the last "." of id (id whole without one).
  std::string simpleId() const;
  /// prefix ":" id [index], without any whitespace.
  std::string fullId() const;
  ORVALIN_AST_RECORD(IdExpression, ps, gid, arrayAccess)
};

/// A quoted string operand; unit "string".
struct StringLiteralExpression final : Expression {
  Terminal value;
  explicit StringLiteralExpression(const Terminal& value);
  int32_t index() const override { return value.index(); }
  int32_t indexLim() const override { return value.indexLim(); }
  ORVALIN_AST_RECORD(StringLiteralExpression, value)
};

/// A prefix operator applied to an operand.
struct UnaryOpExpression final : Expression {
  Terminal op;
  ExprPtr expression;
  UnaryOpExpression(const Terminal& op, ExprPtr expression);
  int32_t index() const override { return op.index(); }
  int32_t indexLim() const override { return expression->indexLim(); }
  ORVALIN_AST_RECORD(UnaryOpExpression, op, expression)
};

// ---- array literals ----------------------------------------------------------

/// The two array literals. Range: openTerminal().index .. closeTerminal().indexLim.
struct ArrayExpression : Expression {
  virtual const Terminal& closeTerminal() const = 0;
  virtual const Terminal& openTerminal() const = 0;
  virtual int32_t size() const = 0;
  int32_t index() const override { return openTerminal().index(); }
  int32_t indexLim() const override { return closeTerminal().indexLim(); }

 protected:
  using Expression::Expression;
};

/// "[" v {"," v} "]"; unit of its first element.
struct ArrayExplicitExpression final : ArrayExpression {
  Terminal lBracket;
  Seq<ExprPtr> elements;  ///< at least one
  Terminal rBracket;
  /// The "," between the elements, in order. Kept for the text they carry
  /// (a comment after a comma); outside equality, hashing and the text form.
  Seq<Terminal> commas;
  ArrayExplicitExpression(const Terminal& lBracket, std::vector<ExprPtr> elements, const Terminal& rBracket,
                          std::vector<Terminal> commas = {});
  const Terminal& closeTerminal() const override { return rBracket; }
  const Terminal& openTerminal() const override { return lBracket; }
  int32_t size() const override { return static_cast<int32_t>(elements.size()); }
  ORVALIN_AST_RECORD(ArrayExplicitExpression, lBracket, elements, rBracket)
};

/// DIGITS ".." DIGITS of a ranged literal (not an AstNode).
struct IndexRange final : Node {
  Terminal lowerBound;
  Terminal dots;
  Terminal upperBound;
  // Kept at construction. A bound above 2147483647 has no 32-bit value: it
  // reads as 0 and boundsFit is false, so the check can reject the source.
  int32_t lower = 0;
  int32_t upper = 0;
  int32_t size = 0;  ///< upper - lower + 1, wrapping in 32 bits
  bool boundsFit = true;
  IndexRange(const Terminal& lowerBound, const Terminal& dots, const Terminal& upperBound);
  ORVALIN_AST_RECORD(IndexRange, lowerBound, dots, upperBound)
};

struct IndexRangeAssignment;

/// Yields (index, value) for the indices of one range, ascending.
/// The record must outlive the iterator.
class IndexRangeAssignmentIterator {
 public:
  explicit IndexRangeAssignmentIterator(const IndexRangeAssignment& ira);
  bool hasNext() const;
  /// Call only after hasNext() returned true.
  std::pair<int32_t, ExprPtr> next();

 private:
  const IndexRangeAssignment* ira_;
  int64_t nextIndex_;
};

/// RANGE ":" VALUE (not an AstNode).
struct IndexRangeAssignment final : Node {
  Ptr<IndexRange> indexRange;
  Terminal gets;
  ExprPtr expression;  ///< one value for every index, or an ArrayExplicitExpression
  IndexRangeAssignment(Ptr<IndexRange> indexRange, const Terminal& gets, ExprPtr expression);
  /// A fresh enumeration of the range.
  IndexRangeAssignmentIterator getExpressions() const;
  ORVALIN_AST_RECORD(IndexRangeAssignment, indexRange, gets, expression)
};

struct ArrayRangesExpression;

/// Yields (index, value) over all ranges of a ranged literal, in order. The
/// literal must outlive the iterator.
class ArrayRangesIterator {
 public:
  explicit ArrayRangesIterator(const ArrayRangesExpression& array);
  bool hasNext() const;
  /// Call only after hasNext() returned true.
  std::pair<int32_t, ExprPtr> next();

 private:
  const ArrayRangesExpression* array_;
  int32_t rangeIndex_ = 0;
  IndexRangeAssignmentIterator currentRange_;
};

/// "{" ranges "}"; unit of the first range's value.
struct ArrayRangesExpression final : ArrayExpression {
  Terminal openBlock;
  Seq<Ptr<IndexRangeAssignment>> iras;  ///< at least one
  Terminal closeBlock;
  /// The "," between the ranges, then the trailing one when written; outside
  /// equality, hashing and the text form (as ArrayExplicitExpression's).
  Seq<Terminal> commas;
  ArrayRangesExpression(const Terminal& openBlock, std::vector<Ptr<IndexRangeAssignment>> iras,
                        const Terminal& closeBlock, std::vector<Terminal> commas = {});
  const Terminal& closeTerminal() const override { return closeBlock; }
  const Terminal& openTerminal() const override { return openBlock; }
  /// Last range's upper - first range's lower + 1, kept at construction.
  int32_t size() const override { return size_; }
  /// A fresh enumeration from the first index.
  ArrayRangesIterator getExpressions() const;
  ORVALIN_AST_RECORD(ArrayRangesExpression, openBlock, iras, closeBlock)

 private:
  int32_t size_ = 0;
};

/// "[" DIGITS ".." DIGITS "]" of an array argument; the bounds stay text.
struct ArrayDeclType final : Node {
  Terminal lBracket;
  Terminal lowerBound;
  Terminal dots;
  Terminal upperBound;
  Terminal rBracket;
  ArrayDeclType(const Terminal& lBracket, const Terminal& lowerBound, const Terminal& dots,
                const Terminal& upperBound, const Terminal& rBracket);
  ORVALIN_AST_RECORD(ArrayDeclType, lBracket, lowerBound, dots, upperBound, rBracket)
};

// ---- families of statements and clauses -------------------------------------

/// One entry of a statement list; the eleven MATypeChoice* wrappers.
struct MATypeChoice : Node {};
/// The ending clause: EndRunGroupBreak or EndRunGroupTimeout.
struct EndRunGroup : Node {};
/// The execution mode of a run group; an AstNode.
struct RunInGroupChoice : AstNode {};
/// The timing clause of readData: IntervalChoice or PeriodChoice.
struct IntervalOrPeriodChoice : Node {};
/// An entry of a behavior block; an AstNode.
struct SettingType : AstNode {};
/// The value of a plain setting: IdStrIdExpression or IdStrString.
struct IdStr : Node {};
/// A piece of a syslog message; an AstNode.
struct SyslogFragment : AstNode {};

// ---- clauses shared by statements ------------------------------------------------

/// KEYWORD "=" STRING; its range starts at the end of the keyword.
struct IdGetsString final : AstNode {
  Terminal id;
  Terminal gets;
  Terminal str;  ///< quotes kept
  IdGetsString(const Terminal& id, const Terminal& gets, const Terminal& str);
  int32_t index() const override { return id.indexLim(); }
  int32_t indexLim() const override { return str.indexLim(); }
  ORVALIN_AST_RECORD(IdGetsString, id, gets, str)
};

/// Exactly one of a word or digits.
struct RepeatType final : AstNode {
  OptToken id;
  OptToken unsignedInt;
  RepeatType(OptTerminal id, OptTerminal unsignedInt);
  /// The start of whichever token is present.
  int32_t index() const override;
  int32_t indexLim() const override;
  ORVALIN_AST_RECORD(RepeatType, id, unsignedInt)
};

/// "repeat" "=" VALUE; its range starts at the end of "repeat".
struct RepeatGetsChoice final : AstNode {
  Terminal id;
  Terminal gets;
  Ptr<RepeatType> repeatType;
  RepeatGetsChoice(const Terminal& id, const Terminal& gets, Ptr<RepeatType> repeatType);
  int32_t index() const override { return id.indexLim(); }
  int32_t indexLim() const override { return repeatType->indexLim(); }
  ORVALIN_AST_RECORD(RepeatGetsChoice, id, gets, repeatType)
};

/// ["run"] mode (not an AstNode).
struct RunInGroup final : Node {
  OptToken kw;  ///< absent where assign and touch write the mode alone
  Ptr<RunInGroupChoice> choice;
  RunInGroup(OptTerminal kw, Ptr<RunInGroupChoice> choice);
  ORVALIN_AST_RECORD(RunInGroup, kw, choice)
};

struct RunInParallel final : RunInGroupChoice {
  Terminal i;
  Terminal p;
  RunInParallel(const Terminal& i, const Terminal& p);
  int32_t index() const override { return i.indexLim(); }
  int32_t indexLim() const override { return p.indexLim(); }
  ORVALIN_AST_RECORD(RunInParallel, i, p)
};

struct RunInProgression final : RunInGroupChoice {
  Terminal i;
  Terminal p;
  RunInProgression(const Terminal& i, const Terminal& p);
  int32_t index() const override { return i.indexLim(); }
  int32_t indexLim() const override { return p.indexLim(); }
  ORVALIN_AST_RECORD(RunInProgression, i, p)
};

struct RunInSequence final : RunInGroupChoice {
  Terminal i;
  Terminal s;
  OptPtr<RepeatGetsChoice> repeat;
  RunInSequence(const Terminal& i, const Terminal& s, std::optional<Ptr<RepeatGetsChoice>> repeat);
  int32_t index() const override { return i.indexLim(); }
  int32_t indexLim() const override;
  ORVALIN_AST_RECORD(RunInSequence, i, s, repeat)
};

/// The inside of the parentheses of "when" (not an AstNode).
struct DescRepeatableValueClauseType final : Node {
  OptToken description;
  ExprPtr expression;
  DescRepeatableValueClauseType(OptTerminal description, ExprPtr expression);
  ORVALIN_AST_RECORD(DescRepeatableValueClauseType, description, expression)
};

struct RunInWhen final : RunInGroupChoice {
  Terminal kw;
  Terminal parenLeft;
  Ptr<DescRepeatableValueClauseType> drvc;
  Terminal parenRight;
  RunInWhen(const Terminal& kw, const Terminal& parenLeft, Ptr<DescRepeatableValueClauseType> drvc,
            const Terminal& parenRight);
  int32_t index() const override { return kw.indexLim(); }
  int32_t indexLim() const override { return parenRight.indexLim(); }
  ORVALIN_AST_RECORD(RunInWhen, kw, parenLeft, drvc, parenRight)
};

struct RunInWhile final : RunInGroupChoice {
  Terminal kw;
  Terminal parenLeft;
  OptToken description;
  ExprPtr expression;
  Terminal parenRight;
  RunInWhile(const Terminal& kw, const Terminal& parenLeft, OptTerminal description, ExprPtr expression,
             const Terminal& parenRight);
  int32_t index() const override { return kw.indexLim(); }
  int32_t indexLim() const override { return parenRight.indexLim(); }
  ORVALIN_AST_RECORD(RunInWhile, kw, parenLeft, description, expression, parenRight)
};

/// Keywords then "(" [description] condition ")": "break" "if", "preemptive",
/// the "while" of readData (not an AstNode).
struct DescValueClauseType final : Node {
  Seq<Terminal> kws;
  Terminal parenLeft;
  OptToken description;
  ExprPtr expression;
  Terminal parenRight;
  DescValueClauseType(std::vector<Terminal> kws, const Terminal& parenLeft, OptTerminal description,
                      ExprPtr expression, const Terminal& parenRight);
  ORVALIN_AST_RECORD(DescValueClauseType, kws, parenLeft, description, expression, parenRight)
};

/// "duration" "=" VALUE (not an AstNode).
struct DurationType final : Node {
  Terminal kw;
  Terminal gets;
  Terminal duration;  ///< as written: an exact duration or an identifier
  DurationType(const Terminal& kw, const Terminal& gets, const Terminal& duration);
  ORVALIN_AST_RECORD(DurationType, kw, gets, duration)
};

/// The statements run on timeout (not an AstNode).
struct TimeoutBlock final : Node {
  Terminal openBlock;
  Seq<Ptr<MATypeChoice>> choices;
  Terminal closeBlock;
  TimeoutBlock(const Terminal& openBlock, std::vector<Ptr<MATypeChoice>> choices, const Terminal& closeBlock);
  ORVALIN_AST_RECORD(TimeoutBlock, openBlock, choices, closeBlock)
};

/// "timeout" duration [block] (not an AstNode).
struct TimeoutType final : Node {
  Terminal kw;
  Ptr<DurationType> duration;
  OptPtr<TimeoutBlock> block;
  TimeoutType(const Terminal& kw, Ptr<DurationType> duration, std::optional<Ptr<TimeoutBlock>> block);
  ORVALIN_AST_RECORD(TimeoutType, kw, duration, block)
};

struct EndRunGroupBreak final : EndRunGroup {
  Ptr<DescValueClauseType> break_;  ///< printed as "break"
  explicit EndRunGroupBreak(Ptr<DescValueClauseType> breakClause);
  ORVALIN_AST_RECORD_AS(EndRunGroupBreak, "break", break_)
};

struct EndRunGroupTimeout final : EndRunGroup {
  Ptr<TimeoutType> timeout;
  explicit EndRunGroupTimeout(Ptr<TimeoutType> timeout);
  ORVALIN_AST_RECORD(EndRunGroupTimeout, timeout)
};

/// "~" unit name (not an AstNode).
struct WithUnits final : Node {
  Terminal kw;
  Terminal units;
  WithUnits(const Terminal& kw, const Terminal& units);
  ORVALIN_AST_RECORD(WithUnits, kw, units)
};

/// "service" "=" NAME; its range starts at the keyword.
struct Service final : AstNode {
  Terminal kw;
  Terminal gets;
  Terminal service;
  Service(const Terminal& kw, const Terminal& gets, const Terminal& service);
  int32_t index() const override { return kw.index(); }
  int32_t indexLim() const override { return service.indexLim(); }
  ORVALIN_AST_RECORD(Service, kw, gets, service)
};

/// The test-code block (not an AstNode).
struct TestCode final : Node {
  Terminal kw;
  OptToken valgrind;
  Terminal openBlock;   ///< "{{{"
  Terminal code;        ///< the raw code
  Terminal closeBlock;  ///< "}}}"
  TestCode(const Terminal& kw, OptTerminal valgrind, const Terminal& openBlock, const Terminal& code,
           const Terminal& closeBlock);
  ORVALIN_AST_RECORD(TestCode, kw, valgrind, openBlock, code, closeBlock)
};

// ---- mission elements ------------------------------------------------------------

/// An element that opens a name scope: mission, aggregate, behavior.
struct NamespaceElem : AstNode {
  Text id;    ///< the element's name ("" for an unnamed aggregate)
  Text what;  ///< "mission", "aggregate" or "behavior"

 protected:
  NamespaceElem(std::string_view id, std::string_view what) : id(id), what(what) {}
};

struct DefineArgs;

/// The top element of a source: MissionType or AggregateType. The members
/// both share live here, so consumers read them through the interface.
struct MissionElem : NamespaceElem {
  Terminal kw;
  Terminal openBlock;
  OptPtr<TestCode> testCode;
  OptToken description;
  OptPtr<DefineArgs> defineArgs;
  OptPtr<DefineArgs> defineOutput;
  OptPtr<EndRunGroup> endRunGroup;
  Seq<Ptr<MATypeChoice>> choices;
  Terminal closeBlock;

  int32_t index() const override { return kw.index(); }
  int32_t indexLim() const override { return closeBlock.indexLim(); }

 protected:
  // Parameters by reference: a record is built once from values its parser
  // holds, without a copy per constructor level.
  MissionElem(std::string_view id, std::string_view what, const Terminal& kw, const Terminal& openBlock,
              const std::optional<Ptr<TestCode>>& testCode, const OptTerminal& description,
              const std::optional<Ptr<DefineArgs>>& defineArgs,
              const std::optional<Ptr<DefineArgs>>& defineOutput,
              const std::optional<Ptr<EndRunGroup>>& endRunGroup,
              const std::vector<Ptr<MATypeChoice>>& choices, const Terminal& closeBlock);
};

struct MissionType final : MissionElem {
  Terminal gid;
  MissionType(const Terminal& kw, const Terminal& gid, const Terminal& openBlock,
              const std::optional<Ptr<TestCode>>& testCode, const OptTerminal& description,
              const std::optional<Ptr<DefineArgs>>& defineArgs,
              const std::optional<Ptr<DefineArgs>>& defineOutput,
              const std::optional<Ptr<EndRunGroup>>& endRunGroup,
              const std::vector<Ptr<MATypeChoice>>& choices, const Terminal& closeBlock);
  ORVALIN_AST_RECORD(MissionType, kw, gid, openBlock, testCode, description, defineArgs, defineOutput,
                     endRunGroup, choices, closeBlock)
};

struct AggregateType final : MissionElem {
  OptToken gid;
  Ptr<RunInGroup> runInGroup;  ///< always present, with "run"
  OptPtr<DescValueClauseType> preemptive;
  AggregateType(const Terminal& kw, const OptTerminal& gid, const Terminal& openBlock,
                const std::optional<Ptr<TestCode>>& testCode, const OptTerminal& description,
                const std::optional<Ptr<DefineArgs>>& defineArgs,
                const std::optional<Ptr<DefineArgs>>& defineOutput, Ptr<RunInGroup> runInGroup,
                const std::optional<Ptr<EndRunGroup>>& endRunGroup,
                const std::optional<Ptr<DescValueClauseType>>& preemptive,
                const std::vector<Ptr<MATypeChoice>>& choices, const Terminal& closeBlock);
  ORVALIN_AST_RECORD(AggregateType, kw, gid, openBlock, testCode, description, defineArgs, defineOutput,
                     runInGroup, endRunGroup, preemptive, choices, closeBlock)
};

/// "macro" NAME "=" DIGITS ".." DIGITS "{" aggregate "}"; bounds stay text.
struct AggregateMacro final : Node {
  Terminal kw;
  Terminal gid;
  Terminal gets;
  Terminal lowerBound;
  Terminal dots;
  Terminal upperBound;
  Terminal openBlock;
  Ptr<AggregateType> aggregate;
  Terminal closeBlock;
  AggregateMacro(const Terminal& kw, const Terminal& gid, const Terminal& gets, const Terminal& lowerBound,
                 const Terminal& dots, const Terminal& upperBound, const Terminal& openBlock,
                 Ptr<AggregateType> aggregate, const Terminal& closeBlock);
  ORVALIN_AST_RECORD(AggregateMacro, kw, gid, gets, lowerBound, dots, upperBound, openBlock, aggregate,
                     closeBlock)
};

/// NAME [array declaration] "=" VALUE [description].
struct DefineArgType final : AstNode {
  Terminal gid;
  OptPtr<ArrayDeclType> arrayOption;
  Terminal gets;
  ExprPtr expression;
  OptToken description;
  Text id;  ///< kept: gid.lexeme()
  /// Set by name resolution when it records the definition.
  mutable std::shared_ptr<const dsl::SymbolEntry> symbolEntryOpt;
  static constexpr bool kOwnsMore = true;

  DefineArgType(const Terminal& gid, std::optional<Ptr<ArrayDeclType>> arrayOption, const Terminal& gets,
                ExprPtr expression, OptTerminal description);
  int32_t index() const override { return index_; }
  int32_t indexLim() const override { return indexLim_; }
  ORVALIN_AST_RECORD(DefineArgType, gid, arrayOption, gets, expression, description)

 private:
  int32_t index_;
  int32_t indexLim_;
};

/// "arguments" or "output" "{" definitions "}".
struct DefineArgs final : Node {
  Terminal kw;
  Terminal openBlock;
  Seq<Ptr<DefineArgType>> args;
  Terminal closeBlock;
  DefineArgs(const Terminal& kw, const Terminal& openBlock, std::vector<Ptr<DefineArgType>> args,
             const Terminal& closeBlock);
  ORVALIN_AST_RECORD(DefineArgs, kw, openBlock, args, closeBlock)
};

/// "{" [description] run group [ending clause] settings "}".
struct BehaviorBlock final : AstNode {
  Terminal openBlock;
  OptToken description;
  Ptr<RunInGroup> runInGroup;
  OptPtr<EndRunGroup> endRunGroup;
  Seq<Ptr<SettingType>> settings;
  Terminal closeBlock;
  BehaviorBlock(const Terminal& openBlock, OptTerminal description, Ptr<RunInGroup> runInGroup,
                std::optional<Ptr<EndRunGroup>> endRunGroup, std::vector<Ptr<SettingType>> settings,
                const Terminal& closeBlock);
  int32_t index() const override { return openBlock.index(); }
  int32_t indexLim() const override { return closeBlock.indexLim(); }
  ORVALIN_AST_RECORD(BehaviorBlock, openBlock, description, runInGroup, endRunGroup, settings, closeBlock)
};

/// "behavior" BEHAVIOR-ID ["id" "=" STRING] block.
struct Behavior final : NamespaceElem {
  Terminal kw;
  Terminal gid;
  OptPtr<IdGetsString> id2;
  Ptr<BehaviorBlock> block;
  /// Set by the behavior check before the block's entries are checked.
  mutable std::shared_ptr<const info::ResolvedBehavior> resolvedBehavior;
  static constexpr bool kOwnsMore = true;

  Behavior(const Terminal& kw, const Terminal& gid, std::optional<Ptr<IdGetsString>> id2,
           Ptr<BehaviorBlock> block);
  int32_t index() const override { return kw.index(); }
  int32_t indexLim() const override { return block->closeBlock.indexLim(); }
  ORVALIN_AST_RECORD(Behavior, kw, gid, id2, block)
};

/// "redefineArg" TARGET "=" VALUE [description].
struct InsertStatement final : AstNode {
  Terminal kw;
  Ptr<IdExpression> idExpr;
  Terminal gets;
  ExprPtr expression;
  OptToken description;
  Text id;  ///< kept: idExpr->gid.lexeme()
  InsertStatement(const Terminal& kw, Ptr<IdExpression> idExpr, const Terminal& gets, ExprPtr expression,
                  OptTerminal description);
  int32_t index() const override { return kw.index(); }
  int32_t indexLim() const override;
  ORVALIN_AST_RECORD(InsertStatement, kw, idExpr, gets, expression, description)
};

struct InsertBlock final : Node {
  Terminal openBlock;
  OptToken description;
  Seq<Ptr<InsertStatement>> insertStatements;
  Terminal closeBlock;
  InsertBlock(const Terminal& openBlock, OptTerminal description,
              std::vector<Ptr<InsertStatement>> insertStatements, const Terminal& closeBlock);
  ORVALIN_AST_RECORD(InsertBlock, openBlock, description, insertStatements, closeBlock)
};

/// "insert" FILE ["id" "=" STRING] [block].
struct InsertType final : Node {
  Terminal kw;
  Terminal gfile;
  OptPtr<IdGetsString> gid;
  OptPtr<InsertBlock> block;
  InsertType(const Terminal& kw, const Terminal& gfile, std::optional<Ptr<IdGetsString>> gid,
             std::optional<Ptr<InsertBlock>> block);
  ORVALIN_AST_RECORD(InsertType, kw, gfile, gid, block)
};

struct IdStrIdExpression final : IdStr {
  Ptr<IdExpression> idExpression;
  explicit IdStrIdExpression(Ptr<IdExpression> idExpression);
  ORVALIN_AST_RECORD(IdStrIdExpression, idExpression)
};

struct IdStrString final : IdStr {
  Terminal string;  ///< quotes kept
  explicit IdStrString(const Terminal& string);
  ORVALIN_AST_RECORD(IdStrString, string)
};

// ---- behavior settings ------------------------------------------------------------

/// The "set" and "outputArg" entries. Range: kw.index .. the value's end.
struct SettingTypeChoice1 : SettingType {
  Terminal kw;
  Ptr<IdExpression> id;
  Terminal gets;
  /// Set by the semantic check when it resolves the setting name.
  mutable OptResolvedId resolvedIdOpt;

  /// The value on the right of "=" (`expression` of set, `idExpr` of outputArg).
  virtual ExprPtr value() const = 0;
  void setResolvedIdOpt(const std::optional<ResolvedId>& r) const { resolvedIdOpt = r; }
  int32_t index() const override { return kw.index(); }
  int32_t indexLim() const override { return value()->indexLim(); }

 protected:
  SettingTypeChoice1(const Terminal& kw, Ptr<IdExpression> id, const Terminal& gets)
      : kw(std::move(kw)), id(std::move(id)), gets(std::move(gets)) {}
};

struct SettingTypeChoice1set final : SettingTypeChoice1 {
  ExprPtr expression;
  SettingTypeChoice1set(const Terminal& kw, Ptr<IdExpression> id, const Terminal& gets, ExprPtr expression);
  ExprPtr value() const override { return expression; }
  ORVALIN_AST_RECORD(SettingTypeChoice1set, kw, id, gets, expression)
};

struct SettingTypeChoice1outputArg final : SettingTypeChoice1 {
  Ptr<IdExpression> idExpr;
  SettingTypeChoice1outputArg(const Terminal& kw, Ptr<IdExpression> id, const Terminal& gets,
                              Ptr<IdExpression> idExpr);
  ExprPtr value() const override { return idExpr; }
  ORVALIN_AST_RECORD(SettingTypeChoice1outputArg, kw, id, gets, idExpr)
};

/// NAME followed by a string or a second name. Range: the name .. the value's end.
struct SettingTypeChoice2 final : SettingType {
  Ptr<IdExpression> id;
  Ptr<IdStr> idStr;
  SettingTypeChoice2(Ptr<IdExpression> id, Ptr<IdStr> idStr);
  int32_t index() const override { return id->index(); }
  int32_t indexLim() const override;
  ORVALIN_AST_RECORD(SettingTypeChoice2, id, idStr)
};

// ---- statements ------------------------------------------------------------------

/// target "=" value.
using AssignTriple = std::tuple<Ptr<QidOrIdExpression>, Terminal, ExprPtr>;

struct AssignType final : Node {
  Terminal kw;
  OptPtr<IdGetsString> id;
  Ptr<RunInGroup> runInGroup;  ///< its kw absent
  OptToken openBlock;
  Seq<AssignTriple> assigns;
  OptToken closeBlock;
  AssignType(const Terminal& kw, std::optional<Ptr<IdGetsString>> id, Ptr<RunInGroup> runInGroup,
             OptTerminal openBlock, std::vector<AssignTriple> assigns, OptTerminal closeBlock);
  ORVALIN_AST_RECORD(AssignType, kw, id, runInGroup, openBlock, assigns, closeBlock)
};

struct CallPriority final : Node {
  Terminal kw;
  Terminal gets;
  Terminal bool_;  ///< "true" or "false"; printed as "bool"
  CallPriority(const Terminal& kw, const Terminal& gets, const Terminal& boolValue);
  ORVALIN_AST_RECORD_AS(CallPriority, "kw, gets, bool", kw, gets, bool_)
};

struct CallType final : Node {
  Terminal kw;
  Ptr<IdGetsString> refId;
  OptPtr<IdGetsString> id;
  OptPtr<CallPriority> priorityHere;
  OptToken description;
  CallType(const Terminal& kw, Ptr<IdGetsString> refId, std::optional<Ptr<IdGetsString>> id,
           std::optional<Ptr<CallPriority>> priorityHere, OptTerminal description);
  ORVALIN_AST_RECORD(CallType, kw, refId, id, priorityHere, description)
};

/// "interval" "(" identifier expression ")" (not an AstNode).
struct IntervalType final : Node {
  Terminal kw;
  Terminal parenLeft;
  Ptr<IdExpression> idExpression;
  ExprPtr expression;
  Terminal parenRight;
  IntervalType(const Terminal& kw, const Terminal& parenLeft, Ptr<IdExpression> idExpression,
               ExprPtr expression, const Terminal& parenRight);
  ORVALIN_AST_RECORD(IntervalType, kw, parenLeft, idExpression, expression, parenRight)
};

struct IntervalChoice final : IntervalOrPeriodChoice {
  Ptr<IntervalType> interval;
  explicit IntervalChoice(Ptr<IntervalType> interval);
  ORVALIN_AST_RECORD(IntervalChoice, interval)
};

struct PeriodChoice final : IntervalOrPeriodChoice {
  Terminal kw;
  Terminal parenLeft;
  ExprPtr expression;
  Terminal parenRight;
  PeriodChoice(const Terminal& kw, const Terminal& parenLeft, ExprPtr expression, const Terminal& parenRight);
  ORVALIN_AST_RECORD(PeriodChoice, kw, parenLeft, expression, parenRight)
};

struct ReadDataType final : Node {
  Terminal kw;
  OptPtr<IdGetsString> id;
  OptPtr<IdGetsString> strategy;
  Terminal openBlock;
  OptToken description;
  OptPtr<DescValueClauseType> while_;
  OptPtr<EndRunGroup> endRunGroup;
  OptPtr<IntervalOrPeriodChoice> intPerChoice;
  Seq<Ptr<IdExpression>> idExpressions;
  Terminal closeBlock;
  ReadDataType(const Terminal& kw, std::optional<Ptr<IdGetsString>> id,
               std::optional<Ptr<IdGetsString>> strategy, const Terminal& openBlock, OptTerminal description,
               std::optional<Ptr<DescValueClauseType>> while_, std::optional<Ptr<EndRunGroup>> endRunGroup,
               std::optional<Ptr<IntervalOrPeriodChoice>> intPerChoice,
               std::vector<Ptr<IdExpression>> idExpressions, const Terminal& closeBlock);
  ORVALIN_AST_RECORD(ReadDataType, kw, id, strategy, openBlock, description, while_, endRunGroup,
                     intPerChoice, idExpressions, closeBlock)
};

struct ReadDatumType final : Node {
  Terminal kw;
  OptPtr<IdGetsString> id;
  OptPtr<RepeatGetsChoice> repeat;
  Terminal openBlock;
  OptToken description;
  OptPtr<EndRunGroup> endRunGroup;
  Ptr<IdExpression> idExpression;
  Terminal closeBlock;
  ReadDatumType(const Terminal& kw, std::optional<Ptr<IdGetsString>> id,
                std::optional<Ptr<RepeatGetsChoice>> repeat, const Terminal& openBlock,
                OptTerminal description, std::optional<Ptr<EndRunGroup>> endRunGroup,
                Ptr<IdExpression> idExpression, const Terminal& closeBlock);
  ORVALIN_AST_RECORD(ReadDatumType, kw, id, repeat, openBlock, description, endRunGroup, idExpression,
                     closeBlock)
};

struct SendDataArgument final : Node {
  Ptr<IdExpression> idExpression;
  OptPtr<WithUnits> withUnits;
  SendDataArgument(Ptr<IdExpression> idExpression, std::optional<Ptr<WithUnits>> withUnits);
  ORVALIN_AST_RECORD(SendDataArgument, idExpression, withUnits)
};

struct SendDataDestination final : Node {
  Terminal kw;
  Terminal gets;
  Terminal destination;  ///< quotes kept
  SendDataDestination(const Terminal& kw, const Terminal& gets, const Terminal& destination);
  ORVALIN_AST_RECORD(SendDataDestination, kw, gets, destination)
};

using SendDataArgPair = std::pair<Terminal, Ptr<SendDataArgument>>;

struct SendDataType final : Node {
  Terminal kw;
  Ptr<Service> service;
  OptPtr<SendDataDestination> destination;
  Terminal parenLeft;
  Ptr<SendDataArgument> argument;
  Seq<SendDataArgPair> moreArguments;
  Terminal parenRight;
  SendDataType(const Terminal& kw, Ptr<Service> service, std::optional<Ptr<SendDataDestination>> destination,
               const Terminal& parenLeft, Ptr<SendDataArgument> argument,
               std::vector<SendDataArgPair> moreArguments, const Terminal& parenRight);
  ORVALIN_AST_RECORD(SendDataType, kw, service, destination, parenLeft, argument, moreArguments, parenRight)
};

struct SyslogFragmentString final : SyslogFragment {
  Terminal string;  ///< quotes kept
  explicit SyslogFragmentString(const Terminal& string);
  int32_t index() const override { return index_; }
  int32_t indexLim() const override { return indexLim_; }
  ORVALIN_AST_RECORD(SyslogFragmentString, string)

 private:
  int32_t index_;
  int32_t indexLim_;
};

struct SyslogFragmentIdExpression final : SyslogFragment {
  Ptr<QidOrIdExpression> qidOrId;
  OptPtr<WithUnits> withUnits;
  SyslogFragmentIdExpression(Ptr<QidOrIdExpression> qidOrId, std::optional<Ptr<WithUnits>> withUnits);
  int32_t index() const override { return qidOrId->index(); }
  int32_t indexLim() const override;
  ORVALIN_AST_RECORD(SyslogFragmentIdExpression, qidOrId, withUnits)
};

using SyslogFragPair = std::pair<Terminal, Ptr<SyslogFragment>>;

struct SyslogType final : AstNode {
  Terminal kw;
  OptToken severity;
  OptPtr<Service> service;
  Ptr<SyslogFragment> fragment;
  Seq<SyslogFragPair> moreFrags;
  SyslogType(const Terminal& kw, OptTerminal severity, std::optional<Ptr<Service>> service,
             Ptr<SyslogFragment> fragment, std::vector<SyslogFragPair> moreFrags);
  int32_t index() const override { return index_; }
  int32_t indexLim() const override { return indexLim_; }
  ORVALIN_AST_RECORD(SyslogType, kw, severity, service, fragment, moreFrags)

 private:
  int32_t index_;
  int32_t indexLim_;
};

/// "touch" ["id" = STRING] mode ( NAME | "{" NAMES "}" ) (not an AstNode).
struct TouchType final : Node {
  Terminal kw;
  OptPtr<IdGetsString> id;
  Ptr<RunInGroup> runInGroup;
  OptToken openBlock;
  Seq<Ptr<IdExpression>> touches;
  OptToken closeBlock;
  TouchType(const Terminal& kw, std::optional<Ptr<IdGetsString>> id, Ptr<RunInGroup> runInGroup,
            OptTerminal openBlock, std::vector<Ptr<IdExpression>> touches, OptTerminal closeBlock);
  ORVALIN_AST_RECORD(TouchType, kw, id, runInGroup, openBlock, touches, closeBlock)
};

// ---- the statement-list wrappers ---------------------------------------------------

#define ORVALIN_AST_WRAPPER(Type, FieldType, field)          \
  struct Type final : MATypeChoice {                         \
    Ptr<FieldType> field;                                    \
    explicit Type(Ptr<FieldType> v) : field(std::move(v)) {} \
    ORVALIN_AST_RECORD(Type, field)                          \
  };
ORVALIN_AST_WRAPPER(MATypeChoiceAssign, AssignType, assign)
ORVALIN_AST_WRAPPER(MATypeChoiceTouch, TouchType, touch)
ORVALIN_AST_WRAPPER(MATypeChoiceAggregate, AggregateType, aggregateType)
ORVALIN_AST_WRAPPER(MATypeChoiceBehavior, Behavior, behavior)
ORVALIN_AST_WRAPPER(MATypeChoiceCall, CallType, call)
ORVALIN_AST_WRAPPER(MATypeChoiceInsert, InsertType, insert)
ORVALIN_AST_WRAPPER(MATypeChoiceReadData, ReadDataType, readData)
ORVALIN_AST_WRAPPER(MATypeChoiceReadDatum, ReadDatumType, readDatum)
ORVALIN_AST_WRAPPER(MATypeChoiceSendData, SendDataType, sendData)
ORVALIN_AST_WRAPPER(MATypeChoiceSysLog, SyslogType, syslog)
ORVALIN_AST_WRAPPER(MATypeChoiceAggregateMacro, AggregateMacro, aggregateMacro)
#undef ORVALIN_AST_WRAPPER

// ---- the parse root --------------------------------------------------------------

/// What a successful parse returns. Sets are ordered so that dumps are stable.
struct OrvalinTopLevel final : Node {
  Ptr<MissionElem> missionElem;
  std::string endWs;
  std::vector<Ptr<InsertType>> insertTypes;
  std::set<std::string> invokedBehaviorIds;
  std::set<std::string> usedUnitNames;
  std::set<std::string> otherPrefixes;
  OrvalinTopLevel(Ptr<MissionElem> missionElem, std::string endWs, std::vector<Ptr<InsertType>> insertTypes,
                  std::set<std::string> invokedBehaviorIds, std::set<std::string> usedUnitNames,
                  std::set<std::string> otherPrefixes);
  /// The arena the tree was built in, and the source its texts view.
  Arena& arena() const { return *arena_; }
  std::string_view source() const { return source_; }
  ORVALIN_AST_RECORD(OrvalinTopLevel, missionElem, endWs, insertTypes, invokedBehaviorIds, usedUnitNames,
                     otherPrefixes)

 private:
  Arena* arena_;
  std::string_view source_;
};

/// Makes the arena of a tree the home of what a later pass notes on the tree
/// (units, resolved names) while the scope lasts, so that those notes live
/// exactly as long as the tree.
class AnnotationScope {
 public:
  explicit AnnotationScope(const OrvalinTopLevel& top) : scope_(top.arena(), top.source()) {}

 private:
  ArenaScope scope_;
};

/// Calls `fn` on every token under `node`: those of the fields (in field
/// order, as forEachChild reaches them) and the separators kept beside the
/// fields. Sort by index() for source order.
void forEachToken(const Node& node, const std::function<void(const Terminal&)>& fn);

/// The root of a parse result: shares the tree's arena and source, so the
/// tree stays readable exactly as long as some copy of this handle lives.
using TopLevelPtr = std::shared_ptr<const OrvalinTopLevel>;

}  // namespace orvalin::ast

template <> struct std::hash<orvalin::ast::Terminal> {
  size_t operator()(const orvalin::ast::Terminal& t) const { return t.hash(); }
};
