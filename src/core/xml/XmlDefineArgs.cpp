// Argument and output definitions; an array definition becomes one plain
// definition per element, named by the array's name and the element's index.
#include <string>

#include "core/parsing/Ast.h"
#include "core/xml/Orvalin2Xml.h"

namespace orvalin::xml {

// Writes one section of definitions as elements named by e, in source order. pDefineArgType
// decides how many elements a definition yields and leaves the text of each to the helper one. A
// description is rendered once per definition and repeated in every element of an array.
std::string Orvalin2Xml::doDefineArgs(std::string_view e, const ast::DefineArgs& section) {
  auto one = [&](const std::string& comments, const std::string& name,
                 const std::string& description, const ast::Expression& value) {
    return comments + "<" + std::string(e) + " Name=\"" + escapeAttr(name) + "\">" + description +
           doExpression(value) + "</" + std::string(e) + ">";
  };
  auto pDefineArgType = [&](const ast::DefineArgType& d) -> std::string {
    std::string description = d.description ? doDescription(*d.description) : "";
    std::string name(lex(d.gid));
    if (d.arrayOption) {
      if (auto ranged = ast::as<ast::ArrayRangesExpression>(d.expression)) {
        // The check lets through only values that cover the declared indices;
        // anything else could ask for billions of elements, so it stops here.
        const ast::ArrayDeclType& decl = **d.arrayOption;
        // Both bounds count, so 1 to 10 declares 10 elements. They are widened to 64 bits before
        // the subtraction because the distance between two 32-bit bounds may not fit in 32 bits.
        const int64_t declared = int64_t(ast::parseInt32(lex(decl.upperBound)).value_or(0)) -
                                 int64_t(ast::parseInt32(lex(decl.lowerBound)).value_or(0)) + 1;
        int64_t covered = 0;
        for (const auto& ira : ranged->iras) {
          const ast::IndexRange& r = *ira->indexRange;
          // Once a range has bounds that do not fit, the total stays at -1 and later ranges are
          // not added. Otherwise the lengths add up: 1 to 4 and 5 to 10 give 4 + 6 = 10.
          if (!r.boundsFit) covered = -1;
          if (covered >= 0) covered += int64_t(r.upper) - int64_t(r.lower) + 1;
        }
        // Only the totals are compared here, not which indices the ranges name.
        if (covered != declared)
          throw GenerationError("Internal error",
                                "This should not happen: the value of " + name +
                                    " does not cover its declared indices",
                                d.index());
        std::string out;
        ast::ArrayRangesIterator it = ranged->getExpressions();
        bool first = true;
        while (it.hasNext()) {
          auto [index, value] = it.next();
          // An explicit value shorter than its range: the check refuses it.
          if (!value)
            throw GenerationError("Internal error",
                                  "This should not happen: no value for element " +
                                      std::to_string(index) + " of " + name,
                                  d.index());
          if (!first) out += "\n\n";
          first = false;
          // The index is appended without a separator, so element 3 of arr is named arr3. The
          // comments argument is empty here; only the plain path below passes the text from pre.
          out += one("", name + std::to_string(index), description, *value);
        }
        return out;
      }
      if (auto explicitArray = ast::as<ast::ArrayExplicitExpression>(d.expression)) {
        int64_t index =
            ast::parseInt32(lex((*d.arrayOption)->lowerBound)).value_or(0);
        std::string out;
        // Names count up from the lower bound, so three values from 0 become arr0, arr1 and arr2.
        // Unlike the ranged branch, the last element is followed by a blank line too.
        for (const ast::ExprPtr& value : explicitArray->elements)
          out += one("", name + std::to_string(index++), description, *value) + "\n\n";
        return out;
      }
    }
    // An array definition whose value is neither ranged nor explicit also ends up here, as one
    // element under the array's bare name.
    return one(pre(d.gid), name, description, *d.expression);
  };
  std::string out = pre(section.kw) + "\n";
  for (size_t i = 0; i < section.args.size(); ++i) {
    if (i) out += "\n\n";
    out += pDefineArgType(*section.args[i]);
  }
  return out;
}

}  // namespace orvalin::xml
