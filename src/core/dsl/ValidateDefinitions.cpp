// Argument and output definitions: duplicates, names that would clash with
// the elements of an array, the default value, and the array declarations.
#include <cstdint>
#include <optional>
#include <string>

#include "core/dsl/AstValidator.h"
#include "core/dsl/NameResolver.h"

namespace orvalin::dsl {

namespace {

/// The decimal value of `digits` when it is written exactly as an index
/// would be (ASCII digits, no leading zero but in "0") and fits 63 bits.
std::optional<int64_t> canonicalIndex(std::string_view digits) {
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

OptEFMI AstValidator::validateDefineArgs(const ast::DefineArgs& defineArgs, bool isOutput) {
  keyword(defineArgs.kw);
  const std::string scopeId(nr_->currentNamespaceElem().id);

  for (const ast::Ptr<ast::DefineArgType>& def : defineArgs.args) {
    const std::string name(def->id);
    const QID qid(scopeId, name);

    if (nr_->hasQid(qid)) {
      return EFMI(
          "Duplicate identifier", def->gid.index(), "",
          "Duplicate identifier '" + name + "' in " + (isOutput ? "output" : "argument") + " definition",
          name);
    }

    // The array in scope that has an element named `n`, and its name: the
    // text before the last digit of `n` and that digit (x12 is x1 and 2),
    // then, when `n` ends in digits, every shorter root (x and 12), whose
    // index is written as element names are, without leading zeros.
    struct Holder {
      std::string root;
      const ast::ArrayDeclType* decl;
    };
    auto arrayHolding = [&](const std::string& n) -> std::optional<Holder> {
      const size_t lastDigit = n.find_last_of("0123456789");
      if (lastDigit == std::string::npos) return std::nullopt;
      size_t start = lastDigit;
      if (lastDigit + 1 == n.size()) {
        while (start > 0 && n[start - 1] >= '0' && n[start - 1] <= '9') --start;
      }
      for (size_t at = lastDigit + 1; at-- > start;) {
        std::string root = n.substr(0, at);
        const auto i = canonicalIndex(std::string_view(n).substr(at, lastDigit + 1 - at));
        if (!i || root == name) continue;
        const SymbolEntryPtr array = nr_->findId(root);
        if (!array || !array->arrayInfo) continue;
        const ast::ArrayDeclType& decl = **array->arrayInfo;
        const auto lower = int32Of(decl.lowerBound);
        const auto upper = int32Of(decl.upperBound);
        if (lower && upper && *lower <= *i && *i <= *upper) return Holder{std::move(root), &decl};
      }
      return std::nullopt;
    };
    if (const auto holder = arrayHolding(name)) {
      return EFMI("Invalid variable name for array", def->gid.index(),
                  "Variable cannot be named with the same root as an array if followed by a "
                  "number within the bounds of that array",
                  "Variable has the same name as the array '" + holder->root + "' with a suffix between " +
                      lex(holder->decl->lowerBound) + " and " + lex(holder->decl->upperBound),
                  name);
    }

    UnitOr value = validateExpression(def->expression);
    if (isError(value)) return errorOf(value);
    nr_->addDefineArg(name, unitOf(value), isOutput, def->arrayOption, def, source_);

    if (!def->arrayOption) continue;
    const ast::ArrayDeclType& decl = **def->arrayOption;
    const auto lower32 = int32Of(decl.lowerBound);
    if (!lower32) return boundTooLarge(decl.lowerBound);
    const auto upper32 = int32Of(decl.upperBound);
    if (!upper32) return boundTooLarge(decl.upperBound);
    const int64_t lower = *lower32;
    const int64_t upper = *upper32;

    // The smallest index i whose name + i is already defined, found from the
    // names in scope rather than by trying every declared index.
    std::optional<int64_t> clash;
    nr_->forEachSetting([&](const std::string& key, const SymbolEntryPtr&) {
      if (key.size() <= name.size() || key.compare(0, name.size(), name) != 0) return;
      const auto i = canonicalIndex(std::string_view(key).substr(name.size()));
      if (i && *i >= lower && *i <= upper && (!clash || *i < *clash)) clash = i;
    });
    if (clash) {
      const SymbolEntryPtr previous = nr_->findId(name + std::to_string(*clash));
      return EFMI("Array identifier interferes with previously-defined variables", def->gid.index(),
                  "Array identifier whose indices do not interfere with previously-defined "
                  "variables",
                  "Array cannot use index " + std::to_string(*clash) + " due to the previously defined " +
                      (previous ? previous->qid.id : name + std::to_string(*clash)),
                  name);
    }

    if (upper <= lower) {
      return EFMI("Invalid array bounds", decl.upperBound.index(), "",
                  "Invalid array bounds: Upper Bound is less than or equal to lower bound of "
                  "array in array declaration for " +
                      name,
                  lex(decl.upperBound));
    }
    const int64_t declaredSize = upper - lower + 1;
    if (upper - lower >= 100) {
      return EFMI("Array too large", def->gid.index(), "Array size must be less than or equal to 100",
                  "Array too large; found array of size " + std::to_string(declaredSize),
                  regionBetween(def->gid.index(), decl.rBracket.indexLim()));
    }

    // An element named like an element of another array (x11 of x1 and of
    // x) would be defined twice.
    for (int64_t i = lower; i <= upper; ++i) {
      if (const auto holder = arrayHolding(name + std::to_string(i))) {
        return EFMI(
            "Array identifier interferes with previously-defined variables", def->gid.index(),
            "Array identifier whose indices do not interfere with previously-defined "
            "variables",
            "Array cannot use index " + std::to_string(i) + " due to the previously defined " + holder->root,
            name);
      }
    }

    // Only a literal gives the elements their names and values; a single
    // value would leave every element of the array undefined.
    const auto* array = ast::as<ast::ArrayExpression>(&*def->expression);
    if (!array) {
      return EFMI("Simple expression assigned to root of an array", def->expression->index(),
                  "Array expression or array access", "Simple expression assigned to root of an array",
                  region(*def->expression));
    }
    const auto* ranges = ast::as<ast::ArrayRangesExpression>(array);
    // A ranged literal's size in 64 bits: its bounds each fit 32 bits, their
    // difference need not.
    const int64_t size = ranges ? static_cast<int64_t>(ranges->iras.back()->indexRange->upper) -
                                      ranges->iras.front()->indexRange->lower + 1
                                : static_cast<int64_t>(array->size());
    if (size != declaredSize) {
      return EFMI("Array size does not conform to declaration", array->openTerminal().index(),
                  "Array with " + std::to_string(declaredSize) + " elements to conform to declaration",
                  "Array with " + std::to_string(size) + " elements",
                  regionBetween(array->openTerminal().index(), array->closeTerminal().indexLim()));
    }
    if (ranges) {
      const ast::Terminal& firstLower = ranges->iras.front()->indexRange->lowerBound;
      if (lex(firstLower) != lex(decl.lowerBound)) {
        return EFMI("Lower bound does not conform to declaration", firstLower.index(),
                    "Lower bound " + lex(decl.lowerBound) + " to conform to declaration",
                    "Lower bound " + lex(firstLower), lex(firstLower));
      }
    }
  }
  return std::nullopt;
}

}  // namespace orvalin::dsl
