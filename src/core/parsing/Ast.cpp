/*
 * Implements the syntax tree of missions, aggregates and behaviors: its tokens, expressions,
 * clauses and statements. Constructors take ready-made tokens and child nodes and derive ids,
 * units, bounds and extents from them, so children must be built before their parents. Extents are
 * half-open and counted in UTF-16 units, starting from the tokens and passed up through index()
 * and indexLim(). Text that a node makes up itself is kept through the keep functions, and the
 * top-level node records the arena in force when it is built. Printing, child visits, equality and
 * hashing are forwarded to per-kind hooks.
 */
#include "core/parsing/Ast.h"

#include <algorithm>
#include <array>

#include "core/parsing/AstHooks.h"

namespace orvalin::ast {

// The kind list expands to one case per kind, so a kind added there gets its name without an edit
// here. The "?" answers a value that matches no listed kind, such as one cast from an integer.
std::string_view kindName(Kind kind) {
  switch (kind) {
#define ORVALIN_AST_KIND_NAME(k) \
  case Kind::k:                  \
    return #k;
    ORVALIN_AST_KINDS(ORVALIN_AST_KIND_NAME)
#undef ORVALIN_AST_KIND_NAME
  }
  return "?";
}

// The list is built on the first call and lives until exit, so callers may keep the reference. The
// same holds for the two lists below.
const std::vector<std::string>& readStrategies() {
  static const std::vector<std::string> v{"MinPower", "MinError", "MinLatency", "MaxFrequency",
                                          "AllDevices"};
  return v;
}

const std::vector<std::string>& sendDataServices() {
  static const std::vector<std::string> v{"direct", "courier", "express", "priority",
                                          "normal", "bulk",    "count",   "multi"};
  return v;
}

const std::vector<std::string>& syslogSeverities() {
  static const std::vector<std::string> v{"none",      "debug", "info",    "error",
                                          "important", "fault", "critical"};
  return v;
}

// The comparison is exact, including case: "direct" is among the send services, "Direct" is not.
// The search is linear, which suits lists of this length.
bool contains(const std::vector<std::string>& set, std::string_view text) {
  return std::find(set.begin(), set.end(), text) != set.end();
}

// Accepts plain decimal digits and nothing else: a sign, a blank or an empty text gives nullopt,
// while leading zeros pass, so "007" is 7. "2147483647" is accepted and "2147483648" is not.
std::optional<int32_t> parseInt32(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Testing after each digit keeps value at or below INT32_MAX before the next multiplication,
    // so the 64-bit arithmetic cannot overflow however long the text is.
    if (value > INT32_MAX) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

namespace {
// Differences of two 32-bit values, wrapped to 32 bits like the arithmetic
// of the bounds' consumers, without signed overflow.
int32_t wrapSize(int64_t upper, int64_t lower) {
  // Counts both bounds: 3 to 5 gives 3. A reversed range such as 5 to 3 gives -1, and 0 to
  // 2147483647 gives 2147483648, which wraps to -2147483648. A caller must therefore not take the
  // size to be positive.
  return static_cast<int32_t>(static_cast<uint32_t>(upper - lower + 1));
}
}  // namespace

std::string Node::toString() const { return pprint::toText(orvalinTree()); }

// Cuts the node's half-open extent out of the text. A negative index is raised to 0; an empty or
// reversed extent, or one that ends past the text, gives nullopt instead of a shortened piece.
// Offsets are UTF-16 units, so they must not be applied to the bytes of the text.
std::optional<std::string> AstNode::getRegion(const core::SourceText& text) const {
  const int32_t start = std::max(index(), 0);
  const int32_t lim = indexLim();
  if (lim <= start) return std::nullopt;
  if (lim > text.size16()) return std::nullopt;
  return text.substr16(start, lim);
}

// Copies the whole text into a new SourceText on each call. Code that asks for many regions of one
// text should build the SourceText once and use the other overload.
std::optional<std::string> AstNode::getRegion(std::string_view text) const {
  return getRegion(core::SourceText(std::string(text)));
}

// ---- tree hooks ----------------------------------------------------------------

// The bodies are generated in the part files (AstHooks.h).
#define ORVALIN_AST_COMMON_HOOKS(k)                                                     \
  pprint::Tree k::orvalinTree() const { return HooksOf<k>::tree(*this); }                \
  pprint::Tree k::field(size_t i) const { return HooksOf<k>::field(*this, i); }          \
  void k::forEachChild(const std::function<void(const Node&)>& fn) const {              \
    HooksOf<k>::forEachChild(*this, fn);                                                 \
  }                                                                                      \
  bool k::orvalinEquals(const Node& other) const { return HooksOf<k>::equals(*this, other); } \
  size_t k::orvalinHash() const { return HooksOf<k>::hash(*this); }
namespace {
// Selects the hook implementation at compile time from the kind constant of the class. It has to
// be declared before the expansion below, because the macro bodies name HooksOf.
template <class K>
using HooksOf = hooks::Hooks<hooks::hookPart(K::kKind), K>;
}  // namespace
// Defines the five hook members for each kind in the list. A new kind therefore needs a class that
// declares all five, has a kKind constant and is covered by a Hooks specialization; otherwise this
// expansion does not compile.
ORVALIN_AST_KINDS(ORVALIN_AST_COMMON_HOOKS)
#undef ORVALIN_AST_COMMON_HOOKS


// ---- tokens ----------------------------------------------------------------------

Terminal::Terminal(std::string_view preWs, int32_t index, std::string_view lexeme,
                   std::string_view postWs) {
  // The three pieces are joined into one run in source order, and lengths tell them apart again.
  // With pre-whitespace of two blanks, lexeme "foo" and one blank after it, the run has 6 bytes
  // and the lengths passed on are 2 and 3. It is the result of keepText that is assigned, since
  // joined ends with this constructor.
  std::string joined;
  joined.reserve(preWs.size() + lexeme.size() + postWs.size());
  joined.append(preWs).append(lexeme).append(postWs);
  assign(keepText(joined), preWs.size(), lexeme.size(), index);
}

void Terminal::assignWide(std::string_view text, size_t preLen, size_t lexLen) {
  // What is left after the first two parts is the trailing whitespace: 6 bytes with preLen 2 and
  // lexLen 3 leave 1. The caller must make sure that preLen + lexLen does not exceed the text
  // size, or this unsigned subtraction wraps.
  const size_t postLen = text.size() - preLen - lexLen;
  auto* w = static_cast<Wide*>(keepBytes(sizeof(Wide), alignof(Wide)));
  *w = Wide{text.empty() ? "" : text.data(), static_cast<uint32_t>(preLen),
            static_cast<uint32_t>(lexLen), static_cast<uint32_t>(postLen)};
  // In this form text_ holds the address of the Wide record and not of characters, and kWide in
  // lens_ is what marks it. The two fields must change together, and lens_ has to be looked at
  // before text_ is read as text.
  text_ = reinterpret_cast<const char*>(w);
  lens_ = kWide;
}

// The end covers the lexeme alone, without the whitespace after it: index 10 and lexeme "abc" give
// 13. The length is taken in UTF-16 units, so a character outside the basic plane adds 2, whatever
// its byte count.
int32_t Terminal::indexLim() const {
  return static_cast<int32_t>(static_cast<int64_t>(index_) + core::utf16Length(lexeme()));
}

// ---- expressions -------------------------------------------------------------------

const units::UnitPtr* UnitRef::slotOf(const units::UnitPtr& unit) {
  // Returns the address of a shared pointer, not of the unit, so whatever holds the result depends
  // on that slot staying in place. A null unit has no slot and gives nullptr.
  if (!unit) return nullptr;
  // The predefined units live until exit: noted without a lookup.
  static const std::array<const units::UnitPtr*, 5> fixed{
      &units::UnknownUnitInfo(), &units::BooleanUnitInfo(), &units::CountUnitInfo(),
      &units::SecondUnitInfo(), &units::StringUnitInfo()};
  // Compares object identity, not unit names. A separate unit object that merely equals a
  // predefined one does not match here and goes to keepShared.
  for (const units::UnitPtr* f : fixed)
    if (f->get() == unit.get()) return f;
  return keepShared(unit);
}


// Stores the address and length of the view returned by keepView, not those of the argument.
// present_ becomes true even for an empty id, so "resolved to an empty id" stays distinct from
// "not resolved". The length is held in 32 bits.
void OptResolvedId::set(std::string_view id, bool isOutput) {
  const std::string_view kept = keepView(id);
  data_ = kept.data();
  size_ = static_cast<uint32_t>(kept.size());
  isOutput_ = isOutput;
  present_ = true;
}

// Without operators the operand itself is returned, so a lone "a" gets no wrapper node while "a +
// b" becomes an ArithExpression. Code that inspects the tree can thus meet any kind of expression
// where an arithmetic one was parsed.
ExprPtr Expression::arith(ExprPtr left, std::vector<OpPair> ops) {
  if (ops.empty()) return left;
  return make<ArithExpression>(std::move(left), std::move(ops));
}

// Works like arith: a relation node is made only if there is a right side, and otherwise left
// passes through unchanged.
ExprPtr Expression::rel(ExprPtr left, std::optional<OpPair> right) {
  if (!right) return left;
  return make<RelExpression>(std::move(left), std::move(right));
}

// The unit is that of the left operand; the operands in ops are not consulted. The base is
// initialized before the members, so left->unitInfo is read before left is moved from. A null left
// is not allowed.
ArithExpression::ArithExpression(ExprPtr left, std::vector<OpPair> ops)
    : Expression(left->unitInfo), left(std::move(left)), ops(std::move(ops)) {}
int32_t ArithExpression::index() const { return left->index(); }
// The extent runs to the end of the last operand. The test for empty ops covers nodes constructed
// directly, without going through arith.
int32_t ArithExpression::indexLim() const {
  return ops.empty() ? left->indexLim() : ops.back().second->indexLim();
}

// Takes its unit from the left operand in the same way as ArithExpression, again before left is
// moved, so left must not be null.
RelExpression::RelExpression(ExprPtr left, std::optional<OpPair> right)
    : Expression(left->unitInfo), left(std::move(left)), right(std::move(right)) {}
int32_t RelExpression::index() const { return left->index(); }
int32_t RelExpression::indexLim() const {
  return right ? right->second->indexLim() : left->indexLim();
}

// The unit of a literal like this is fixed by its kind, so it is set at once. UnitRef::lasting is
// given a predefined unit, one of those that live until exit.
BoolLiteralExpression::BoolLiteralExpression(Terminal value)
    : Expression(UnitRef::lasting(units::BooleanUnitInfo())), value(std::move(value)) {}

ElapsedNoArgExpression::ElapsedNoArgExpression(Terminal kw)
    : Expression(UnitRef::lasting(units::SecondUnitInfo())), kw(std::move(kw)) {}

// The unit starts as unknown even when gUnits names one; this constructor does not interpret that
// token.
NumberExpression::NumberExpression(Terminal value, Terminal gUnits)
    : Expression(UnitRef::lasting(units::UnknownUnitInfo())), value(std::move(value)), gUnits(std::move(gUnits)) {}

// Starts with the unknown unit and does not take over the unit of the inner expression, unlike the
// arithmetic and relation nodes.
ParenExpression::ParenExpression(Terminal parenLeft, ExprPtr expression, Terminal parenRight)
    : Expression(UnitRef::lasting(units::UnknownUnitInfo())),
      parenLeft(std::move(parenLeft)),
      expression(std::move(expression)),
      parenRight(std::move(parenRight)) {}

// The id joins the two lexemes with a colon, so qualification a and quotedId b give a:b. It reads
// the members through this-> because the parameters have already been moved from, which requires
// qualification and quotedId to be declared before id in the class. The joined string is a
// temporary, hence keepText.
CustomUriExpression::CustomUriExpression(Terminal qualification, Terminal quotedId)
    : QidOrIdExpression(UnitRef::lasting(units::UnknownUnitInfo())),
      qualification(std::move(qualification)),
      quotedId(std::move(quotedId)),
      id(keepText(std::string(this->qualification.lexeme()) + ":" + std::string(this->quotedId.lexeme()))) {}

// prefix is read from the member gprefix, as the parameter of that name is already moved from.
// gprefix must stay declared ahead of prefix.
ColonPrefixed::ColonPrefixed(Terminal gprefix, Terminal colon)
    : gprefix(std::move(gprefix)), colon(std::move(colon)), prefix(this->gprefix.lexeme()) {}

ArrayAccessType::ArrayAccessType(Terminal lBracket, Terminal arrayIndex, Terminal rBracket)
    : lBracket(std::move(lBracket)),
      arrayIndex(std::move(arrayIndex)),
      rBracket(std::move(rBracket)) {}

IdExpression::IdExpression(std::optional<Ptr<ColonPrefixed>> ps, Terminal gid,
                           std::optional<Ptr<ArrayAccessType>> arrayAccess)
    : QidOrIdExpression(UnitRef::lasting(units::UnknownUnitInfo())),
      ps(std::move(ps)),
      gid(std::move(gid)),
      arrayAccess(std::move(arrayAccess)),
      id(this->gid.lexeme()) {}

// The extent includes the optional parts: for p:x[3] it starts at p and ends after the bracket,
// and for a plain x both ends come from gid.
int32_t IdExpression::index() const { return ps ? (*ps)->gprefix.index() : gid.index(); }
int32_t IdExpression::indexLim() const {
  return arrayAccess ? (*arrayAccess)->rBracket.indexLim() : gid.indexLim();
}

// Gives the part after the last dot: "a.b.c" becomes "c". An id without a dot is returned whole,
// and one that ends in a dot gives an empty string.
std::string IdExpression::simpleId() const {
  const size_t dot = id.rfind('.');
  return std::string(dot == std::string_view::npos ? id : id.substr(dot + 1));
}

// Rebuilds the reference from prefix, colon, id and array access, leaving out the parts that are
// absent. The prefix, colon and id contribute no surrounding whitespace, so the result can differ
// from the source text of the same extent. Dots within the id are kept, unlike in simpleId.
std::string IdExpression::fullId() const {
  std::string out;
  if (ps) {
    out += (*ps)->prefix;
    out += (*ps)->colon.lexeme();
  }
  out += id;
  if (arrayAccess) out += (*arrayAccess)->text();
  return out;
}

StringLiteralExpression::StringLiteralExpression(Terminal value)
    : Expression(UnitRef::lasting(units::StringUnitInfo())), value(std::move(value)) {}

UnaryOpExpression::UnaryOpExpression(Terminal op, ExprPtr expression)
    : Expression(UnitRef::lasting(units::UnknownUnitInfo())), op(std::move(op)), expression(std::move(expression)) {}

// ---- array literals ------------------------------------------------------------------

ArrayExplicitExpression::ArrayExplicitExpression(Terminal lBracket, std::vector<ExprPtr> elements,
                                                 Terminal rBracket, std::vector<Terminal> commas)
    : ArrayExpression(elements.empty() ? UnitRef::lasting(units::UnknownUnitInfo()) : elements.front()->unitInfo),
      lBracket(std::move(lBracket)),
      elements(std::move(elements)),
      rBracket(std::move(rBracket)),
      commas(std::move(commas)) {}

// Bounds are inclusive. For 3 and 5 the result is lower 3, upper 5, size 3 and boundsFit true. A
// bound that parseInt32 refuses is replaced by 0 and clears boundsFit, so 7 with 99999999999 gives
// lower 7, upper 0 and size -6. Check boundsFit before relying on the other three.
IndexRange::IndexRange(Terminal lowerBound, Terminal dots, Terminal upperBound)
    : lowerBound(std::move(lowerBound)), dots(std::move(dots)), upperBound(std::move(upperBound)) {
  const auto lo = parseInt32(this->lowerBound.lexeme());
  const auto up = parseInt32(this->upperBound.lexeme());
  boundsFit = lo.has_value() && up.has_value();
  lower = lo.value_or(0);
  upper = up.value_or(0);
  size = wrapSize(upper, lower);
}

IndexRangeAssignment::IndexRangeAssignment(Ptr<IndexRange> indexRange, Terminal gets,
                                           ExprPtr expression)
    : indexRange(std::move(indexRange)), gets(std::move(gets)), expression(std::move(expression)) {}

// The iterator keeps a plain pointer to this node, so it must not outlive the node.
IndexRangeAssignmentIterator IndexRangeAssignment::getExpressions() const {
  return IndexRangeAssignmentIterator(*this);
}

IndexRangeAssignmentIterator::IndexRangeAssignmentIterator(const IndexRangeAssignment& ira)
    : ira_(&ira), nextIndex_(ira.indexRange->lower) {}

// The upper bound still counts as an index. A reversed range has nothing to give, as lower already
// exceeds upper at the start.
bool IndexRangeAssignmentIterator::hasNext() const { return nextIndex_ <= ira_->indexRange->upper; }

// Does not check the range itself, so call it only after hasNext() has returned true.
std::pair<int32_t, ExprPtr> IndexRangeAssignmentIterator::next() {
  const int64_t i = nextIndex_;
  ExprPtr value = ira_->expression;
  // An explicit list is spread over the indices, while any other expression is repeated for each
  // one. For the range 3 to 5, a list of a, b, c gives (3, a), (4, b), (5, c); a single x gives
  // (3, x), (4, x), (5, x).
  if (const auto* list = dynamic_cast<const ArrayExplicitExpression*>(ira_->expression.get())) {
    const int64_t pos = i - ira_->indexRange->lower;
    // The check guarantees one element per index; a tree that skipped it
    // yields a null value rather than reading past the list.
    value = pos >= 0 && pos < static_cast<int64_t>(list->elements.size())
                ? list->elements[static_cast<size_t>(pos)]
                : nullptr;
  }
  nextIndex_ = i + 1;
  return {static_cast<int32_t>(i), std::move(value)};
}

// The unit is that of the first range's expression, or unknown without ranges. It is read while
// the base is initialized, before iras is moved into the member.
ArrayRangesExpression::ArrayRangesExpression(Terminal openBlock,
                                             std::vector<Ptr<IndexRangeAssignment>> iras,
                                             Terminal closeBlock, std::vector<Terminal> commas)
    : ArrayExpression(iras.empty() ? UnitRef::lasting(units::UnknownUnitInfo()) : iras.front()->expression->unitInfo),
      openBlock(std::move(openBlock)),
      iras(std::move(iras)),
      closeBlock(std::move(closeBlock)),
      commas(std::move(commas)) {
  // The size spans from the first lower to the last upper bound, so ranges 0 to 2 and 3 to 9 give
  // 10. It is the element count only if the ranges ascend without gaps or overlaps, which is not
  // checked here.
  if (!this->iras.empty())
    size_ = wrapSize(this->iras.back()->indexRange->upper, this->iras.front()->indexRange->lower);
}

ArrayRangesIterator ArrayRangesExpression::getExpressions() const {
  return ArrayRangesIterator(*this);
}

// Needs at least one range, because front() of an empty sequence is undefined. Like the iterator
// of a single range, this one points to the array and must not outlive it.
ArrayRangesIterator::ArrayRangesIterator(const ArrayRangesExpression& array)
    : array_(&array), currentRange_(array.iras.front()->getExpressions()) {}

// Another range after the current one counts as more to come without a look inside it. This relies
// on each later range holding at least one index.
bool ArrayRangesIterator::hasNext() const {
  return currentRange_.hasNext() ||
         rangeIndex_ < static_cast<int32_t>(array_->iras.size()) - 1;
}

// Finishes the current range before it moves on: ranges 0 to 1 and 2 to 2 give indices 0, 1 and
// then 2. It steps over one range boundary per call and does not test for the end, so hasNext()
// must be true beforehand.
std::pair<int32_t, ExprPtr> ArrayRangesIterator::next() {
  if (currentRange_.hasNext()) return currentRange_.next();
  ++rangeIndex_;
  currentRange_ = array_->iras[static_cast<size_t>(rangeIndex_)]->getExpressions();
  return currentRange_.next();
}

// The bounds stay tokens here; unlike IndexRange, no numbers are derived and nothing is checked
// for fit.
ArrayDeclType::ArrayDeclType(Terminal lBracket, Terminal lowerBound, Terminal dots,
                             Terminal upperBound, Terminal rBracket)
    : lBracket(std::move(lBracket)),
      lowerBound(std::move(lowerBound)),
      dots(std::move(dots)),
      upperBound(std::move(upperBound)),
      rBracket(std::move(rBracket)) {}

// ---- clauses ---------------------------------------------------------------------------

IdGetsString::IdGetsString(Terminal id, Terminal gets, Terminal str)
    : id(std::move(id)), gets(std::move(gets)), str(std::move(str)) {}

RepeatType::RepeatType(OptTerminal id, OptTerminal unsignedInt)
    : id(std::move(id)), unsignedInt(std::move(unsignedInt)) {}
// The number decides the extent if there is one, then the id. With neither, index() and indexLim()
// both give 0, an empty extent that does not tell where the clause stood.
int32_t RepeatType::index() const {
  if (unsignedInt) return unsignedInt->index();
  return id ? id->index() : 0;
}
int32_t RepeatType::indexLim() const {
  if (unsignedInt) return unsignedInt->indexLim();
  return id ? id->indexLim() : 0;
}

RepeatGetsChoice::RepeatGetsChoice(Terminal id, Terminal gets, Ptr<RepeatType> repeatType)
    : id(std::move(id)), gets(std::move(gets)), repeatType(std::move(repeatType)) {}

RunInGroup::RunInGroup(OptTerminal kw, Ptr<RunInGroupChoice> choice)
    : kw(std::move(kw)), choice(std::move(choice)) {}

RunInParallel::RunInParallel(Terminal i, Terminal p) : i(std::move(i)), p(std::move(p)) {}
RunInProgression::RunInProgression(Terminal i, Terminal p) : i(std::move(i)), p(std::move(p)) {}

RunInSequence::RunInSequence(Terminal i, Terminal s, std::optional<Ptr<RepeatGetsChoice>> repeat)
    : i(std::move(i)), s(std::move(s)), repeat(std::move(repeat)) {}
// An optional repeat clause extends the node to the end of its repeat value; without one the node
// ends at s.
int32_t RunInSequence::indexLim() const {
  return repeat ? (*repeat)->repeatType->indexLim() : s.indexLim();
}

DescRepeatableValueClauseType::DescRepeatableValueClauseType(OptTerminal description,
                                                             ExprPtr expression)
    : description(std::move(description)), expression(std::move(expression)) {}

RunInWhen::RunInWhen(Terminal kw, Terminal parenLeft, Ptr<DescRepeatableValueClauseType> drvc,
                     Terminal parenRight)
    : kw(std::move(kw)),
      parenLeft(std::move(parenLeft)),
      drvc(std::move(drvc)),
      parenRight(std::move(parenRight)) {}

RunInWhile::RunInWhile(Terminal kw, Terminal parenLeft, OptTerminal description,
                       ExprPtr expression, Terminal parenRight)
    : kw(std::move(kw)),
      parenLeft(std::move(parenLeft)),
      description(std::move(description)),
      expression(std::move(expression)),
      parenRight(std::move(parenRight)) {}

DescValueClauseType::DescValueClauseType(std::vector<Terminal> kws, Terminal parenLeft,
                                         OptTerminal description, ExprPtr expression,
                                         Terminal parenRight)
    : kws(std::move(kws)),
      parenLeft(std::move(parenLeft)),
      description(std::move(description)),
      expression(std::move(expression)),
      parenRight(std::move(parenRight)) {}

DurationType::DurationType(Terminal kw, Terminal gets, Terminal duration)
    : kw(std::move(kw)), gets(std::move(gets)), duration(std::move(duration)) {}

TimeoutBlock::TimeoutBlock(Terminal openBlock, std::vector<Ptr<MATypeChoice>> choices,
                           Terminal closeBlock)
    : openBlock(std::move(openBlock)), choices(std::move(choices)), closeBlock(std::move(closeBlock)) {}

TimeoutType::TimeoutType(Terminal kw, Ptr<DurationType> duration,
                         std::optional<Ptr<TimeoutBlock>> block)
    : kw(std::move(kw)), duration(std::move(duration)), block(std::move(block)) {}

// The member carries a trailing underscore because break is a reserved word; bool_ and while_
// further down are named so for the same reason.
EndRunGroupBreak::EndRunGroupBreak(Ptr<DescValueClauseType> breakClause)
    : break_(std::move(breakClause)) {}

EndRunGroupTimeout::EndRunGroupTimeout(Ptr<TimeoutType> timeout) : timeout(std::move(timeout)) {}

WithUnits::WithUnits(Terminal kw, Terminal units) : kw(std::move(kw)), units(std::move(units)) {}

Service::Service(Terminal kw, Terminal gets, Terminal service)
    : kw(std::move(kw)), gets(std::move(gets)), service(std::move(service)) {}

TestCode::TestCode(Terminal kw, OptTerminal valgrind, Terminal openBlock, Terminal code,
                   Terminal closeBlock)
    : kw(std::move(kw)),
      valgrind(std::move(valgrind)),
      openBlock(std::move(openBlock)),
      code(std::move(code)),
      closeBlock(std::move(closeBlock)) {}

// ---- mission elements --------------------------------------------------------------

MissionElem::MissionElem(std::string_view id, std::string_view what, const Terminal& kw,
                         const Terminal& openBlock, const std::optional<Ptr<TestCode>>& testCode,
                         const OptTerminal& description,
                         const std::optional<Ptr<DefineArgs>>& defineArgs,
                         const std::optional<Ptr<DefineArgs>>& defineOutput,
                         const std::optional<Ptr<EndRunGroup>>& endRunGroup,
                         const std::vector<Ptr<MATypeChoice>>& choices, const Terminal& closeBlock)
    : NamespaceElem(id, what),
      kw(kw),
      openBlock(openBlock),
      testCode(testCode),
      description(description),
      defineArgs(defineArgs),
      defineOutput(defineOutput),
      endRunGroup(endRunGroup),
      choices(choices),
      closeBlock(closeBlock) {}

// The base constructor runs before the member gid exists, so the id is taken from the parameter.
// The arguments come as const references and are copied into the members, which leaves the
// caller's tokens and child handles intact.
MissionType::MissionType(const Terminal& kw, const Terminal& gid, const Terminal& openBlock,
                         const std::optional<Ptr<TestCode>>& testCode, const OptTerminal& description,
                         const std::optional<Ptr<DefineArgs>>& defineArgs,
                         const std::optional<Ptr<DefineArgs>>& defineOutput,
                         const std::optional<Ptr<EndRunGroup>>& endRunGroup,
                         const std::vector<Ptr<MATypeChoice>>& choices, const Terminal& closeBlock)
    : MissionElem(gid.lexeme(), "mission", kw, openBlock, testCode, description, defineArgs,
                  defineOutput, endRunGroup, choices, closeBlock),
      gid(gid) {}

// The name is optional for an aggregate: without gid the id is an empty string, so an empty id
// here means unnamed. Code that looks elements up by id has to allow for several of them.
AggregateType::AggregateType(const Terminal& kw, const OptTerminal& gid, const Terminal& openBlock,
                             const std::optional<Ptr<TestCode>>& testCode,
                             const OptTerminal& description,
                             const std::optional<Ptr<DefineArgs>>& defineArgs,
                             const std::optional<Ptr<DefineArgs>>& defineOutput,
                             Ptr<RunInGroup> runInGroup,
                             const std::optional<Ptr<EndRunGroup>>& endRunGroup,
                             const std::optional<Ptr<DescValueClauseType>>& preemptive,
                             const std::vector<Ptr<MATypeChoice>>& choices, const Terminal& closeBlock)
    : MissionElem(gid ? gid->lexeme() : std::string_view(), "aggregate", kw, openBlock, testCode,
                  description, defineArgs, defineOutput, endRunGroup, choices, closeBlock),
      gid(gid),
      runInGroup(runInGroup),
      preemptive(preemptive) {}

AggregateMacro::AggregateMacro(Terminal kw, Terminal gid, Terminal gets, Terminal lowerBound,
                               Terminal dots, Terminal upperBound, Terminal openBlock,
                               Ptr<AggregateType> aggregate, Terminal closeBlock)
    : kw(std::move(kw)),
      gid(std::move(gid)),
      gets(std::move(gets)),
      lowerBound(std::move(lowerBound)),
      dots(std::move(dots)),
      upperBound(std::move(upperBound)),
      openBlock(std::move(openBlock)),
      aggregate(std::move(aggregate)),
      closeBlock(std::move(closeBlock)) {}

// The extent is worked out once, in the constructor: it starts at the name and ends at the
// description if there is one, otherwise at the expression. These initializers read the moved-into
// members through this->, so id, index_ and indexLim_ must remain declared after them. Later
// changes to the children do not update the stored extent.
DefineArgType::DefineArgType(Terminal gid, std::optional<Ptr<ArrayDeclType>> arrayOption,
                             Terminal gets, ExprPtr expression, OptTerminal description)
    : gid(std::move(gid)),
      arrayOption(std::move(arrayOption)),
      gets(std::move(gets)),
      expression(std::move(expression)),
      description(std::move(description)),
      id(this->gid.lexeme()),
      index_(this->gid.index()),
      indexLim_(this->description ? this->description->indexLim() : this->expression->indexLim()) {}

DefineArgs::DefineArgs(Terminal kw, Terminal openBlock, std::vector<Ptr<DefineArgType>> args,
                       Terminal closeBlock)
    : kw(std::move(kw)),
      openBlock(std::move(openBlock)),
      args(std::move(args)),
      closeBlock(std::move(closeBlock)) {}

BehaviorBlock::BehaviorBlock(Terminal openBlock, OptTerminal description,
                             Ptr<RunInGroup> runInGroup,
                             std::optional<Ptr<EndRunGroup>> endRunGroup,
                             std::vector<Ptr<SettingType>> settings, Terminal closeBlock)
    : openBlock(std::move(openBlock)),
      description(std::move(description)),
      runInGroup(std::move(runInGroup)),
      endRunGroup(std::move(endRunGroup)),
      settings(std::move(settings)),
      closeBlock(std::move(closeBlock)) {}

// gid is read for the base and then moved into the member. That is sound because bases are
// initialized before members, whatever order the list is written in.
Behavior::Behavior(Terminal kw, Terminal gid, std::optional<Ptr<IdGetsString>> id2,
                   Ptr<BehaviorBlock> block)
    : NamespaceElem(gid.lexeme(), "behavior"),
      kw(std::move(kw)),
      gid(std::move(gid)),
      id2(std::move(id2)),
      block(std::move(block)) {}

// The id is the bare name from idExpr, without prefix or array access: p:x[2] gives x. Use
// fullId() on idExpr where those parts matter.
InsertStatement::InsertStatement(Terminal kw, Ptr<IdExpression> idExpr, Terminal gets,
                                 ExprPtr expression, OptTerminal description)
    : kw(std::move(kw)),
      idExpr(std::move(idExpr)),
      gets(std::move(gets)),
      expression(std::move(expression)),
      description(std::move(description)),
      id(this->idExpr->gid.lexeme()) {}
// The description is the last part of the statement when present, so it sets the end; otherwise
// the expression does.
int32_t InsertStatement::indexLim() const {
  return description ? description->indexLim() : expression->indexLim();
}

InsertBlock::InsertBlock(Terminal openBlock, OptTerminal description,
                         std::vector<Ptr<InsertStatement>> insertStatements, Terminal closeBlock)
    : openBlock(std::move(openBlock)),
      description(std::move(description)),
      insertStatements(std::move(insertStatements)),
      closeBlock(std::move(closeBlock)) {}

InsertType::InsertType(Terminal kw, Terminal gfile, std::optional<Ptr<IdGetsString>> gid,
                       std::optional<Ptr<InsertBlock>> block)
    : kw(std::move(kw)), gfile(std::move(gfile)), gid(std::move(gid)), block(std::move(block)) {}

IdStrIdExpression::IdStrIdExpression(Ptr<IdExpression> idExpression)
    : idExpression(std::move(idExpression)) {}
IdStrString::IdStrString(Terminal string) : string(std::move(string)) {}

// ---- behavior settings ----------------------------------------------------------------

SettingTypeChoice1set::SettingTypeChoice1set(Terminal kw, Ptr<IdExpression> id, Terminal gets,
                                             ExprPtr expression)
    : SettingTypeChoice1(std::move(kw), std::move(id), std::move(gets)),
      expression(std::move(expression)) {}

SettingTypeChoice1outputArg::SettingTypeChoice1outputArg(Terminal kw, Ptr<IdExpression> id,
                                                         Terminal gets, Ptr<IdExpression> idExpr)
    : SettingTypeChoice1(std::move(kw), std::move(id), std::move(gets)), idExpr(std::move(idExpr)) {}

SettingTypeChoice2::SettingTypeChoice2(Ptr<IdExpression> id, Ptr<IdStr> idStr)
    : id(std::move(id)), idStr(std::move(idStr)) {}

// ---- statements ------------------------------------------------------------------------

AssignType::AssignType(Terminal kw, std::optional<Ptr<IdGetsString>> id, Ptr<RunInGroup> runInGroup,
                       OptTerminal openBlock, std::vector<AssignTriple> assigns,
                       OptTerminal closeBlock)
    : kw(std::move(kw)),
      id(std::move(id)),
      runInGroup(std::move(runInGroup)),
      openBlock(std::move(openBlock)),
      assigns(std::move(assigns)),
      closeBlock(std::move(closeBlock)) {}

CallPriority::CallPriority(Terminal kw, Terminal gets, Terminal boolValue)
    : kw(std::move(kw)), gets(std::move(gets)), bool_(std::move(boolValue)) {}

CallType::CallType(Terminal kw, Ptr<IdGetsString> refId, std::optional<Ptr<IdGetsString>> id,
                   std::optional<Ptr<CallPriority>> priorityHere, OptTerminal description)
    : kw(std::move(kw)),
      refId(std::move(refId)),
      id(std::move(id)),
      priorityHere(std::move(priorityHere)),
      description(std::move(description)) {}

IntervalType::IntervalType(Terminal kw, Terminal parenLeft, Ptr<IdExpression> idExpression,
                           ExprPtr expression, Terminal parenRight)
    : kw(std::move(kw)),
      parenLeft(std::move(parenLeft)),
      idExpression(std::move(idExpression)),
      expression(std::move(expression)),
      parenRight(std::move(parenRight)) {}

IntervalChoice::IntervalChoice(Ptr<IntervalType> interval) : interval(std::move(interval)) {}

PeriodChoice::PeriodChoice(Terminal kw, Terminal parenLeft, ExprPtr expression,
                           Terminal parenRight)
    : kw(std::move(kw)),
      parenLeft(std::move(parenLeft)),
      expression(std::move(expression)),
      parenRight(std::move(parenRight)) {}

ReadDataType::ReadDataType(Terminal kw, std::optional<Ptr<IdGetsString>> id,
                           std::optional<Ptr<IdGetsString>> strategy, Terminal openBlock,
                           OptTerminal description, std::optional<Ptr<DescValueClauseType>> while_,
                           std::optional<Ptr<EndRunGroup>> endRunGroup,
                           std::optional<Ptr<IntervalOrPeriodChoice>> intPerChoice,
                           std::vector<Ptr<IdExpression>> idExpressions, Terminal closeBlock)
    : kw(std::move(kw)),
      id(std::move(id)),
      strategy(std::move(strategy)),
      openBlock(std::move(openBlock)),
      description(std::move(description)),
      while_(std::move(while_)),
      endRunGroup(std::move(endRunGroup)),
      intPerChoice(std::move(intPerChoice)),
      idExpressions(std::move(idExpressions)),
      closeBlock(std::move(closeBlock)) {}

ReadDatumType::ReadDatumType(Terminal kw, std::optional<Ptr<IdGetsString>> id,
                             std::optional<Ptr<RepeatGetsChoice>> repeat, Terminal openBlock,
                             OptTerminal description, std::optional<Ptr<EndRunGroup>> endRunGroup,
                             Ptr<IdExpression> idExpression, Terminal closeBlock)
    : kw(std::move(kw)),
      id(std::move(id)),
      repeat(std::move(repeat)),
      openBlock(std::move(openBlock)),
      description(std::move(description)),
      endRunGroup(std::move(endRunGroup)),
      idExpression(std::move(idExpression)),
      closeBlock(std::move(closeBlock)) {}

SendDataArgument::SendDataArgument(Ptr<IdExpression> idExpression,
                                   std::optional<Ptr<WithUnits>> withUnits)
    : idExpression(std::move(idExpression)), withUnits(std::move(withUnits)) {}

SendDataDestination::SendDataDestination(Terminal kw, Terminal gets, Terminal destination)
    : kw(std::move(kw)), gets(std::move(gets)), destination(std::move(destination)) {}

SendDataType::SendDataType(Terminal kw, Ptr<Service> service,
                           std::optional<Ptr<SendDataDestination>> destination, Terminal parenLeft,
                           Ptr<SendDataArgument> argument,
                           std::vector<SendDataArgPair> moreArguments, Terminal parenRight)
    : kw(std::move(kw)),
      service(std::move(service)),
      destination(std::move(destination)),
      parenLeft(std::move(parenLeft)),
      argument(std::move(argument)),
      moreArguments(std::move(moreArguments)),
      parenRight(std::move(parenRight)) {}

// Stores the extent of its single token at construction. The values come from the member, since
// the parameter has been moved from by then.
SyslogFragmentString::SyslogFragmentString(Terminal string)
    : string(std::move(string)), index_(this->string.index()), indexLim_(this->string.indexLim()) {}

SyslogFragmentIdExpression::SyslogFragmentIdExpression(Ptr<QidOrIdExpression> qidOrId,
                                                       std::optional<Ptr<WithUnits>> withUnits)
    : qidOrId(std::move(qidOrId)), withUnits(std::move(withUnits)) {}
// A units clause follows the expression, so its units token marks the end when there is one.
int32_t SyslogFragmentIdExpression::indexLim() const {
  return withUnits ? (*withUnits)->units.indexLim() : qidOrId->indexLim();
}

// Stores its extent like DefineArgType. The end is that of the last fragment: the second half of
// the last pair in moreFrags, or the required first fragment when no more follow. A null fragment
// is therefore not allowed in that last place.
SyslogType::SyslogType(Terminal kw, OptTerminal severity, std::optional<Ptr<Service>> service,
                       Ptr<SyslogFragment> fragment, std::vector<SyslogFragPair> moreFrags)
    : kw(std::move(kw)),
      severity(std::move(severity)),
      service(std::move(service)),
      fragment(std::move(fragment)),
      moreFrags(std::move(moreFrags)),
      index_(this->kw.index()),
      indexLim_(this->moreFrags.empty() ? this->fragment->indexLim()
                                        : this->moreFrags.back().second->indexLim()) {}

TouchType::TouchType(Terminal kw, std::optional<Ptr<IdGetsString>> id, Ptr<RunInGroup> runInGroup,
                     OptTerminal openBlock, std::vector<Ptr<IdExpression>> touches,
                     OptTerminal closeBlock)
    : kw(std::move(kw)),
      id(std::move(id)),
      runInGroup(std::move(runInGroup)),
      openBlock(std::move(openBlock)),
      touches(std::move(touches)),
      closeBlock(std::move(closeBlock)) {}

OrvalinTopLevel::OrvalinTopLevel(Ptr<MissionElem> missionElem, std::string endWs,
                                 std::vector<Ptr<InsertType>> insertTypes,
                                 std::set<std::string> invokedBehaviorIds,
                                 std::set<std::string> usedUnitNames,
                                 std::set<std::string> otherPrefixes)
    : missionElem(std::move(missionElem)),
      endWs(std::move(endWs)),
      insertTypes(std::move(insertTypes)),
      invokedBehaviorIds(std::move(invokedBehaviorIds)),
      usedUnitNames(std::move(usedUnitNames)),
      otherPrefixes(std::move(otherPrefixes)) {
  // Picks up the arena and source of the scope that is current at this moment. The root should
  // thus be built inside the same ArenaScope as its nodes, or arena_ names a different arena from
  // theirs. Outside any scope it takes the fallback arena and an empty source.
  const ArenaScope* scope = ArenaScope::current();
  arena_ = scope != nullptr ? &scope->arena() : &detail::fallbackArena();
  source_ = scope != nullptr ? scope->source() : std::string_view();
}

// ---- every token ----------------------------------------------------------------

void forEachToken(const Node& node, const std::function<void(const Terminal&)>& fn) {
  // A token is the end of the recursion: it is handed to fn and its children are not visited. The
  // kind is tested first, so the reference cast, which would throw on a mismatch, is expected to
  // succeed.
  if (node.kind() == Kind::Terminal) {
    fn(dynamic_cast<const Terminal&>(node));
    return;
  }
  // Visits depth first, in the order in which forEachChild of each node gives its children.
  // Recursion is as deep as the tree.
  node.forEachChild([&](const Node& child) { forEachToken(child, fn); });
  // Separator commas of array literals are handed out in a step of their own, after all children
  // of the array. For a literal with elements a, b and c, both commas therefore come after c. A
  // caller that needs source order has to sort by index().
  const Seq<Terminal>* separators = nullptr;
  if (node.kind() == Kind::ArrayExplicitExpression)
    separators = &dynamic_cast<const ArrayExplicitExpression&>(node).commas;
  else if (node.kind() == Kind::ArrayRangesExpression)
    separators = &dynamic_cast<const ArrayRangesExpression&>(node).commas;
  if (separators != nullptr)
    for (const Terminal& t : *separators) fn(t);
}

}  // namespace orvalin::ast
