/*
 * Turns a Tree into its compact text form and holds the non-template helpers behind the
 * description macros. toText starts with an empty string, and appendText walks the tree depth
 * first, adding to that one buffer. The name splitter and the index error serve the templates in
 * the header, and a source position gets its tree built by hand.
 */
#include "core/pprint/Describe.h"

#include <stdexcept>

#include "core/source/Position.h"

namespace orvalin::pprint {

void appendText(const Tree& tree, std::string& out) {
  // A preset text replaces the whole subtree: neither the node's type nor its children are looked
  // at.
  if (tree.textForm) {
    out += *tree.textForm;
    return;
  }
  switch (tree.type) {
    case Tree::Type::Literal:
      out += tree.head;
      return;
    case Tree::Type::Infix:
      // An Infix node without exactly two children adds nothing.
      if (tree.children.size() == 2) {
        appendText(tree.children[0], out);
        out += tree.head;
        appendText(tree.children[1], out);
      }
      return;
    case Tree::Type::Record:
    case Tree::Type::Apply:
      out += tree.head;
      out += '(';
      for (size_t i = 0; i < tree.children.size(); ++i) {
        if (i) out += ',';
        appendText(tree.children[i], out);
      }
      out += ')';
      return;
  }
}

std::string toText(const Tree& tree) {
  std::string out;
  appendText(tree, out);
  return out;
}

// The views point into list, so its characters must outlive the result. "id, description" gives
// "id" and "description"; pieces that are empty after trimming are dropped.
std::vector<std::string_view> splitFieldNames(std::string_view list) {
  std::vector<std::string_view> names;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t comma = list.find(',', pos);
    if (comma == std::string_view::npos) comma = list.size();
    std::string_view name = list.substr(pos, comma - pos);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\n' || name.front() == '\t'))
      name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\n' || name.back() == '\t'))
      name.remove_suffix(1);
    if (!name.empty()) names.push_back(name);
    pos = comma + 1;
  }
  return names;
}

void throwFieldIndex(size_t index, size_t count) {
  throw std::out_of_range("field index " + std::to_string(index) + " out of range 0.." +
                          std::to_string(count) + ")");
}

}  // namespace orvalin::pprint

namespace orvalin::core {
pprint::Tree orvalinTreeOf(const Position& p) {
  pprint::Tree t;
  t.type = pprint::Tree::Type::Record;
  t.head = "Position";
  // Runs parallel to children: names[i] labels children[i].
  t.names = {"line", "col"};
  t.children = {pprint::Tree::literal(std::to_string(p.line)), pprint::Tree::literal(std::to_string(p.col))};
  return t;
}
}  // namespace orvalin::core
