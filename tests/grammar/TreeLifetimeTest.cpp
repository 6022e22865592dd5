// The tree of a parse lives exactly as long as its root handle: the source,
// the parse result and every other handle may go first, and the last copy of
// the root takes the tree and the source with it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/SourceText.h"
#include "core/parsing/Parser.h"

namespace orvalin {
namespace {

// Every token of the tree, texts in field order, joined.
void appendTokens(const ast::Node& n, std::string& out) {
  if (const auto* t = dynamic_cast<const ast::Terminal*>(&n)) {
    out.append(t->preWs()).append(t->lexeme()).append(t->postWs());
    return;
  }
  n.forEachChild([&](const ast::Node& c) { appendTokens(c, out); });
}

// A comment on every line kind, a decoded string (its lexeme is not a slice
// of the source) and a non-ASCII comment.
const char* const kSource =
    "# head\n"
    "mission Keep { # after the brace\n"
    "  '''A \\\"quoted\\\" word'''\n"
    "  aggregate a { run in sequence # mode\n"
    "    syslog info \"tab\\there\" # é\n"
    "  }\n"
    "}\n"
    "# tail\n";

TEST(TreeLifetime, RootAloneKeepsTreeAndSource) {
  auto source = std::make_shared<const core::SourceText>(std::string(kSource));
  std::weak_ptr<const core::SourceText> sourceSeen = source;
  ast::TopLevelPtr root;
  std::string text;
  std::string tokens;
  {
    parser::ParseResult r = parser::parse(source);
    ASSERT_TRUE(r.ok()) << r.failure().msg();
    root = r.value();
    text = root->toString();
    appendTokens(*root, tokens);
  }
  source.reset();
  ASSERT_FALSE(sourceSeen.expired()) << "the tree keeps its source";
  // Read again after the parse result and the caller's source are gone.
  EXPECT_EQ(root->toString(), text);
  std::string again;
  appendTokens(*root, again);
  EXPECT_EQ(again, tokens);
  EXPECT_NE(tokens.find("# after the brace\n"), std::string::npos);
  EXPECT_NE(tokens.find("\"tab\there\""), std::string::npos);

  std::weak_ptr<const ast::OrvalinTopLevel> rootSeen = root;
  ast::TopLevelPtr copy = root;
  root.reset();
  EXPECT_EQ(copy->toString(), text);
  copy.reset();
  // Nothing in the tree holds its own home: the last handle released it all.
  EXPECT_TRUE(rootSeen.expired());
  EXPECT_TRUE(sourceSeen.expired());
}

TEST(TreeLifetime, FailureTracesAfterItsParseEnded) {
  auto source = std::make_shared<const core::SourceText>(std::string("mission M {\n  set x\n}\n"));
  std::optional<peg::Failure> failure;
  {
    parser::ParseResult r = parser::parse(source);
    ASSERT_FALSE(r.ok());
    failure = r.failure();
  }
  source.reset();
  // The re-run builds a tree of its own, which goes when it ends.
  const peg::TracedFailure traced = failure->trace();
  EXPECT_EQ(traced.failure.index(), failure->index());
  EXPECT_FALSE(traced.terminals.empty());
}

}  // namespace
}  // namespace orvalin
