/*
 * Builds the records of a syntax tree from tokens and child nodes, and answers questions about
 * their ids, units, sizes and source offsets. Constructors take over their children and derive
 * values from them: an expression gets a predefined unit or the unit of its first operand or
 * element, and some records compute their id or end offset once. Offsets count UTF-16 units and
 * pass upward from tokens through index() and indexLim(), which getRegion() uses to cut a node's
 * text out of the source. Array literals hand out their index and value pairs through iterators
 * that point back into the tree. Text and pointers that must outlive a constructor call go through
 * the keep functions, and the top-level record notes the arena that is current when it is built.
 */
#include "core/parsing/ast/Ast.h"

#include <algorithm>
#include <array>

#include "core/parsing/ast/AstHooks.h"

namespace orvalin::ast {

// `isa` tells a concrete record by its one kind: each kind names a final
// record whose tag is that kind.
#define ORVALIN_AST_CHECK_KIND(k) \
  static_assert(std::is_final_v<k> && k::kKind == Kind::k, #k " is a final record of kind " #k);
// Expands to one assertion per listed kind, so a record that is not final, or whose kKind names
// another kind, stops the build here rather than misleading a cast at run time.
ORVALIN_AST_KINDS(ORVALIN_AST_CHECK_KIND)
#undef ORVALIN_AST_CHECK_KIND

std::string_view kindName(Kind kind) {
  // The cases are generated from the same kind list as the assertions above, so a new kind gets
  // its name without an edit here. Each name is a string literal, so the returned view stays valid
  // until exit.
  switch (kind) {
#define ORVALIN_AST_KIND_NAME(k) \
  case Kind::k:                  \
    return #k;
    ORVALIN_AST_KINDS(ORVALIN_AST_KIND_NAME)
#undef ORVALIN_AST_KIND_NAME
  }
  // Reached only by a value outside the list, such as an integer cast to Kind.
  return "?";
}

// The list is built on the first call and the same object is returned afterwards, so callers may
// keep the reference. Initialisation of a local static is thread-safe in C++.
const std::vector<std::string>& readStrategies() {
  static const std::vector<std::string> v{"MinPower", "MinError", "MinLatency", "MaxFrequency", "AllDevices"};
  return v;
}

// Same scheme as readStrategies(): one list, built on first use and shared by all callers.
const std::vector<std::string>& sendDataServices() {
  static const std::vector<std::string> v{"direct", "courier", "express", "priority",
                                          "normal", "bulk",    "count",   "multi"};
  return v;
}

// Built once like the lists above. The order is that of the initialiser, and contains() does not
// depend on it.
const std::vector<std::string>& syslogSeverities() {
  static const std::vector<std::string> v{"none", "debug", "info", "error", "important", "fault", "critical"};
  return v;
}

// Linear search for an exact, case-sensitive match: "bulk" is found in sendDataServices(), "Bulk"
// is not.
bool contains(const std::vector<std::string>& set, std::string_view text) {
  return std::find(set.begin(), set.end(), text) != set.end();
}

// Accepts ASCII digits only, without sign or blanks, so a result lies between 0 and 2147483647.
// Leading zeros are allowed ("007" gives 7); an empty text, another character or a larger number
// gives nullopt.
std::optional<int32_t> parseInt32(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  // 64 bits leave room for the step before the range check: the value is at most INT32_MAX when it
  // is multiplied by ten, so the product plus a digit cannot overflow.
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    // Checked after every digit, so even a very long text stops early. For "2147483648" the first
    // nine digits give 214748364, and the tenth makes 2147483648, one too many.
    if (value > INT32_MAX) return std::nullopt;
  }
  return static_cast<int32_t>(value);
}

namespace {
// Differences of two 32-bit values, wrapped to 32 bits like the arithmetic
// of the bounds' consumers, without signed overflow.
int32_t wrapSize(int64_t upper, int64_t lower) {
  // The bounds arrive as 64-bit values, so the subtraction itself is exact; only the casts wrap.
  // Bounds 3 and 7 give 5, while 0 and 2147483647 give 2147483648, which wraps to -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(upper - lower + 1));
}
}  // namespace

// Prints the tree that the concrete record's own orvalinTree() returns, so a change to the
// generated hooks changes this text too.
std::string Node::toString() const { return pprint::toText(orvalinTree()); }

// Cuts the half-open range from index() to indexLim() out of the text, both counted in UTF-16
// units. The text must be the one the node was parsed from, since only the offsets are checked,
// not the content.
std::optional<std::string> AstNode::getRegion(const core::SourceText& text) const {
  // A negative index counts as the start of the text: index -1 with limit 4 gives the first four
  // units.
  const int32_t start = std::max(index(), 0);
  const int32_t lim = indexLim();
  // An empty or reversed range means the node has no text of its own; the caller gets nullopt, not
  // an empty string.
  if (lim <= start) return std::nullopt;
  // A range that runs past the end gives nullopt instead of a shortened piece: 10 to 14 in a text
  // of 12 units yields nothing.
  if (lim > text.size16()) return std::nullopt;
  return text.substr16(start, lim);
}

// Copies the whole text into a new SourceText on each call. To cut many regions from one text,
// build a SourceText once and use the other overload.
std::optional<std::string> AstNode::getRegion(std::string_view text) const {
  return getRegion(core::SourceText(std::string(text)));
}

// ---- tree hooks ----------------------------------------------------------------

// The bodies are generated in AstHooks.cpp.
#define ORVALIN_AST_COMMON_HOOKS(k)                                                                \
  pprint::Tree k::orvalinTree() const { return hooks::Hooks<k>::tree(*this); }                     \
  pprint::Tree k::field(size_t i) const { return hooks::Hooks<k>::field(*this, i); }               \
  void k::forEachChild(const std::function<void(const Node&)>& fn) const {                         \
    hooks::Hooks<k>::forEachChild(*this, fn);                                                      \
  }                                                                                                \
  bool k::orvalinEquals(const Node& other) const { return hooks::Hooks<k>::equals(*this, other); } \
  size_t k::orvalinHash() const { return hooks::Hooks<k>::hash(*this); }
// Defines the five hook members for each listed kind by forwarding to Hooks of that kind. A kind
// added to the list therefore needs these declarations in its class and bodies in its Hooks, or
// the build fails.
ORVALIN_AST_KINDS(ORVALIN_AST_COMMON_HOOKS)
#undef ORVALIN_AST_COMMON_HOOKS

// ---- tokens ----------------------------------------------------------------------

Terminal::Terminal(std::string_view preWs, int32_t index, std::string_view lexeme, std::string_view postWs) {
  // Joins the three parts into one run of text, so the token can describe them by one start and
  // their lengths. The index is that of the lexeme, not of the whitespace before it, as indexLim()
  // relies on.
  std::string joined;
  joined.reserve(preWs.size() + lexeme.size() + postWs.size());
  joined.append(preWs).append(lexeme).append(postWs);
  // Only two lengths are passed on; the trailing whitespace is whatever remains of the joined
  // text. The local string dies with this call, so the token must use what keepText returns.
  assign(keepText(joined), preWs.size(), lexeme.size(), index);
}

// Stores a token whose lengths go into a separate Wide record instead of lens_.
void Terminal::assignWide(std::string_view text, size_t preLen, size_t lexLen) {
  // Needs preLen + lexLen <= text.size(), since the unsigned subtraction would wrap otherwise. A
  // text of 10 bytes with lengths 2 and 5 leaves 3 for the trailing whitespace.
  const size_t postLen = text.size() - preLen - lexLen;
  // The record comes from keepBytes and is not freed by the token.
  auto* w = static_cast<Wide*>(keepBytes(sizeof(Wide), alignof(Wide)));
  *w = Wide{text.empty() ? "" : text.data(), static_cast<uint32_t>(preLen), static_cast<uint32_t>(lexLen),
            static_cast<uint32_t>(postLen)};
  // From here on text_ points to the Wide record and not to characters, and kWide in lens_ is the
  // only mark of that. Both must be set together, and a reader must test lens_ before it uses
  // text_.
  text_ = reinterpret_cast<const char*>(w);
  lens_ = kWide;
}

// The end of the lexeme without trailing whitespace, in UTF-16 units and not in bytes. A lexeme of
// five ASCII letters at index 10 ends at 15. The sum is formed in 64 bits before it is narrowed.
int32_t Terminal::indexLim() const {
  return static_cast<int32_t>(static_cast<int64_t>(index_) + core::utf16Length(lexeme()));
}

// ---- expressions -------------------------------------------------------------------

const units::UnitPtr* UnitRef::slotOf(const units::UnitPtr& unit) {
  // Finds a lasting address of a shared pointer to the unit, so that a reference can hold the
  // address alone. No unit gives a null slot.
  if (!unit) return nullptr;
  // The predefined units live until exit: noted without a lookup.
  static const std::array<const units::UnitPtr*, 5> fixed{&units::UnknownUnitInfo(),
                                                          &units::BooleanUnitInfo(), &units::CountUnitInfo(),
                                                          &units::SecondUnitInfo(), &units::StringUnitInfo()};
  // Compares the pointers, not the units: a separately made UnitInfo("bool") equals the predefined
  // one by value but does not match here and goes on to keepShared.
  for (const units::UnitPtr* f : fixed)
    if (f->get() == unit.get()) return f;
  // The address of the parameter itself would not do as a slot, because the caller's shared_ptr
  // may be gone before the tree is.
  return keepShared(unit);
}

// Notes the view returned by keepView rather than the caller's, whose buffer may not last. The
// presence flag is separate from the size, so an empty id that was set still differs from none. A
// second call replaces the first result.
void OptResolvedId::set(std::string_view id, bool isOutput) {
  const std::string_view kept = keepView(id);
  data_ = kept.data();
  size_ = static_cast<uint32_t>(kept.size());
  isOutput_ = isOutput;
  present_ = true;
}

// Wraps the operand only when there is an operator: a lone a is returned as it is, while a + b - c
// becomes one flat node with left a and two pairs. With operators, left must not be null, as the
// constructor reads its unit.
ExprPtr Expression::arith(ExprPtr left, const std::vector<OpPair>& ops) {
  if (ops.empty()) return left;
  return make<ArithExpression>(std::move(left), ops);
}

// Like arith(), but with at most one pair: without it the left operand comes back unwrapped.
ExprPtr Expression::rel(ExprPtr left, std::optional<OpPair> right) {
  if (!right) return left;
  return make<RelExpression>(std::move(left), std::move(right));
}

// The base class is initialised before the members, so the unit is read from left while the
// parameter still holds it; only then is it moved. Units of the further operands are not looked at
// here.
ArithExpression::ArithExpression(ExprPtr left, const std::vector<OpPair>& ops)
    : Expression(left->unitInfo), left(std::move(left)), ops(ops) {}
int32_t ArithExpression::index() const { return left->index(); }
// Ends with the operand of the last pair. The empty case matters only for a node made directly, as
// arith() never builds one without pairs.
int32_t ArithExpression::indexLim() const {
  return ops.empty() ? left->indexLim() : ops.back().second->indexLim();
}

// Takes the left operand's unit, again read by the base class before the pointer is moved into the
// member.
RelExpression::RelExpression(ExprPtr left, std::optional<OpPair> right)
    : Expression(left->unitInfo), left(std::move(left)), right(std::move(right)) {}
int32_t RelExpression::index() const { return left->index(); }
// Falls back to the left operand because the constructor, unlike rel(), accepts a missing right
// side.
int32_t RelExpression::indexLim() const { return right ? right->second->indexLim() : left->indexLim(); }

// The predefined units live until exit, so UnitRef::lasting can refer to one directly, without the
// search in slotOf().
BoolLiteralExpression::BoolLiteralExpression(const Terminal& value)
    : Expression(UnitRef::lasting(units::BooleanUnitInfo())), value(value) {}

ElapsedNoArgExpression::ElapsedNoArgExpression(const Terminal& kw)
    : Expression(UnitRef::lasting(units::SecondUnitInfo())), kw(kw) {}

// The unit starts as unknown even when gUnits is given; that token is merely stored, not turned
// into a unit here.
NumberExpression::NumberExpression(const Terminal& value, const Terminal& gUnits)
    : Expression(UnitRef::lasting(units::UnknownUnitInfo())), value(value), gUnits(gUnits) {}

// Starts with the unknown unit and does not take over the unit of the inner expression.
ParenExpression::ParenExpression(const Terminal& parenLeft, ExprPtr expression, const Terminal& parenRight)
    : Expression(UnitRef::lasting(units::UnknownUnitInfo())),
      parenLeft(parenLeft),
      expression(std::move(expression)),
      parenRight(parenRight) {}

// The id joins both lexemes unchanged around a colon: ab and cd give ab:cd. The joined string is a
// temporary, hence keepText. It reads the members, so qualification and quotedId must be declared
// before id in the class.
CustomUriExpression::CustomUriExpression(const Terminal& qualification, const Terminal& quotedId)
    : QidOrIdExpression(UnitRef::lasting(units::UnknownUnitInfo())),
      qualification(qualification),
      quotedId(quotedId),
      id(keepText(std::string(this->qualification.lexeme()) + ":" + std::string(this->quotedId.lexeme()))) {}

// The prefix is read from the stored token, which works because members are initialised in the
// order of their declaration; gprefix has to stay ahead of prefix.
ColonPrefixed::ColonPrefixed(const Terminal& gprefix, const Terminal& colon)
    : gprefix(gprefix), colon(colon), prefix(this->gprefix.lexeme()) {}

ArrayAccessType::ArrayAccessType(const Terminal& lBracket, const Terminal& arrayIndex,
                                 const Terminal& rBracket)
    : lBracket(lBracket), arrayIndex(arrayIndex), rBracket(rBracket) {}

// The id is the lexeme of gid alone, without prefix or array index; fullId() adds those. As in
// ColonPrefixed, gid must be declared before id.
IdExpression::IdExpression(std::optional<Ptr<ColonPrefixed>> ps, const Terminal& gid,
                           std::optional<Ptr<ArrayAccessType>> arrayAccess)
    : QidOrIdExpression(UnitRef::lasting(units::UnknownUnitInfo())),
      ps(std::move(ps)),
      gid(gid),
      arrayAccess(std::move(arrayAccess)),
      id(this->gid.lexeme()) {}

// Starts at the prefix token when there is one. Written without blanks at offset 10, p:a[3] spans
// 10 to 16: from the p to just behind the closing bracket.
int32_t IdExpression::index() const { return ps ? (*ps)->gprefix.index() : gid.index(); }
int32_t IdExpression::indexLim() const {
  return arrayAccess ? (*arrayAccess)->rBracket.indexLim() : gid.indexLim();
}

// The part behind the last dot: a.b.c gives c, and an id without a dot is returned whole. Prefix
// and array index never appear, since id does not hold them.
std::string IdExpression::simpleId() const {
  const size_t dot = id.rfind('.');
  return std::string(dot == std::string_view::npos ? id : id.substr(dot + 1));
}

// Puts the written form together from its parts: prefix p, a colon and id a.b give p:a.b, and the
// text of an array access follows if there is one. Prefix and colon enter as lexemes, without
// their surrounding whitespace.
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

StringLiteralExpression::StringLiteralExpression(const Terminal& value)
    : Expression(UnitRef::lasting(units::StringUnitInfo())), value(value) {}

// The unit stays unknown at this point; the operand's unit is not copied.
UnaryOpExpression::UnaryOpExpression(const Terminal& op, ExprPtr expression)
    : Expression(UnitRef::lasting(units::UnknownUnitInfo())), op(op), expression(std::move(expression)) {}

// ---- array literals ------------------------------------------------------------------

ArrayExplicitExpression::ArrayExplicitExpression(const Terminal& lBracket, std::vector<ExprPtr> elements,
                                                 const Terminal& rBracket, std::vector<Terminal> commas)
    : ArrayExpression(elements.empty() ? UnitRef::lasting(units::UnknownUnitInfo())
                                       : elements.front()->unitInfo),
      lBracket(lBracket),
      elements(std::move(elements)),
      rBracket(rBracket),
      commas(std::move(commas)) {}

// Parses both bounds at once, so later users work with numbers and not with lexemes.
IndexRange::IndexRange(const Terminal& lowerBound, const Terminal& dots, const Terminal& upperBound)
    : lowerBound(lowerBound), dots(dots), upperBound(upperBound) {
  const auto lo = parseInt32(this->lowerBound.lexeme());
  const auto up = parseInt32(this->upperBound.lexeme());
  // Must be tested before lower, upper or size is used, because a bound that does not parse is
  // replaced by 0. Bounds 1 and 99999999999 give lower 1, upper 0 and size 0 with boundsFit false.
  boundsFit = lo.has_value() && up.has_value();
  lower = lo.value_or(0);
  upper = up.value_or(0);
  // Both bounds are inclusive: 3 to 7 has size 5. Reversed bounds are not refused here and give a
  // size below one: 5 to 3 gives -1.
  size = wrapSize(upper, lower);
}

IndexRangeAssignment::IndexRangeAssignment(Ptr<IndexRange> indexRange, const Terminal& gets,
                                           ExprPtr expression)
    : indexRange(std::move(indexRange)), gets(gets), expression(std::move(expression)) {}

// The iterator keeps a pointer to this node, so the node must outlive it.
IndexRangeAssignmentIterator IndexRangeAssignment::getExpressions() const {
  return IndexRangeAssignmentIterator(*this);
}

IndexRangeAssignmentIterator::IndexRangeAssignmentIterator(const IndexRangeAssignment& ira)
    : ira_(&ira), nextIndex_(ira.indexRange->lower) {}

// The upper bound is inclusive, and a range whose upper bound lies below its lower one yields
// nothing from the start.
bool IndexRangeAssignmentIterator::hasNext() const { return nextIndex_ <= ira_->indexRange->upper; }

// Pairs the next index with its value. A single expression is repeated for each index, whereas an
// explicit list is dealt out: 2 to 4 with [a, b, c] gives (2, a), (3, b), (4, c), but with x gives
// (2, x), (3, x), (4, x). Ask hasNext() first, as the upper bound is not checked here.
std::pair<int32_t, ExprPtr> IndexRangeAssignmentIterator::next() {
  const int64_t i = nextIndex_;
  ExprPtr value = ira_->expression;
  if (const auto* list = as<ArrayExplicitExpression>(ira_->expression.get())) {
    // The list counts from zero, the range from its lower bound: in 5 to 6, index 6 takes element
    // 1.
    const int64_t pos = i - ira_->indexRange->lower;
    // The check guarantees one element per index; a tree that skipped it
    // yields a null value rather than reading past the list.
    value = pos >= 0 && pos < static_cast<int64_t>(list->elements.size())
                ? list->elements[static_cast<size_t>(pos)]
                : nullptr;
  }
  // The addition is done in 64 bits, so stepping past index 2147483647 does not overflow.
  nextIndex_ = i + 1;
  return {static_cast<int32_t>(i), std::move(value)};
}

// The unit is that of the first range's expression, read before iras is moved into the member.
ArrayRangesExpression::ArrayRangesExpression(const Terminal& openBlock,
                                             std::vector<Ptr<IndexRangeAssignment>> iras,
                                             const Terminal& closeBlock, std::vector<Terminal> commas)
    : ArrayExpression(iras.empty() ? UnitRef::lasting(units::UnknownUnitInfo())
                                   : iras.front()->expression->unitInfo),
      openBlock(openBlock),
      iras(std::move(iras)),
      closeBlock(closeBlock),
      commas(std::move(commas)) {
  // Measures from the first lower bound to the last upper bound and so takes the ranges to be
  // ascending and without gaps: 0 to 2 followed by 3 to 9 gives 10. A gap would be counted as
  // well.
  if (!this->iras.empty())
    size_ = wrapSize(this->iras.back()->indexRange->upper, this->iras.front()->indexRange->lower);
}

ArrayRangesIterator ArrayRangesExpression::getExpressions() const { return ArrayRangesIterator(*this); }

// Needs at least one range, because the first one is opened straight away; test iras for emptiness
// before calling getExpressions().
ArrayRangesIterator::ArrayRangesIterator(const ArrayRangesExpression& array)
    : array_(&array), currentRange_(array.iras.front()->getExpressions()) {}

// A later range counts as more to come without a look at its bounds, so each range is expected to
// hold at least one index. The size is cast to a signed type because rangeIndex_ is compared with
// size minus one.
bool ArrayRangesIterator::hasNext() const {
  return currentRange_.hasNext() || rangeIndex_ < static_cast<int32_t>(array_->iras.size()) - 1;
}

// Finishes the current range before opening the next. With 0 to 1 and 2 to 3, the third call moves
// rangeIndex_ to 1 and returns index 2. Call it only after hasNext() returned true, since the step
// to the next range is not checked.
std::pair<int32_t, ExprPtr> ArrayRangesIterator::next() {
  if (currentRange_.hasNext()) return currentRange_.next();
  ++rangeIndex_;
  currentRange_ = array_->iras[static_cast<size_t>(rangeIndex_)]->getExpressions();
  return currentRange_.next();
}

// The bounds stay tokens here, in contrast to IndexRange; whoever needs numbers has to parse the
// lexemes.
ArrayDeclType::ArrayDeclType(const Terminal& lBracket, const Terminal& lowerBound, const Terminal& dots,
                             const Terminal& upperBound, const Terminal& rBracket)
    : lBracket(lBracket), lowerBound(lowerBound), dots(dots), upperBound(upperBound), rBracket(rBracket) {}

// ---- clauses ---------------------------------------------------------------------------

IdGetsString::IdGetsString(const Terminal& id, const Terminal& gets, const Terminal& str)
    : id(id), gets(gets), str(str) {}

RepeatType::RepeatType(OptTerminal id, OptTerminal unsignedInt)
    : id(std::move(id)), unsignedInt(std::move(unsignedInt)) {}
// The number takes precedence over the id when both are set. With neither, both offsets are 0, a
// range that getRegion() answers with nullopt.
int32_t RepeatType::index() const {
  if (unsignedInt) return unsignedInt->index();
  return id ? id->index() : 0;
}
// Must choose its token in the same order as index(), or start and end would come from different
// tokens.
int32_t RepeatType::indexLim() const {
  if (unsignedInt) return unsignedInt->indexLim();
  return id ? id->indexLim() : 0;
}

RepeatGetsChoice::RepeatGetsChoice(const Terminal& id, const Terminal& gets, Ptr<RepeatType> repeatType)
    : id(id), gets(gets), repeatType(std::move(repeatType)) {}

RunInGroup::RunInGroup(OptTerminal kw, Ptr<RunInGroupChoice> choice)
    : kw(std::move(kw)), choice(std::move(choice)) {}

RunInParallel::RunInParallel(const Terminal& i, const Terminal& p) : i(i), p(p) {}
RunInProgression::RunInProgression(const Terminal& i, const Terminal& p) : i(i), p(p) {}

RunInSequence::RunInSequence(const Terminal& i, const Terminal& s,
                             std::optional<Ptr<RepeatGetsChoice>> repeat)
    : i(i), s(s), repeat(std::move(repeat)) {}
// The optional repeat clause comes last, so it decides the end when present.
int32_t RunInSequence::indexLim() const { return repeat ? (*repeat)->repeatType->indexLim() : s.indexLim(); }

DescRepeatableValueClauseType::DescRepeatableValueClauseType(OptTerminal description, ExprPtr expression)
    : description(std::move(description)), expression(std::move(expression)) {}

RunInWhen::RunInWhen(const Terminal& kw, const Terminal& parenLeft, Ptr<DescRepeatableValueClauseType> drvc,
                     const Terminal& parenRight)
    : kw(kw), parenLeft(parenLeft), drvc(std::move(drvc)), parenRight(parenRight) {}

RunInWhile::RunInWhile(const Terminal& kw, const Terminal& parenLeft, OptTerminal description,
                       ExprPtr expression, const Terminal& parenRight)
    : kw(kw),
      parenLeft(parenLeft),
      description(std::move(description)),
      expression(std::move(expression)),
      parenRight(parenRight) {}

DescValueClauseType::DescValueClauseType(std::vector<Terminal> kws, const Terminal& parenLeft,
                                         OptTerminal description, ExprPtr expression,
                                         const Terminal& parenRight)
    : kws(std::move(kws)),
      parenLeft(parenLeft),
      description(std::move(description)),
      expression(std::move(expression)),
      parenRight(parenRight) {}

DurationType::DurationType(const Terminal& kw, const Terminal& gets, const Terminal& duration)
    : kw(kw), gets(gets), duration(duration) {}

TimeoutBlock::TimeoutBlock(const Terminal& openBlock, std::vector<Ptr<MATypeChoice>> choices,
                           const Terminal& closeBlock)
    : openBlock(openBlock), choices(std::move(choices)), closeBlock(closeBlock) {}

TimeoutType::TimeoutType(const Terminal& kw, Ptr<DurationType> duration,
                         std::optional<Ptr<TimeoutBlock>> block)
    : kw(kw), duration(std::move(duration)), block(std::move(block)) {}

// The member carries an underscore because break is a C++ keyword; bool_ and while_ further down
// do so for the same reason.
EndRunGroupBreak::EndRunGroupBreak(Ptr<DescValueClauseType> breakClause) : break_(std::move(breakClause)) {}

EndRunGroupTimeout::EndRunGroupTimeout(Ptr<TimeoutType> timeout) : timeout(std::move(timeout)) {}

WithUnits::WithUnits(const Terminal& kw, const Terminal& units) : kw(kw), units(units) {}

Service::Service(const Terminal& kw, const Terminal& gets, const Terminal& service)
    : kw(kw), gets(gets), service(service) {}

TestCode::TestCode(const Terminal& kw, OptTerminal valgrind, const Terminal& openBlock, const Terminal& code,
                   const Terminal& closeBlock)
    : kw(kw), valgrind(std::move(valgrind)), openBlock(openBlock), code(code), closeBlock(closeBlock) {}

// ---- mission elements --------------------------------------------------------------

MissionElem::MissionElem(std::string_view id, std::string_view what, const Terminal& kw,
                         const Terminal& openBlock, const std::optional<Ptr<TestCode>>& testCode,
                         const OptTerminal& description, const std::optional<Ptr<DefineArgs>>& defineArgs,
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

// The base class takes its id from the parameter, because the gid member is not initialised until
// the base is complete.
MissionType::MissionType(const Terminal& kw, const Terminal& gid, const Terminal& openBlock,
                         const std::optional<Ptr<TestCode>>& testCode, const OptTerminal& description,
                         const std::optional<Ptr<DefineArgs>>& defineArgs,
                         const std::optional<Ptr<DefineArgs>>& defineOutput,
                         const std::optional<Ptr<EndRunGroup>>& endRunGroup,
                         const std::vector<Ptr<MATypeChoice>>& choices, const Terminal& closeBlock)
    : MissionElem(gid.lexeme(), "mission", kw, openBlock, testCode, description, defineArgs, defineOutput,
                  endRunGroup, choices, closeBlock),
      gid(gid) {}

// An aggregate may lack a gid and then hands an empty id to the base class, so code that looks
// elements up by id has to allow for unnamed ones.
AggregateType::AggregateType(const Terminal& kw, const OptTerminal& gid, const Terminal& openBlock,
                             const std::optional<Ptr<TestCode>>& testCode, const OptTerminal& description,
                             const std::optional<Ptr<DefineArgs>>& defineArgs,
                             const std::optional<Ptr<DefineArgs>>& defineOutput, Ptr<RunInGroup> runInGroup,
                             const std::optional<Ptr<EndRunGroup>>& endRunGroup,
                             const std::optional<Ptr<DescValueClauseType>>& preemptive,
                             const std::vector<Ptr<MATypeChoice>>& choices, const Terminal& closeBlock)
    : MissionElem(gid ? gid->lexeme() : std::string_view(), "aggregate", kw, openBlock, testCode, description,
                  defineArgs, defineOutput, endRunGroup, choices, closeBlock),
      gid(gid),
      runInGroup(runInGroup),
      preemptive(preemptive) {}

AggregateMacro::AggregateMacro(const Terminal& kw, const Terminal& gid, const Terminal& gets,
                               const Terminal& lowerBound, const Terminal& dots, const Terminal& upperBound,
                               const Terminal& openBlock, Ptr<AggregateType> aggregate,
                               const Terminal& closeBlock)
    : kw(kw),
      gid(gid),
      gets(gets),
      lowerBound(lowerBound),
      dots(dots),
      upperBound(upperBound),
      openBlock(openBlock),
      aggregate(std::move(aggregate)),
      closeBlock(closeBlock) {}

// The offsets are computed once and read through this->, because the parameters expression and
// description have been moved from by then. The cached members must be declared after those they
// read. A description, when present, ends the region; otherwise the expression does.
DefineArgType::DefineArgType(const Terminal& gid, std::optional<Ptr<ArrayDeclType>> arrayOption,
                             const Terminal& gets, ExprPtr expression, OptTerminal description)
    : gid(gid),
      arrayOption(std::move(arrayOption)),
      gets(gets),
      expression(std::move(expression)),
      description(std::move(description)),
      id(this->gid.lexeme()),
      index_(this->gid.index()),
      indexLim_(this->description ? this->description->indexLim() : this->expression->indexLim()) {}

DefineArgs::DefineArgs(const Terminal& kw, const Terminal& openBlock, std::vector<Ptr<DefineArgType>> args,
                       const Terminal& closeBlock)
    : kw(kw), openBlock(openBlock), args(std::move(args)), closeBlock(closeBlock) {}

BehaviorBlock::BehaviorBlock(const Terminal& openBlock, OptTerminal description, Ptr<RunInGroup> runInGroup,
                             std::optional<Ptr<EndRunGroup>> endRunGroup,
                             std::vector<Ptr<SettingType>> settings, const Terminal& closeBlock)
    : openBlock(openBlock),
      description(std::move(description)),
      runInGroup(std::move(runInGroup)),
      endRunGroup(std::move(endRunGroup)),
      settings(std::move(settings)),
      closeBlock(closeBlock) {}

// The namespace id comes from gid alone; id2 is stored but has no influence on it.
Behavior::Behavior(const Terminal& kw, const Terminal& gid, std::optional<Ptr<IdGetsString>> id2,
                   Ptr<BehaviorBlock> block)
    : NamespaceElem(gid.lexeme(), "behavior"),
      kw(kw),
      gid(gid),
      id2(std::move(id2)),
      block(std::move(block)) {}

// The id is the bare gid of the target, without prefix or array index; use idExpr where these
// matter. It is read through this->idExpr, since the parameter is null after the move.
InsertStatement::InsertStatement(const Terminal& kw, Ptr<IdExpression> idExpr, const Terminal& gets,
                                 ExprPtr expression, OptTerminal description)
    : kw(kw),
      idExpr(std::move(idExpr)),
      gets(gets),
      expression(std::move(expression)),
      description(std::move(description)),
      id(this->idExpr->gid.lexeme()) {}
// Follows the written order: the optional description stands behind the expression.
int32_t InsertStatement::indexLim() const {
  return description ? description->indexLim() : expression->indexLim();
}

InsertBlock::InsertBlock(const Terminal& openBlock, OptTerminal description,
                         std::vector<Ptr<InsertStatement>> insertStatements, const Terminal& closeBlock)
    : openBlock(openBlock),
      description(std::move(description)),
      insertStatements(std::move(insertStatements)),
      closeBlock(closeBlock) {}

InsertType::InsertType(const Terminal& kw, const Terminal& gfile, std::optional<Ptr<IdGetsString>> gid,
                       std::optional<Ptr<InsertBlock>> block)
    : kw(kw), gfile(gfile), gid(std::move(gid)), block(std::move(block)) {}

IdStrIdExpression::IdStrIdExpression(Ptr<IdExpression> idExpression)
    : idExpression(std::move(idExpression)) {}
IdStrString::IdStrString(const Terminal& string) : string(string) {}

// ---- behavior settings ----------------------------------------------------------------

SettingTypeChoice1set::SettingTypeChoice1set(const Terminal& kw, Ptr<IdExpression> id, const Terminal& gets,
                                             ExprPtr expression)
    : SettingTypeChoice1(std::move(kw), std::move(id), std::move(gets)), expression(std::move(expression)) {}

// The right side is an IdExpression and not a general expression, which sets this choice apart
// from SettingTypeChoice1set.
SettingTypeChoice1outputArg::SettingTypeChoice1outputArg(const Terminal& kw, Ptr<IdExpression> id,
                                                         const Terminal& gets, Ptr<IdExpression> idExpr)
    : SettingTypeChoice1(std::move(kw), std::move(id), std::move(gets)), idExpr(std::move(idExpr)) {}

SettingTypeChoice2::SettingTypeChoice2(Ptr<IdExpression> id, Ptr<IdStr> idStr)
    : id(std::move(id)), idStr(std::move(idStr)) {}

// Handles exactly two forms, an id or a string. The second cast is used without a test, so a
// further kind of IdStr would need its own branch before it.
int32_t SettingTypeChoice2::indexLim() const {
  if (const auto name = as<IdStrIdExpression>(idStr)) return name->idExpression->indexLim();
  return as<IdStrString>(idStr)->string.indexLim();
}

// ---- statements ------------------------------------------------------------------------

AssignType::AssignType(const Terminal& kw, std::optional<Ptr<IdGetsString>> id, Ptr<RunInGroup> runInGroup,
                       OptTerminal openBlock, std::vector<AssignTriple> assigns, OptTerminal closeBlock)
    : kw(kw),
      id(std::move(id)),
      runInGroup(std::move(runInGroup)),
      openBlock(std::move(openBlock)),
      assigns(std::move(assigns)),
      closeBlock(std::move(closeBlock)) {}

CallPriority::CallPriority(const Terminal& kw, const Terminal& gets, const Terminal& boolValue)
    : kw(kw), gets(gets), bool_(std::move(boolValue)) {}

CallType::CallType(const Terminal& kw, Ptr<IdGetsString> refId, std::optional<Ptr<IdGetsString>> id,
                   std::optional<Ptr<CallPriority>> priorityHere, OptTerminal description)
    : kw(kw),
      refId(std::move(refId)),
      id(std::move(id)),
      priorityHere(std::move(priorityHere)),
      description(std::move(description)) {}

IntervalType::IntervalType(const Terminal& kw, const Terminal& parenLeft, Ptr<IdExpression> idExpression,
                           ExprPtr expression, const Terminal& parenRight)
    : kw(kw),
      parenLeft(parenLeft),
      idExpression(std::move(idExpression)),
      expression(std::move(expression)),
      parenRight(parenRight) {}

IntervalChoice::IntervalChoice(Ptr<IntervalType> interval) : interval(std::move(interval)) {}

PeriodChoice::PeriodChoice(const Terminal& kw, const Terminal& parenLeft, ExprPtr expression,
                           const Terminal& parenRight)
    : kw(kw), parenLeft(parenLeft), expression(std::move(expression)), parenRight(parenRight) {}

// The ids to read form a list, and its length is not checked here; ReadDatumType below holds
// exactly one id instead.
ReadDataType::ReadDataType(const Terminal& kw, std::optional<Ptr<IdGetsString>> id,
                           std::optional<Ptr<IdGetsString>> strategy, const Terminal& openBlock,
                           OptTerminal description, std::optional<Ptr<DescValueClauseType>> while_,
                           std::optional<Ptr<EndRunGroup>> endRunGroup,
                           std::optional<Ptr<IntervalOrPeriodChoice>> intPerChoice,
                           std::vector<Ptr<IdExpression>> idExpressions, const Terminal& closeBlock)
    : kw(kw),
      id(std::move(id)),
      strategy(std::move(strategy)),
      openBlock(openBlock),
      description(std::move(description)),
      while_(std::move(while_)),
      endRunGroup(std::move(endRunGroup)),
      intPerChoice(std::move(intPerChoice)),
      idExpressions(std::move(idExpressions)),
      closeBlock(closeBlock) {}

ReadDatumType::ReadDatumType(const Terminal& kw, std::optional<Ptr<IdGetsString>> id,
                             std::optional<Ptr<RepeatGetsChoice>> repeat, const Terminal& openBlock,
                             OptTerminal description, std::optional<Ptr<EndRunGroup>> endRunGroup,
                             Ptr<IdExpression> idExpression, const Terminal& closeBlock)
    : kw(kw),
      id(std::move(id)),
      repeat(std::move(repeat)),
      openBlock(openBlock),
      description(std::move(description)),
      endRunGroup(std::move(endRunGroup)),
      idExpression(std::move(idExpression)),
      closeBlock(closeBlock) {}

SendDataArgument::SendDataArgument(Ptr<IdExpression> idExpression, std::optional<Ptr<WithUnits>> withUnits)
    : idExpression(std::move(idExpression)), withUnits(std::move(withUnits)) {}

SendDataDestination::SendDataDestination(const Terminal& kw, const Terminal& gets,
                                         const Terminal& destination)
    : kw(kw), gets(gets), destination(destination) {}

// The first argument is kept apart from the others, so the type itself demands one. Code that
// visits the arguments must take argument first and then moreArguments.
SendDataType::SendDataType(const Terminal& kw, Ptr<Service> service,
                           std::optional<Ptr<SendDataDestination>> destination, const Terminal& parenLeft,
                           Ptr<SendDataArgument> argument, std::vector<SendDataArgPair> moreArguments,
                           const Terminal& parenRight)
    : kw(kw),
      service(std::move(service)),
      destination(std::move(destination)),
      parenLeft(parenLeft),
      argument(std::move(argument)),
      moreArguments(std::move(moreArguments)),
      parenRight(parenRight) {}

// Copies the token's offsets into members, read from the stored token; string must therefore be
// declared before them.
SyslogFragmentString::SyslogFragmentString(const Terminal& string)
    : string(string), index_(this->string.index()), indexLim_(this->string.indexLim()) {}

SyslogFragmentIdExpression::SyslogFragmentIdExpression(Ptr<QidOrIdExpression> qidOrId,
                                                       std::optional<Ptr<WithUnits>> withUnits)
    : qidOrId(std::move(qidOrId)), withUnits(std::move(withUnits)) {}
// Ends with the unit name when a units clause follows, else with the id.
int32_t SyslogFragmentIdExpression::indexLim() const {
  return withUnits ? (*withUnits)->units.indexLim() : qidOrId->indexLim();
}

// As in SendDataType, the first fragment is separate from the rest. The end offset is that of the
// last fragment, fixed at construction, so it would not follow a later change to moreFrags.
SyslogType::SyslogType(const Terminal& kw, OptTerminal severity, std::optional<Ptr<Service>> service,
                       Ptr<SyslogFragment> fragment, std::vector<SyslogFragPair> moreFrags)
    : kw(kw),
      severity(std::move(severity)),
      service(std::move(service)),
      fragment(std::move(fragment)),
      moreFrags(std::move(moreFrags)),
      index_(this->kw.index()),
      indexLim_(this->moreFrags.empty() ? this->fragment->indexLim()
                                        : this->moreFrags.back().second->indexLim()) {}

// The two block tokens are optional independently of each other; nothing here checks that they
// come as a pair.
TouchType::TouchType(const Terminal& kw, std::optional<Ptr<IdGetsString>> id, Ptr<RunInGroup> runInGroup,
                     OptTerminal openBlock, std::vector<Ptr<IdExpression>> touches, OptTerminal closeBlock)
    : kw(kw),
      id(std::move(id)),
      runInGroup(std::move(runInGroup)),
      openBlock(std::move(openBlock)),
      touches(std::move(touches)),
      closeBlock(std::move(closeBlock)) {}

// Root of a parsed source: the mission element, the whitespace after it, the inserts, and the sets
// of names passed in by the caller.
OrvalinTopLevel::OrvalinTopLevel(Ptr<MissionElem> missionElem, std::string endWs,
                                 std::vector<Ptr<InsertType>> insertTypes,
                                 std::set<std::string> invokedBehaviorIds,
                                 std::set<std::string> usedUnitNames, std::set<std::string> otherPrefixes)
    : missionElem(std::move(missionElem)),
      endWs(std::move(endWs)),
      insertTypes(std::move(insertTypes)),
      invokedBehaviorIds(std::move(invokedBehaviorIds)),
      usedUnitNames(std::move(usedUnitNames)),
      otherPrefixes(std::move(otherPrefixes)) {
  // The scope is looked up now, not when the child nodes were made. Build this record while the
  // scope of its nodes is still current, or arena_ would name a different arena from the one that
  // holds them.
  const ArenaScope* scope = ArenaScope::current();
  // Without a scope the fallback arena is noted and source_ stays an empty view, so users of
  // source_ must expect no text.
  arena_ = scope != nullptr ? &scope->arena() : &detail::fallbackArena();
  source_ = scope != nullptr ? scope->source() : std::string_view();
}

// ---- every token ----------------------------------------------------------------

void forEachToken(const Node& node, const std::function<void(const Terminal&)>& fn) {
  // A token is a node itself, so a call on a single Terminal reports just that one and ends the
  // recursion.
  if (const auto* token = as<Terminal>(&node)) {
    fn(*token);
    return;
  }
  // Goes depth first, in the order in which the hooks hand out the children.
  node.forEachChild([&](const Node& child) { forEachToken(child, fn); });
  // The commas of the two array literals are reported separately, after everything inside the
  // literal. For [a, b] the comma thus comes after b, so a caller that needs source order must
  // sort by index().
  const Seq<Terminal>* separators = nullptr;
  if (const auto* list = as<ArrayExplicitExpression>(&node)) separators = &list->commas;
  else if (const auto* ranges = as<ArrayRangesExpression>(&node)) separators = &ranges->commas;
  if (separators != nullptr)
    for (const Terminal& t : *separators) fn(t);
}

}  // namespace orvalin::ast
