// Expression elements: operands, operator chains, comparisons and units.
#include <cctype>
#include <string>

#include "core/cutil/Text.h"
#include "core/info/BaseInfo.h"
#include "core/info/skarvo/units/UnitMan.h"
#include "core/parsing/Ast.h"
#include "core/xml/Orvalin2Xml.h"

namespace orvalin::xml {

namespace {

// Turns expression trees into XML text by recursion: doExpression switches on a node's kind and
// returns its text, which the caller places. Operator chains and comparisons become the left
// operand followed by one element per operator, which holds that operator's right operand. relTag,
// arithTag and unaryTag map the operator spellings to element names; an empty result means
// unknown, and the caller throws. The shared macroIndex stands in for "$" in numbers and array
// indices, so the same tree gives other text in each macro iteration. Unit names go through a
// cache that unitsToString fills as it meets them.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool allDigits(std::string_view s) {
  // Without this test an empty text would pass the loop and count as a number.
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

struct OpTag {
  std::string_view op, tag;
};

// `a` and the lower-case `b` equal but for the case of ASCII letters (the
// operators are ASCII).
bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// Scanned in order by unaryTag, which passes op as the lower-case side of sameNoCase: an entry
// with a capital letter in op would never match.
constexpr OpTag kUnaryOps[] = {
    {"abs", "Abs"}, {"isnan", "IsNaN"}, {"not", "Not"}, {"!", "Not"}, {"elapsed", "Elapsed"}};

std::string opElement(std::string_view tag, const std::string& operand) {
  return "\n<" + std::string(tag) + ">\n    " + Orvalin2Xml::I(operand, true) + "\n</" +
         std::string(tag) + ">\n";
}

}  // namespace

// The casts below are unchecked and rest on kind() alone, so each case must name the class that
// belongs to its kind.
std::string Orvalin2Xml::doExpression(const ast::Expression& e) {
  using namespace ast;
  switch (e.kind()) {
    case Kind::NumberExpression: {
      const auto& n = static_cast<const NumberExpression&>(e);
      std::string_view v = lex(n.value);
      // A leading "$" decides, whatever follows it: with macroIndex at 3 the value written is 3.
      std::string value = !v.empty() && v.front() == '$' ? std::to_string(macroIndex)
                                                         : escapeString(v);
      return doUnits(lex(n.gUnits)) + "<Value>" + value + "</Value>";
    }
    case Kind::ParenExpression:
      // Parentheses write nothing themselves; the grouping shows in the nesting. a * (b + c) gives
      // a, then a Mult element that holds b and an Add element around c.
      return doExpression(*static_cast<const ParenExpression&>(e).expression);
    case Kind::UnaryOpExpression: {
      const auto& u = static_cast<const UnaryOpExpression&>(e);
      const std::string name(unaryTag(lex(u.op)));
      if (name.empty())
        throw GenerationError("Internal error",
                              "This should not happen: unary operator '" + std::string(lex(u.op)) + "'",
                              u.op.index());
      return "<" + name + ">" + doExpression(*u.expression) + "</" + name + ">";
    }
    case Kind::BoolLiteralExpression: {
      // Lowered first and then capitalised, so that TRUE, true and True all give the same element
      // name.
      std::string v = lower(lex(static_cast<const BoolLiteralExpression&>(e).value));
      if (!v.empty()) v[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
      return "<" + v + "/>";
    }
    case Kind::StringLiteralExpression:
      return "<String>" +
             escapeString(cutil::unquote(lex(static_cast<const StringLiteralExpression&>(e).value))) +
             "</String>";
    case Kind::ElapsedNoArgExpression:
      return "<Elapsed/>";
    case Kind::CustomUriExpression:
      return doCustomUriExpression(static_cast<const CustomUriExpression&>(e));
    case Kind::IdExpression:
      return doIdExpression(static_cast<const IdExpression&>(e));
    case Kind::ArithExpression:
      return doArithExpression(static_cast<const ArithExpression&>(e));
    case Kind::RelExpression: {
      const auto& r = static_cast<const RelExpression&>(e);
      // Without a right side the result is just the left operand, with no element around it.
      std::string out = doExpression(*r.left);
      if (r.right) {
        std::string_view op = lex(r.right->first);
        const std::string_view tag = relTag(op);
        if (tag.empty())
          throw GenerationError("Internal error",
                                "This should not happen: comparison '" + std::string(op) + "'",
                                r.right->first.index());
        out += opElement(tag, doExpression(*r.right->second));
      }
      return out;
    }
    default:
      // Array literals are expanded by the writers of definitions, assigns
      // and inserts; one here means a tree the check did not pass.
      throw GenerationError("Internal error", "This should not happen", e.index());
  }
}

// Comparisons and chain operators are written by the thousand: told apart
// by their length and characters rather than looked up.

std::string_view Orvalin2Xml::arithTag(std::string_view op) {
  // Chains may hold comparisons too, so relTag is asked first; its empty answer for "+" or "&&"
  // lets the search go on here.
  if (std::string_view comparison = relTag(op); !comparison.empty()) return comparison;
  if (op.size() == 1) {
    switch (op[0]) {
      case '+': return "Add";
      case '-': return "Sub";
      case '*': return "Mult";
      case '/': return "Div";
      case '%': return "Mod";
      default: return "";
    }
  }
  // The word forms match in any case, so "AND" and "&&" give the same element, as "MOD" and "%"
  // do.
  if (op == "&&" || sameNoCase(op, "and")) return "And";
  if (op == "||" || sameNoCase(op, "or")) return "Or";
  if (sameNoCase(op, "mod")) return "Mod";
  return "";
}

std::string_view Orvalin2Xml::relTag(std::string_view op) {
  // A lone "=" or "!" is no comparison and gives the empty tag.
  if (op.size() == 1) return op[0] == '<' ? "Lt" : op[0] == '>' ? "Gt" : "";
  // The two-character comparisons all end in "=", which leaves the first character to tell them
  // apart. "&&" and "or" are turned away here by their second character.
  if (op.size() != 2 || op[1] != '=') return "";
  switch (op[0]) {
    case '<': return "Le";
    case '>': return "Ge";
    case '=': return "Eq";
    case '!': return "Ne";
    default: return "";
  }
}

// The view returned points at a string literal of the table, so it stays valid after the call.
std::string_view Orvalin2Xml::unaryTag(std::string_view op) {
  for (const OpTag& t : kUnaryOps)
    if (sameNoCase(op, t.op)) return t.tag;
  return "";
}

// Takes the operators strictly from left to right and knows no precedence: a + b - c gives a, an
// Add element around b and a Sub element around c, side by side. Any grouping must already be in
// the tree.
std::string Orvalin2Xml::doArithExpression(const ast::ArithExpression& a) {
  std::string out = doExpression(*a.left);
  for (const auto& [op, operand] : a.ops) {
    const std::string_view tag = arithTag(lex(op));
    // The grammar builds chains of these operators only; anything else is
    // no element name XML could carry.
    if (tag.empty())
      throw GenerationError("Internal error",
                            "This should not happen: unrecognized op='" + std::string(lex(op)) + "'",
                            op.index());
    out += opElement(tag, doExpression(*operand));
  }
  return out;
}

// The index is appended straight to the name, in each of the forms below. The first that applies
// wins: an argument, the prefix as written, the resolved id, and last the bare gid.
std::string Orvalin2Xml::doIdExpression(const ast::IdExpression& id) {
  std::string index;
  if (id.arrayAccess) {
    std::string_view t = lex((*id.arrayAccess)->arrayIndex);
    // The definitions name element 2 "depth2", however the index is written.
    index = allDigits(t) ? decimalIndex(t) : std::to_string(macroIndex);
  }
  std::string_view gid = lex(id.gid);
  std::string prefix = id.ps ? std::string(lex((*id.ps)->gprefix)) : "";
  // An argument's name is an attribute value, so it is escaped instead of going through
  // elementName.
  if (id.isArg) {
    std::string name = id.ps ? prefix + std::string(lex((*id.ps)->colon)) + std::string(gid)
                             : std::string(gid);
    return "<Arg Name=\"" + escapeAttr(name + index) + "\"/>";
  }
  if (id.ps) return "<" + elementName(prefix + ":" + std::string(gid) + index, id.index()) + "/>";
  if (id.resolvedIdOpt) return "<" + elementName(id.resolvedIdOpt->id + index, id.index()) + "/>";
  return "<" + elementName(std::string(gid) + index, id.index()) + "/>";
}

// Whatever is not a custom URI is cast to IdExpression unchecked; a further subclass would need a
// branch of its own before the cast.
std::string Orvalin2Xml::doQidOrIdExpression(const ast::QidOrIdExpression& q) {
  if (auto c = ast::as<ast::CustomUriExpression>(&q)) return doCustomUriExpression(*c);
  return doIdExpression(static_cast<const ast::IdExpression&>(q));
}

std::string Orvalin2Xml::doCustomUriExpression(const ast::CustomUriExpression& c) {
  // No quotes are added here, since quotedAttr returns the value with them.
  return "<CustomUri Uri=" + quotedAttr(lex(c.quotedId)) + "/>";
}

// Looks a unit up once and then answers from properUnitNames_, which is indexed by the id of the
// written name and holds the id of the proper one.
std::string Orvalin2Xml::unitsToString(std::string_view unitName) {
  const units::NameId written = units::idOfName(unitName);
  // The size must be tested before the slot is read, as the table only grows to the highest id met
  // so far.
  if (written < properUnitNames_.size() && properUnitNames_[written] != units::names::kAbsent)
    return units::nameOfId(properUnitNames_[written]);
  // Without a current BaseInfo the written name counts as the proper one, and is cached like any
  // other.
  std::shared_ptr<info::BaseInfo> base = info::BaseInfo::current();
  std::string proper = base ? base->unitMan().getProperName(std::string(unitName))
                            : std::string(unitName);
  // New slots start as kAbsent, so the ids skipped over are not taken for cached names: with 3
  // slots and id 7 the table grows to 8, slots 3 to 6 stay absent and slot 7 is set next.
  if (written >= properUnitNames_.size()) properUnitNames_.resize(written + 1, units::names::kAbsent);
  properUnitNames_[written] = units::idOfName(proper);
  return proper;
}

std::string Orvalin2Xml::doUnits(std::string_view unitName) {
  return "<" + elementName("Units:" + unitsToString(unitName)) + "/>";
}

}  // namespace orvalin::xml
