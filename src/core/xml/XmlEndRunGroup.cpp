// Ending clauses, condition clauses and timeouts.
#include <string>

#include "core/cutil/Text.h"
#include "core/parsing/Ast.h"
#include "core/xml/Orvalin2Xml.h"

namespace orvalin::xml {

// Writes what ends a run group: a break with its condition, or a timeout. Anything that is not a
// break is cast to a timeout without a check. Both builders run margin on the inner text, trim and
// indent it, and run margin again on the finished element.
std::string Orvalin2Xml::doEndRunGroup(const ast::EndRunGroup& end) {
  if (auto b = ast::as<ast::EndRunGroupBreak>(&end)) return doDescValueClauseType("Break", *b->break_);
  return doTimeoutType(*static_cast<const ast::EndRunGroupTimeout&>(end).timeout);
}

std::string Orvalin2Xml::doDescValueClauseType(std::string_view name,
                                               const ast::DescValueClauseType& c) {
  std::string joined = c.description ? doDescription(*c.description) + "\n" : "";
  joined += doExpression(*c.expression);
  std::string body = I(cutil::controlTrim(margin(joined)), false);
  std::string n(name);
  return margin("<" + n + ">\n    " + body + "\n</" + n + ">");
}

std::string Orvalin2Xml::doTimeoutType(const ast::TimeoutType& t) {
  std::string open = "<Timeout Duration=\"" + escapeAttr(lex(t.duration->duration)) + "\"";
  std::string element;
  // A missing block and a block with no choices give the same self-closing element, with the
  // duration as its only content.
  if (!t.block || (*t.block)->choices.empty()) {
    element = open + "/>";
  } else {
    std::string body = I(cutil::controlTrim(margin(doMaTypeChoices((*t.block)->choices))), false);
    element = margin(open + ">\n    " + body + "\n</Timeout>");
  }
  return pre(t.kw) + element;
}

}  // namespace orvalin::xml
