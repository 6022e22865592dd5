// Call statements and the ending clauses of groups (break and timeout).
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "core/cutil/Text.h"
#include "core/dsl/AstValidator.h"
#include "core/dsl/NameResolver.h"
#include "core/dsl/Smart.h"

namespace orvalin::dsl {

OptEFMI AstValidator::validateCall(const ast::CallType& call) {
  keyword(call.kw);
  const ast::Terminal& str = call.refId->str;
  const std::string name = cutil::unquote(lex(str));
  if (nr_->okCalledRefId(name)) return std::nullopt;

  std::set<std::string> names;
  for (const auto& entry : nr_->getAllInserts()) names.insert(entry.first);
  for (const auto& entry : nr_->getAllAggregates()) names.insert(entry.first);
  std::vector<std::string> candidates(names.begin(), names.end());
  std::string expected = "A valid inserted mission or aggregate for the call";
  if (!candidates.empty()) expected += ". One of:<br/>" + ul(candidates);
  return EFMI("Invalid call", str.index() + 1, std::move(expected), name, name, std::move(candidates));
}

bool AstValidator::isExactDuration(std::string_view text) {
  // States of the pattern, simulated together over the text. For each of the
  // four parts g (letters D, H, M, S): kDigits (in \d+), kAny (after the
  // digits and one more character), kFraction (in the second \d+). The part
  // starts kStart+g are closed under skipping: any later part may begin.
  static constexpr char kLetters[4] = {'D', 'H', 'M', 'S'};
  enum : uint32_t { kStart = 0, kDigits = 5, kAny = 9, kFraction = 13 };
  if (text.empty() || text.front() != 'P') return false;
  {
    // Nearly every duration is written P(\d+D)?(\d+H)?(\d+M)?(\d+S)?, a
    // part of the pattern: taken without the simulation.
    size_t k = 1;
    int next = 0;
    bool simple = true;
    while (simple && k < text.size()) {
      const size_t digits = k;
      while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
      int g = next;
      while (g < 4 && (k >= text.size() || text[k] != kLetters[g])) ++g;
      simple = k > digits && g < 4;
      next = g + 1;
      ++k;
    }
    if (simple) return true;
  }
  const auto startsFrom = [](int g) {
    uint32_t set = 0;
    for (int k = g; k <= 4; ++k) set |= 1u << (kStart + k);
    return set;
  };
  uint32_t states = startsFrom(0);
  size_t i = 1;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // One character is one code point; "." matches any but line ends.
    size_t len = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    if (i + len > text.size()) len = text.size() - i;
    const bool digit = lead >= '0' && lead <= '9';
    const bool lineEnd =
        lead == '\n' || lead == '\r' || text.substr(i, len) == "\u2028" || text.substr(i, len) == "\u2029";
    uint32_t next = 0;
    for (int g = 0; g < 4; ++g) {
      const bool letter = lead == static_cast<unsigned char>(kLetters[g]);
      if (states & (1u << (kStart + g)) && digit) next |= 1u << (kDigits + g);
      if (states & (1u << (kDigits + g))) {
        if (digit) next |= 1u << (kDigits + g);
        if (letter) next |= startsFrom(g + 1);
        if (!lineEnd) next |= 1u << (kAny + g);
      }
      if (states & (1u << (kAny + g)) && digit) next |= 1u << (kFraction + g);
      if (states & (1u << (kFraction + g))) {
        if (digit) next |= 1u << (kFraction + g);
        if (letter) next |= startsFrom(g + 1);
      }
    }
    states = next;
    if (states == 0) return false;
    i += len;
  }
  return (states & (1u << (kStart + 4))) != 0;
}

OptEFMI AstValidator::validateEndRunGroup(const ast::Ptr<ast::EndRunGroup>& endRunGroup) {
  if (const auto brk = ast::as<ast::EndRunGroupBreak>(endRunGroup)) {
    const ast::DescValueClauseType& clause = *brk->break_;
    keyword(clause.kws.front());
    UnitOr condition = validateExpression(clause.expression, "bool");
    if (isError(condition)) return errorOf(condition);
    if (isBooleanUnit(*unitOf(condition))) return std::nullopt;
    return notBooleanCondition(*clause.expression, *unitOf(condition));
  }
  return validateTimeout(*ast::as<ast::EndRunGroupTimeout>(endRunGroup)->timeout);
}

EFMI AstValidator::notBooleanCondition(const ast::Expression& condition, const units::UnitInfo& unit) const {
  return EFMI("Not a boolean expression", condition.index(), "Boolean expression",
              "Invalid expression: " + baseName(unit), region(condition));
}

OptEFMI AstValidator::validateTimeout(const ast::TimeoutType& timeout) {
  keyword(timeout.kw);
  const ast::Terminal& token = timeout.duration->duration;
  const std::string duration = lex(token);
  if (!isExactDuration(duration)) {
    // A plain name only: a lookup of a text with ":" is not a plain-name lookup.
    const SymbolEntryPtr found = duration.find(':') == std::string::npos ? nr_->findId(duration) : nullptr;
    if (!found) {
      return EFMI("Not an exact duration or a valid identifier", token.index(),
                  "an exact duration or a valid identifier", duration, duration);
    }
    if (source_->annotates())
      source_->addSmart(std::make_shared<SmartWithDefinition>(CoveredNode(token), found));
    if (found->arrayInfo) return wholeArrayError(**found->arrayInfo, duration, token.index());
  }
  if (timeout.block) {
    for (const ast::Ptr<ast::MATypeChoice>& statement : (*timeout.block)->choices) {
      if (OptEFMI e = validateMATypeChoice(statement)) return e;
    }
  }
  return std::nullopt;
}

}  // namespace orvalin::dsl
