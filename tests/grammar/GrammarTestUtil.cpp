#include "GrammarTestUtil.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvalin::grammartest {

namespace {

using pprint::Tree;

const Tree* fieldOf(const Tree& t, std::string_view name) {
  for (size_t i = 0; i < t.names.size() && i < t.children.size(); ++i)
    if (t.names[i] == name) return &t.children[i];
  return nullptr;
}

std::string lexemeOf(const Tree& terminal) {
  const Tree* lx = fieldOf(terminal, "lexeme");
  return lx != nullptr ? lx->head : std::string("?");
}

std::string opt(const Tree& t) {
  // Some(x) -> x, None -> "-".
  if (t.type == Tree::Type::Apply && t.head == "Some" && t.children.size() == 1)
    return summary(t.children[0]);
  if (t.type == Tree::Type::Literal && t.head == "None") return "-";
  return summary(t);
}

std::string opPairs(const Tree& list) {
  std::string out;
  for (const Tree& pair : list.children) {
    if (pair.children.size() != 2) continue;
    out += " " + summary(pair.children[0]) + " " + summary(pair.children[1]);
  }
  return out;
}

std::string joined(const Tree& list, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < list.children.size(); ++i) {
    if (i > 0) out += sep;
    out += summary(list.children[i]);
  }
  return out;
}

}  // namespace

std::string summary(const Tree& t) {
  if (t.type == Tree::Type::Literal) return t.head;
  if (t.type == Tree::Type::Apply) {
    if (t.head == "Some" || t.head == "None") return opt(t);
    if (t.head == "List") return "[" + joined(t, ", ") + "]";
    if (t.head == "Set") return "{" + joined(t, ", ") + "}";
    return "(" + joined(t, ", ") + ")";
  }
  if (t.type != Tree::Type::Record) return t.head;
  const std::string& k = t.head;
  auto f = [&](std::string_view name) -> const Tree& {
    static const Tree none = Tree::literal("None");
    const Tree* p = fieldOf(t, name);
    return p != nullptr ? *p : none;
  };
  if (k == "Terminal") return lexemeOf(t);
  if (k == "IdExpression") {
    std::string s;
    const Tree& ps = f("ps");
    if (ps.type == Tree::Type::Apply && !ps.children.empty())
      s += lexemeOf(*fieldOf(ps.children[0], "gprefix")) + ":";
    s += summary(f("gid"));
    const Tree& aa = f("arrayAccess");
    if (aa.type == Tree::Type::Apply && !aa.children.empty())
      s += "[" + summary(*fieldOf(aa.children[0], "arrayIndex")) + "]";
    return s;
  }
  if (k == "NumberExpression") return summary(f("value")) + " " + summary(f("gUnits"));
  if (k == "BoolLiteralExpression" || k == "StringLiteralExpression") return summary(f("value"));
  if (k == "ElapsedNoArgExpression") return summary(f("kw"));
  if (k == "CustomUriExpression")
    return summary(f("qualification")) + ":" + summary(f("quotedId"));
  if (k == "ArithExpression") return "(" + summary(f("left")) + opPairs(f("ops")) + ")";
  if (k == "RelExpression") {
    const Tree& right = f("right");
    std::string s = "(" + summary(f("left"));
    if (right.type == Tree::Type::Apply && right.head == "Some" && !right.children.empty()) {
      const Tree& pair = right.children[0];
      if (pair.children.size() == 2)
        s += " " + summary(pair.children[0]) + " " + summary(pair.children[1]);
    }
    return s + ")";
  }
  if (k == "UnaryOpExpression") return "(" + summary(f("op")) + " " + summary(f("expression")) + ")";
  if (k == "ParenExpression") return "paren(" + summary(f("expression")) + ")";
  if (k == "ArrayExplicitExpression") return summary(f("elements"));
  if (k == "ArrayRangesExpression") return "{" + joined(f("iras"), ", ") + "}";
  if (k == "IndexRangeAssignment") return summary(f("indexRange")) + ": " + summary(f("expression"));
  if (k == "IndexRange")
    return summary(f("lowerBound")) + ".." + summary(f("upperBound"));
  if (k == "ArrayAccessType")
    return "[" + summary(f("arrayIndex")) + "]";
  // Any other record: Kind(field, ...), absent options as "-".
  std::string s = k + "(";
  for (size_t i = 0; i < t.children.size(); ++i) {
    if (i > 0) s += ",";
    s += opt(t.children[i]);
  }
  return s + ")";
}

std::string summary(const ast::Node& n) { return summary(n.orvalinTree()); }

std::string lineCol(std::string_view text, int32_t index16) {
  core::SourceText src{std::string(text)};
  return peg::prettyIndex(src, index16);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<SourceFile> sourcesBelow(std::string_view dir) {
  namespace fs = std::filesystem;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(ORVALIN_SOURCE_DIR) / dir))
    if (e.is_regular_file() && e.path().extension() == ".orvalin") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<SourceFile> out;
  for (const auto& f : files) out.push_back({f.string(), readFile(f.string())});
  return out;
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  out.reserve(s.size() * static_cast<size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace orvalin::grammartest
