// readData and readDatum elements.
#include <string>

#include "core/cutil/Text.h"
#include "core/parsing/Ast.h"
#include "core/xml/Orvalin2Xml.h"

namespace orvalin::xml {

namespace {

// Writes readData and readDatum statements in the same steps: a start tag with the optional
// attributes, the children collected in a fixed order and joined by line feeds, then the body
// trimmed, indented and closed. Optional parts that are absent add no piece, so no blank line
// stands for them. Comments before the keyword go in front of the finished element, outside its
// margin pass.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += "\n";
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string Orvalin2Xml::doReadDataType(const ast::ReadDataType& r) {
  std::string open = "<ReadData";
  if (r.id) open += " Id=" + quotedAttr(lex((*r.id)->str));
  if (r.strategy) open += " Strategy=" + quotedAttr(lex((*r.strategy)->str));
  open += ">";
  std::vector<std::string> pieces;
  if (r.description) pieces.push_back(doDescription(*r.description));
  if (r.while_) pieces.push_back(doDescValueClauseType("While", **r.while_));
  if (r.intPerChoice) {
    // What is not an interval is cast to PeriodChoice unchecked, so these must remain the only two
    // kinds.
    if (auto i = ast::as<ast::IntervalChoice>(*r.intPerChoice))
      pieces.push_back("<Interval>" + doIdExpression(*i->interval->idExpression) +
                       doExpression(*i->interval->expression) + "</Interval>");
    else
      pieces.push_back("<Period>" +
                       doExpression(*static_cast<const ast::PeriodChoice&>(**r.intPerChoice).expression) +
                       "</Period>");
  }
  if (r.endRunGroup) pieces.push_back(doEndRunGroup(**r.endRunGroup));
  for (const auto& id : r.idExpressions) pieces.push_back(doIdExpression(*id));
  // The body gets its margin pass before it is trimmed and indented; the whole element then gets
  // another.
  std::string body = I(cutil::controlTrim(margin(join(pieces))), false);
  return pre(r.kw) + margin(open + "\n    " + body + "\n</ReadData>");
}

std::string Orvalin2Xml::doReadDatum(const ast::ReadDatumType& r) {
  std::string open = "<ReadDatum";
  if (r.id) open += " Id=" + quotedAttr(lex((*r.id)->str));
  if (r.repeat) {
    const ast::RepeatType& rt = *(*r.repeat)->repeatType;
    // An id is preferred to a number, and a repeat with neither gives an empty attribute value.
    std::string_view v = rt.id ? lex(*rt.id) : rt.unsignedInt ? lex(*rt.unsignedInt) : "";
    open += " Repeat=\"" + escapeAttr(v) + "\"";
  }
  open += ">";
  std::vector<std::string> pieces;
  if (r.description) pieces.push_back(doDescription(*r.description));
  if (r.endRunGroup) pieces.push_back(doEndRunGroup(**r.endRunGroup));
  pieces.push_back(doIdExpression(*r.idExpression));
  std::string body = I(cutil::controlTrim(margin(join(pieces))), false);
  return pre(r.kw) + margin(open + "\n    " + body + "\n</ReadDatum>");
}

}  // namespace orvalin::xml
