// Insert elements: the inserted mission's XML file and the arguments it gets.
#include <string>
#include <span>

#include "core/cutil/Text.h"
#include "core/parsing/Ast.h"
#include "core/xml/Orvalin2Xml.h"

namespace orvalin::xml {

// Writes an insert statement as an Insert element that names the other mission's file and may hold
// a description and RedefineArg elements. doInsertType collects these parts and closes the element
// at once when there are none, even if the source has an empty block. doInsertStatements joins the
// statements by line feeds, and doInsertStatement takes each value from doExpression. Comments
// before the keyword are added after the margin pass, which therefore leaves them alone.
std::string Orvalin2Xml::doInsertType(const ast::InsertType& insert) {
  std::string open = "<Insert Filename=\"" + escapeAttr(cutil::unquote(lex(insert.gfile)) + ".xml") +
                     "\"";
  if (insert.gid) open += " Id=" + quotedAttr(lex((*insert.gid)->str));
  std::vector<std::string> pieces;
  if (insert.block) {
    const ast::InsertBlock& b = **insert.block;
    if (b.description) pieces.push_back(doDescription(*b.description));
    if (!b.insertStatements.empty()) pieces.push_back(doInsertStatements(b.insertStatements));
  }
  std::string element;
  if (pieces.empty()) {
    element = open + "/>";
  } else {
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i) joined += "\n";
      joined += pieces[i];
    }
    element = margin(open + ">\n    " + I(joined, true) + "\n</Insert>");
  }
  return pre(insert.kw) + element;
}

std::string Orvalin2Xml::doInsertStatements(std::span<const ast::Ptr<ast::InsertStatement>> list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += "\n";
    out += doInsertStatement(*list[i]);
  }
  return out;
}

std::string Orvalin2Xml::doInsertStatement(const ast::InsertStatement& s) {
  const ast::IdExpression& id = *s.idExpr;
  std::string comments = pre(id.gid);
  std::string v(lex(id.gid));
  if (auto array = ast::as<ast::ArrayExplicitExpression>(s.expression)) {
    if (!id.arrayInfo)
      throw GenerationError("Internal error", "There should be array info here", id.index());
    // Values are numbered from the declared lower bound: with a bound of 2, three values for p go
    // to p2, p3 and p4. The counter has 64 bits, so counting past the largest 32-bit bound does
    // not overflow.
    int64_t n = ast::parseInt32(lex((*id.arrayInfo)->lowerBound)).value_or(0);
    std::string out;
    for (const ast::ExprPtr& element : array->elements)
      out += "<RedefineArg Name=\"" + escapeAttr(v + std::to_string(n++)) + "\">" +
             doExpression(*element) + "</RedefineArg>\n";
    return comments + out;
  }
  std::string suffix;
  if (id.arrayAccess) {
    std::string_view t = lex((*id.arrayAccess)->arrayIndex);
    // A "$" anywhere in the index makes it the current macroIndex.
    suffix = t.find('$') != std::string_view::npos ? std::to_string(macroIndex) : decimalIndex(t);
  }
  return comments + "<RedefineArg Name=\"" + escapeAttr(v + suffix) + "\">" +
         doExpression(*s.expression) + "</RedefineArg>";
}

}  // namespace orvalin::xml
