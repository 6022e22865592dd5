/*
 * Turns parsed trees into the compact text used by the grammar tables and checks outcomes against
 * the rows, with a few helpers for positions, source files and repeated text. The summary
 * functions and their helpers call each other down the tree, each returning the text of its
 * subtree for the caller to assemble. expectOutcome then compares plain strings, so any change to
 * the compact form must be matched in the expected trees of the rows.
 */
#include "GrammarTestUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvalin::grammartest {

namespace {

using pprint::Tree;

// Names and children run in parallel, and the loop stops at the shorter. The result points into t,
// so it is valid only while t lives; null means there is no such field.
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
  // summary returns a literal's head as it is, so without this line an absent option would read
  // "None".
  if (t.type == Tree::Type::Literal && t.head == "None") return "-";
  return summary(t);
}

// Each pair adds a blank before its operator and its operand, so the result can follow the left
// operand directly: "a" and " + b - c" make "a + b - c".
std::string opPairs(const Tree& list) {
  std::string out;
  for (const Tree& pair : list.children) {
    if (pair.children.size() != 2) continue;
    out += ' ';
    out += summary(pair.children[0]);
    out += ' ';
    out += summary(pair.children[1]);
  }
  return out;
}

// open + inner + close, built by appending: g++ 12 at -O3 warns (-Wrestrict,
// a false positive) on `"(" + std::string&&`, which inserts at the front.
std::string wrapped(char open, const std::string& inner, char close) {
  std::string out(1, open);
  out += inner;
  out += close;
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
    if (t.head == "List") return wrapped('[', joined(t, ", "), ']');
    if (t.head == "Set") return wrapped('{', joined(t, ", "), '}');
    return wrapped('(', joined(t, ", "), ')');
  }
  if (t.type != Tree::Type::Record) return t.head;
  const std::string& k = t.head;
  // A missing field yields a shared None literal, so callers can nest calls without a null test.
  // It is static because the lambda returns a reference to it.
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
      s += wrapped('[', summary(*fieldOf(aa.children[0], "arrayIndex")), ']');
    return s;
  }
  // The blank is added here whatever the source had, so "5meter" and "5 meter" both give "5
  // meter".
  if (k == "NumberExpression") return summary(f("value")) + " " + summary(f("gUnits"));
  if (k == "BoolLiteralExpression" || k == "StringLiteralExpression") return summary(f("value"));
  if (k == "ElapsedNoArgExpression") return summary(f("kw"));
  if (k == "CustomUriExpression") return summary(f("qualification")) + ":" + summary(f("quotedId"));
  if (k == "ArithExpression") return wrapped('(', summary(f("left")) + opPairs(f("ops")), ')');
  if (k == "RelExpression") {
    const Tree& right = f("right");
    std::string s(1, '(');
    s += summary(f("left"));
    // The Some node itself is passed as the list: its single child is the operator and operand
    // pair.
    if (right.type == Tree::Type::Apply && right.head == "Some") s += opPairs(right);
    s += ')';
    return s;
  }
  if (k == "UnaryOpExpression") {
    std::string inner = summary(f("op"));
    inner += ' ';
    inner += summary(f("expression"));
    return wrapped('(', inner, ')');
  }
  // The word "paren" tells parentheses written in the source from those that only show grouping:
  // "(a or b) and c" becomes "(paren((a or b)) and c)".
  if (k == "ParenExpression") {
    std::string s = "paren(";
    s += summary(f("expression"));
    s += ')';
    return s;
  }
  if (k == "ArrayExplicitExpression") return summary(f("elements"));
  if (k == "ArrayRangesExpression") return wrapped('{', joined(f("iras"), ", "), '}');
  if (k == "IndexRangeAssignment") return summary(f("indexRange")) + ": " + summary(f("expression"));
  if (k == "IndexRange") return summary(f("lowerBound")) + ".." + summary(f("upperBound"));
  if (k == "ArrayAccessType") return wrapped('[', summary(f("arrayIndex")), ']');
  // Any other record: Kind(field, ...), absent options as "-".
  std::string s = k + "(";
  for (size_t i = 0; i < t.children.size(); ++i) {
    if (i > 0) s += ",";
    s += opt(t.children[i]);
  }
  return s + ")";
}

std::string summary(const ast::Node& n) { return summary(n.orvalinTree()); }

std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << c.entry << " <- \"" << c.source << "\"";
}

namespace {

// The items as a C++ initializer, ready to paste into a table.
std::string asInitializer(const std::vector<std::string>& items) {
  std::string out = "{";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += '"';
    for (char ch : items[i]) {
      // Quotes and backslashes need escaping for the pasted text to compile: the item "or", quotes
      // included, is written "\"or\"".
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    out += '"';
  }
  out += '}';
  return out;
}

}  // namespace

void expectOutcome(const Case& c, const Outcome& o) {
  if (c.ok) {
    ASSERT_TRUE(o.ok) << "failed at " << o.at << ": " << o.msg;
    EXPECT_EQ(o.tree, c.tree);
    EXPECT_EQ(o.rest, c.rest);
    return;
  }
  ASSERT_FALSE(o.ok) << "parsed as " << o.tree;
  EXPECT_EQ(o.at, c.at) << o.msg;
  EXPECT_EQ(o.committed, c.commit == kCommitted);
  // The trace lists the items most recent first, repeated as often as they
  // were tried; a row lists each once, where it was first tried.
  std::vector<std::string> attempted;
  // Walks the trace backwards to restore attempt order, keeping first occurrences: a trace of c,
  // b, a, b is read as b, a, b, c and leaves b, a, c.
  for (auto it = o.expected.rbegin(); it != o.expected.rend(); ++it)
    if (std::find(attempted.begin(), attempted.end(), *it) == attempted.end()) attempted.push_back(*it);
  EXPECT_EQ(attempted, c.expected) << "attempted: " << asInitializer(attempted);
}

std::string lineCol(std::string_view text, int32_t index16) {
  core::SourceText src{std::string(text)};
  return peg::prettyIndex(src, index16);
}

// Binary mode keeps line ends as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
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
  // Directory iteration has no specified order; sorting makes the list the same on every run.
  std::sort(files.begin(), files.end());
  std::vector<SourceFile> out;
  for (const auto& f : files) out.push_back({f.string(), readFile(f.string())});
  return out;
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  // A negative n would turn into a huge size when cast, so it is clamped to 0; the loop then adds
  // nothing and the result is empty.
  out.reserve(s.size() * static_cast<size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace orvalin::grammartest
