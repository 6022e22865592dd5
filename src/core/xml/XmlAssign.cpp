// Assign, touch and call elements.
#include <string>

#include "core/parsing/Ast.h"
#include "core/xml/Orvalin2Xml.h"

namespace orvalin::xml {

namespace {

// Builds the XML text of assignments, touches and calls and returns it as strings, each beginning
// with what pre gives for the statement's keyword. Assignments and touches both come out as Assign
// elements: the Id attribute and the run-mode element are built once per statement and repeated in
// each of them. A call is a single element that names its target in RefId.
std::string idAttr(const std::optional<ast::Ptr<ast::IdGetsString>>& id) {
  return id ? " Id=" + Orvalin2Xml::quotedAttr(lex((*id)->str)) : "";
}

// The identifier element with `suffix` appended to its name.
std::string withIndex(const std::string& element, const std::string& suffix) {
  // A name held in a closing quoted attribute takes the suffix before the quote, so arr with
  // suffix 3 becomes arr3; otherwise the suffix goes just before the slash. The element must be
  // self-closing, since the second case counts two characters back unchecked.
  size_t at = element.size() >= 3 && element.compare(element.size() - 3, 3, "\"/>") == 0
                  ? element.size() - 3
                  : element.size() - 2;
  return element.substr(0, at) + suffix + element.substr(at);
}

}  // namespace

std::string Orvalin2Xml::doAssignType(const ast::AssignType& assign) {
  std::string a = idAttr(assign.id);
  std::string r = doRunInGroup(*assign.runInGroup);
  std::string out = pre(assign.kw);
  bool first = true;
  for (const auto& [target, gets, value] : assign.assigns) {
    if (!first) out += "\n\n";
    first = false;
    if (auto array = ast::as<ast::ArrayExplicitExpression>(value)) {
      auto id = ast::as<ast::IdExpression>(target);
      if (!id)
        throw GenerationError("Internal error", "Array expression should not be assigned to a qid",
                              target->index());
      if (!id->arrayInfo)
        throw GenerationError("Internal error", "There should be array info here", id->index());
      // Elements are numbered upward from the declared lower bound: with a bound of 5, three
      // values go to 5, 6 and 7. A bound that does not parse counts as 0.
      int64_t n = ast::parseInt32(lex((*id->arrayInfo)->lowerBound)).value_or(0);
      std::string t = doIdExpression(*id);
      for (const ast::ExprPtr& element : array->elements)
        out += "<Assign" + a + ">" + r + withIndex(t, std::to_string(n++)) + doExpression(*element) +
               "</Assign>\n\n";
    } else {
      out += "<Assign" + a + ">" + r + doQidOrIdExpression(*target) + doExpression(*value) +
             "</Assign>";
    }
  }
  return out;
}

std::string Orvalin2Xml::doTouchType(const ast::TouchType& touch) {
  std::string a = idAttr(touch.id);
  std::string r = doRunInGroup(*touch.runInGroup);
  std::string out = pre(touch.kw);
  for (size_t i = 0; i < touch.touches.size(); ++i) {
    if (i) out += "\n\n";
    out += "<Assign" + a + ">" + r + doIdExpression(*touch.touches[i]) + "</Assign>";
  }
  return out;
}

std::string Orvalin2Xml::doCallType(const ast::CallType& call) {
  std::string attrs = idAttr(call.id) + " RefId=" + quotedAttr(lex(call.refId->str));
  if (call.priorityHere)
    attrs += " PriorityHere=\"" + escapeAttr(lex((*call.priorityHere)->bool_)) + "\"";
  std::string element;
  if (!call.description) {
    element = "<Call" + attrs + "/>";
  } else {
    std::string d = I(doDescription(*call.description), true);
    element = margin("<Call" + attrs + ">\n    " + d + "\n</Call>");
  }
  return pre(call.kw) + element;
}

}  // namespace orvalin::xml
