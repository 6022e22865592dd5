/*
 * Holds the base that the families of checks build on: the record of insertions in progress, the
 * scope and macro guards, and small helpers for units, digit tokens, source regions and messages.
 * The insertion record belongs to the compile session, so nested compiles see the same entries.
 * The validator keeps the parse tree alive through the source, and the guards change the shared
 * name resolver on entry and undo that in their destructors.
 */
#include "core/dsl/AstValidator.h"

#include <utf8proc.h>

#include <stdexcept>
#include <utility>

#include "core/dsl/NameResolver.h"
#include "core/info/KelvaneDef.h"
#include "core/source/SourceText.h"

namespace orvalin::dsl {

// ---- insertion record -----------------------------------------------------------

Insertions& Insertions::instance() { return core::CompileSession::instance().insertionRecord<Insertions>(); }

// The pointer leads into the map: it holds until that entry is erased or the record is cleared,
// and other entries coming and going do not move it.
const Inserter* Insertions::find(const std::string& name) const {
  auto it = map_.find(name);
  return it == map_.end() ? nullptr : &it->second;
}

Insertions::Guard::Guard(Insertions& record, std::string name, Inserter inserter)
    : record_(record), name_(std::move(name)) {
  // emplace leaves an existing entry alone. If the name is already there, entered_ is false and
  // the destructor leaves the entry to the guard that made it.
  entered_ = record_.map_.emplace(name_, std::move(inserter)).second;
}

Insertions::Guard::~Guard() {
  if (entered_) record_.map_.erase(name_);
}

void prepareForFullCompile() { core::CompileSession::instance().clearInsertionRecord(); }

// ---- validator -------------------------------------------------------------------

AstValidator::AstValidator(ast::TopLevelPtr top, OrvalinSourcePtr source, std::shared_ptr<NameResolver> nr)
    : top_(std::move(top)), source_(std::move(source)), nr_(std::move(nr)), acceptUnknownUnits_(true) {
  // The annotations the check attaches point into this tree.
  if (source_) source_->keepTree(top_);
}

UnitOr AstValidator::okUnknownUnits(const ast::Expression& expr) const {
  // okUnits stores the unit on `expr`, and the result refers to that field, so it stays valid as
  // long as the expression does.
  return okUnits(expr, units::UnknownUnitInfo());
}

bool AstValidator::isAllDigits(std::string_view text) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) return false;  // not UTF-8: certainly not a digit
    // Nd covers the decimal digits of every script, so the Arabic-Indic digit U+0663 passes as "3"
    // does, while the point in "3.5" fails.
    if (utf8proc_category(cp) != UTF8PROC_CATEGORY_ND) return false;
    p += n;
    left -= n;
  }
  return true;
}

std::string AstValidator::ul(const std::vector<std::string>& items) {
  // The first item's tag is opened here, so an empty list still gives one empty item.
  std::string out = "<ul><li>";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += "</li><li>";
    out += items[i];
  }
  out += "</li></ul>";
  return out;
}

OptEFMI AstValidator::valExpr(const ast::ExprPtr& expr) { return errorOpt(validateExpression(expr)); }

std::optional<std::string> AstValidator::region(const ast::AstNode& node) const {
  return regionBetween(node.index(), node.indexLim());
}

std::optional<std::string> AstValidator::regionBetween(int32_t from, int32_t to) const {
  const core::SourceText& text = source_->sourceText();
  // Raised to 0 before the range is tested: -1 to 4 gives the first four units, -1 to 0 gives
  // none. An end past the text is not cut back but refused.
  if (from < 0) from = 0;
  if (to <= from || to > text.size16()) return std::nullopt;
  return text.substr16(from, to);
}

std::optional<int32_t> AstValidator::int32Of(const ast::Terminal& digits) {
  return ast::parseInt32(lex(digits));
}

// Goes with an empty result of int32Of; 2147483647 is the largest signed 32-bit value.
EFMI AstValidator::boundTooLarge(const ast::Terminal& digits) {
  return EFMI("Number too large", digits.index(), "A number up to 2147483647",
              "Number too large: " + lex(digits), lex(digits));
}

// ---- guards ------------------------------------------------------------------------

AstValidator::ScopeGuard::ScopeGuard(NameResolver& nr, const ast::Ptr<ast::NamespaceElem>& elem) : nr_(nr) {
  nr_.enterNamespace(elem);
}
AstValidator::ScopeGuard::~ScopeGuard() { nr_.exitNamespace(); }

AstValidator::MacroGuard::MacroGuard(NameResolver& nr, const ast::Ptr<ast::AggregateMacro>& macro) : nr_(nr) {
  nr_.macroInfo = macro;
}
// Empties macroInfo rather than bringing back an earlier macro, so these guards must not be
// nested: after an inner one ended, currentMacro would give null for the rest of the outer one.
AstValidator::MacroGuard::~MacroGuard() { nr_.macroInfo.reset(); }

const ast::AggregateMacro* AstValidator::currentMacro() const {
  // Borrowed from the handle in macroInfo, so it should not be kept beyond the guard that set it.
  return nr_->macroInfo ? &**nr_->macroInfo : nullptr;
}

}  // namespace orvalin::dsl
