// The tree of a parse lives exactly as long as its root handle: the source,
// the parse result and every other handle may go first, and the last copy of
// the root takes the tree and the source with it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/parsing/ast/Ast.h"
#include "core/parsing/grammar/Parser.h"
#include "core/source/SourceText.h"

namespace orvalin {
namespace {

// Every token of the tree, texts in field order, joined.
void appendTokens(const ast::Node& n, std::string& out) {
  if (const auto* t = ast::as<ast::Terminal>(&n)) {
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

// The first record of `kind` under `n`, depth first.
const ast::Node* findKind(const ast::Node& n, ast::Kind kind) {
  if (n.kind() == kind) return &n;
  const ast::Node* found = nullptr;
  n.forEachChild([&](const ast::Node& c) {
    if (found == nullptr) found = findKind(c, kind);
  });
  return found;
}

TEST(TreeLifetime, NotesOfALaterPassLiveWithTheTree) {
  auto source = std::make_shared<const core::SourceText>(
      std::string("mission M {\n  aggregate a {\n    run in sequence\n"
                  "    break if (depth < 3 m)\n  }\n}\n"));
  ast::TopLevelPtr root;
  {
    parser::ParseResult r = parser::parse(source);
    ASSERT_TRUE(r.ok()) << r.failure().msg();
    root = r.value();
  }
  source.reset();
  std::weak_ptr<const ast::OrvalinTopLevel> rootSeen = root;
  const auto* number = ast::as<ast::NumberExpression>(findKind(*root, ast::Kind::NumberExpression));
  const auto* name = ast::as<ast::IdExpression>(findKind(*root, ast::Kind::IdExpression));
  ASSERT_NE(number, nullptr);
  ASSERT_NE(name, nullptr);
  std::weak_ptr<const units::UnitInfo> unitSeen;
  {
    // As a check notes them: the unit's only other holder and the resolved
    // name's text (no slice of the source) go before the tree.
    ast::AnnotationScope notes(*root);
    auto meter = std::make_shared<const units::UnitInfo>("meter");
    unitSeen = meter;
    number->unitInfo = meter;
    name->unitInfo = meter;
    std::string resolved = "Nav:Dvl." + std::string(name->id);
    name->resolvedIdOpt = ast::ResolvedId{resolved, true};
  }
  ASSERT_FALSE(unitSeen.expired()) << "the tree keeps the units noted on it";
  EXPECT_EQ(number->unitInfo->name, "meter");
  EXPECT_EQ(number->unitInfo, name->unitInfo);  // one kept handle per unit
  ASSERT_TRUE(name->resolvedIdOpt);
  EXPECT_EQ(name->resolvedIdOpt->id, "Nav:Dvl.depth");
  EXPECT_TRUE(name->resolvedIdOpt->isOutput);
  root.reset();
  // The notes went with the tree, and nothing they hold kept it alive.
  EXPECT_TRUE(rootSeen.expired());
  EXPECT_TRUE(unitSeen.expired());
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
