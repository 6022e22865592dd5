/*
 * Compares and prints the error records and the outcome of an element check. Text forms matter
 * beyond display: two nested failures that are different objects count as equal when their
 * toString() results match, so what a nested failure prints also decides operator==.
 */
#include "core/dsl/Efmi.h"

#include <utility>

namespace orvalin::dsl {

EFMI::EFMI(std::string errCode, int32_t index, std::string expected, std::string found,
           std::optional<std::string> lexeme, std::vector<std::string> expectedList, NestedFailurePtr nested)
    : errCode(std::move(errCode)),
      index(index),
      expected(std::move(expected)),
      found(std::move(found)),
      lexeme(std::move(lexeme)),
      expectedList(std::move(expectedList)),
      nested(std::move(nested)) {}

bool EFMI::operator==(const EFMI& o) const {
  if (errCode != o.errCode || index != o.index || expected != o.expected || found != o.found ||
      lexeme != o.lexeme || expectedList != o.expectedList)
    return false;
  // Past this line both pointers are non-null, which the calls below rely on; one null against one
  // set compares unequal.
  if (!nested || !o.nested) return !nested && !o.nested;
  // Through the record's own (virtual) text form: the validator must not link
  // against the facade that defines the failure's equality.
  return nested == o.nested || nested->toString() == o.nested->toString();
}

std::string EFMI::toString() const {
  std::string out = "EFMI(" + errCode + "," + std::to_string(index) + "," + expected + "," + found + ",";
  out += lexeme ? "Some(" + *lexeme + ")" : std::string("None");
  out += ",List(";
  // With candidates x and y, no lexeme and no nested failure, the record ends in
  // ",None,List(x,y),None)"; without candidates this part is "List()".
  for (size_t i = 0; i < expectedList.size(); ++i) {
    if (i) out += ",";
    out += expectedList[i];
  }
  out += "),";
  out += nested ? "Some(" + nested->toString() + ")" : std::string("None");
  return out + ")";
}

std::string toString(const AstValidationResult& result) {
  if (const auto* s = std::get_if<SuccessAstValidationResult>(&result)) {
    (void)s;
    return "SuccessAstValidationResult(NameResolver)";
  }
  const auto& f = std::get<FailureAstValidationResult>(result);
  return "FailureAstValidationResult(NameResolver," + f.efmi.toString() + ")";
}

}  // namespace orvalin::dsl
