// Mission elements, statements, clauses: kept values, ranges, equality and
// the text form.
#include <gtest/gtest.h>

#include "AstFixtures.h"

namespace orvalin::ast {
namespace {
using testing::idExpr;
using testing::number;
using testing::tok;

// Builds missions, behaviors, clauses and log statements from tokens at chosen offsets and checks
// what the records report. The tests go through names and kinds, source ranges, equality, the
// printed form and a walk over all tokens. An end offset is the last token's start plus its length
// and leaves out trailing whitespace and comments. Those trailing texts still count in equality,
// while members that are filled in after construction do not.
Ptr<RunInGroup> inParallel(int32_t at, std::optional<Terminal> run = std::nullopt) {
  return make<RunInGroup>(std::move(run), make<RunInParallel>(tok(at, "in", " "), tok(at + 3, "parallel")));
}

// The smallest aggregate that can be built: every optional part but the name is absent. The
// closing brace at 30 fixes its end at 31, with or without a name.
Ptr<AggregateType> aggregate(OptTerminal gid) {
  return make<AggregateType>(tok(0, "aggregate"), std::move(gid), tok(12, "{"), std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt, inParallel(14, tok(14, "run")), std::nullopt,
                             std::nullopt, std::vector<Ptr<MATypeChoice>>{}, tok(30, "}"));
}

// The name is kept exactly as written, module part included, and an aggregate without one reports
// an empty string, not a missing value. The behavior has no closing token of its own, so it ends
// with its block, at 40 + 1 = 41.
TEST(MissionElements, KeptNamesAndKinds) {
  const auto mission = make<MissionType>(tok(0, "mission"), tok(8, "Survey_A"), tok(17, "{"), std::nullopt,
                                         std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                         std::vector<Ptr<MATypeChoice>>{}, tok(19, "}"));
  const auto block = make<BehaviorBlock>(tok(20, "{"), std::nullopt, inParallel(22, tok(22, "run")),
                                         std::nullopt, std::vector<Ptr<SettingType>>{}, tok(40, "}"));
  const auto behavior = make<Behavior>(tok(0, "behavior"), tok(9, "Helm:TrackLine"), std::nullopt, block);
  struct Case {
    const char* name;
    Ptr<NamespaceElem> e;
    std::string id, what;
    int32_t index, lim;
  } cases[] = {
      {"mission keeps its name as written", mission, "Survey_A", "mission", 0, 20},
      {"unnamed aggregate", aggregate(std::nullopt), "", "aggregate", 0, 31},
      {"named aggregate", aggregate(tok(10, "sweep")), "sweep", "aggregate", 0, 31},
      {"behavior with its module part", behavior, "Helm:TrackLine", "behavior", 0, 41},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.e->id, c.id) << c.name;
    EXPECT_EQ(c.e->what, c.what) << c.name;
    EXPECT_EQ(c.e->index(), c.index) << c.name;
    EXPECT_EQ(c.e->indexLim(), c.lim) << c.name;
  }
  // Both top elements offer their shared members through MissionElem.
  const Ptr<MissionElem> top = mission;
  // Read through the shared base, the closing brace is still the mission's own token at 19.
  EXPECT_EQ(top->closeBlock.index(), 19);
  EXPECT_TRUE(isa<MissionType>(top));
  EXPECT_FALSE(isa<AggregateType>(top));
}

TEST(Ranges, ClausesAndStatements) {
  // A repeat count is either a word or digits, with the other slot empty. Both start at 27, so
  // "laps" ends at 31 and "12" at 29.
  const auto repeatWord = make<RepeatType>(tok(27, "laps"), std::nullopt);
  const auto repeatDigits = make<RepeatType>(std::nullopt, tok(27, "12"));
  // Five characters with its quotes, so a define argument that carries it ends at 25; without it
  // the end is that of the value's unit, at 13.
  const auto desc = tok(20, "\"why\"");
  // The closing parenthesis carries a trailing comment, which must not stretch the statement's
  // range beyond 17.
  const auto setParen = make<SettingTypeChoice1set>(
      tok(0, "set", " "), idExpr(4, "speed"), tok(10, "="),
      make<ParenExpression>(tok(12, "("), number(13, "2"), tok(16, ")", " # c\n")));
  // The offsets follow from the tokens: "in" at 10 has two characters, so a run mode starts at 12,
  // and "parallel" at 13 has eight, so it ends at 21. "when" at 0 starts its clause at 4 and
  // "while" at 5, and both end after the closing parenthesis. With a repeat clause the sequence
  // ends after its digit, at 32.
  struct Case {
    const char* name;
    Ptr<AstNode> n;
    int32_t index, lim;
  } cases[] = {
      // Run modes and the repeat clause start at the end of their keyword.
      {"in parallel", make<RunInParallel>(tok(10, "in"), tok(13, "parallel")), 12, 21},
      {"in progression", make<RunInProgression>(tok(10, "in"), tok(13, "progression")), 12, 24},
      {"in sequence", make<RunInSequence>(tok(10, "in"), tok(13, "sequence"), std::nullopt), 12, 21},
      {"in sequence repeat",
       make<RunInSequence>(tok(10, "in"), tok(13, "sequence"),
                           make<RepeatGetsChoice>(tok(22, "repeat"), tok(29, "="),
                                                  make<RepeatType>(std::nullopt, tok(31, "3")))),
       12, 32},
      {"when",
       make<RunInWhen>(tok(0, "when"), tok(5, "("),
                       make<DescRepeatableValueClauseType>(std::nullopt, idExpr(6, "x")), tok(7, ")")),
       4, 8},
      {"while", make<RunInWhile>(tok(0, "while"), tok(6, "("), std::nullopt, idExpr(7, "x"), tok(8, ")")), 5,
       9},
      {"repeat word", make<RepeatGetsChoice>(tok(20, "repeat"), tok(26, "="), repeatWord), 26, 31},
      {"repeat digits", make<RepeatGetsChoice>(tok(20, "repeat"), tok(26, "="), repeatDigits), 26, 29},
      // refId at 40, the six-character quoted string at 48.
      {"id gets string", make<IdGetsString>(tok(40, "refId"), tok(46, "="), tok(48, "\"main\"")), 45, 54},
      {"service starts at its keyword", make<Service>(tok(7, "service"), tok(15, "="), tok(17, "express")), 7,
       24},
      {"define arg without description",
       make<DefineArgType>(tok(2, "depth"), std::nullopt, tok(8, "="), number(10, "5"), std::nullopt), 2, 13},
      {"define arg with description",
       make<DefineArgType>(tok(2, "depth"), std::nullopt, tok(8, "="), number(10, "5"), desc), 2, 25},
      {"redefineArg without description",
       make<InsertStatement>(tok(0, "redefineArg"), idExpr(12, "d"), tok(14, "="), number(16, "1"),
                             std::nullopt),
       0, 19},
      {"redefineArg with description",
       make<InsertStatement>(tok(0, "redefineArg"), idExpr(12, "d"), tok(14, "="), number(16, "1"),
                             tok(30, "\"x\"")),
       0, 33},
      {"set with a parenthesised value ends at the parenthesis", setParen, 0, 17},
      {"outputArg ends at the bracket of its variable",
       make<SettingTypeChoice1outputArg>(
           tok(0, "outputArg"), idExpr(10, "fix"), tok(14, "="),
           make<IdExpression>(std::nullopt, tok(16, "pos"),
                              make<ArrayAccessType>(tok(19, "["), tok(20, "2"), tok(21, "]")))),
       0, 22},
      // lineName "north line"; direction cw
      {"plain setting with a string ends at its closing quote",
       make<SettingTypeChoice2>(idExpr(4, "lineName"),
                                make<IdStrString>(tok(13, "\"north line\"", " # c\n"))),
       4, 25},
      {"plain setting with a name ends at the name",
       make<SettingTypeChoice2>(idExpr(4, "direction"), make<IdStrIdExpression>(idExpr(14, "cw"))), 4, 16},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.n->index(), c.index) << c.name;
    EXPECT_EQ(c.n->indexLim(), c.lim) << c.name;
  }
  const std::string text = "set speed = (2 m) # c\n";
  // The region is cut from the text by index and indexLim, so the blank and comment after the
  // parenthesis are dropped. The text must be the one the offsets refer to.
  EXPECT_EQ(setParen->getRegion(text), "set speed = (2 m)");
  const std::string par = "0123456789in parallel";
  // The range begins right after the keyword, so the region starts with the blank and leaves out
  // "in".
  EXPECT_EQ(make<RunInParallel>(tok(10, "in"), tok(13, "parallel"))->getRegion(par), " parallel");
}

TEST(Ranges, Syslog) {
  // Every fragment gets a trailing comment, so each end checked below also shows that it is not
  // counted. The declared return type turns the concrete record into a handle to its family, which
  // the log record's parameters expect.
  auto strFrag = [](int32_t at, std::string s) -> Ptr<SyslogFragment> {
    return make<SyslogFragmentString>(tok(at, std::move(s), " # after\n"));
  };
  const auto one = make<SyslogType>(tok(0, "syslog"), std::nullopt, std::nullopt, strFrag(7, "\"a\""),
                                    std::vector<SyslogFragPair>{});
  EXPECT_EQ(one->index(), 0);
  // With no further fragments, the first one ends the statement: 7 + 3 = 10.
  EXPECT_EQ(one->indexLim(), 10);
  const auto withUnits =
      make<SyslogFragmentIdExpression>(idExpr(16, "depth"), make<WithUnits>(tok(22, "~"), tok(24, "meter")));
  const auto three = make<SyslogType>(
      tok(0, "syslog"), tok(7, "info"), std::nullopt, strFrag(12, "\"a\""),
      std::vector<SyslogFragPair>{{tok(15, "+"), withUnits}, {tok(30, "+"), strFrag(32, "\"z\"")}});
  // The last pair decides the end: the fragment at 32 has three characters with its quotes, which
  // gives 35. The middle fragment plays no part.
  EXPECT_EQ(three->indexLim(), 35);
  EXPECT_EQ(withUnits->index(), 16);
  // The unit name at 24 has five characters, so the fragment ends at 29 and not after the
  // identifier.
  EXPECT_EQ(withUnits->indexLim(), 29);
  const auto noUnits = make<SyslogFragmentIdExpression>(
      make<IdExpression>(std::nullopt, tok(3, "v"),
                         make<ArrayAccessType>(tok(4, "["), tok(5, "1"), tok(6, "]"))),
      std::nullopt);
  // Without a unit, the end falls back to the identifier, whose index bracket at 6 makes it 7.
  EXPECT_EQ(noUnits->indexLim(), 7);
  const auto s = strFrag(12, "\"abc\"");
  EXPECT_EQ(s->index(), 12);
  EXPECT_EQ(s->indexLim(), 17);
}

// A symbol entry and a resolved name are attached to one of two equal records, and the pair must
// stay equal. Code that fills these members in can do so without disturbing comparisons or hashes
// already taken.
TEST(Equality, MutableMembersStayOutside) {
  auto defineArg = [] {
    return make<DefineArgType>(tok(2, "depth"), std::nullopt, tok(8, "="), number(10, "5"), std::nullopt);
  };
  const auto a = defineArg(), b = defineArg();
  // Only a pointer that is not null is needed, so the address of a local stands in for an entry.
  // It must never be dereferenced, and the deleter does nothing because the local is not a heap
  // object to be freed.
  b->symbolEntryOpt = std::shared_ptr<const dsl::SymbolEntry>(reinterpret_cast<const dsl::SymbolEntry*>(&b),
                                                              [](const dsl::SymbolEntry*) {});
  EXPECT_TRUE(*a == *b);
  EXPECT_EQ(a->hash(), b->hash());

  auto setting = [] {
    return make<SettingTypeChoice1set>(tok(0, "set"), idExpr(4, "speed"), tok(10, "="), number(12, "2"));
  };
  const auto s1 = setting(), s2 = setting();
  EXPECT_FALSE(s1->resolvedIdOpt.has_value());
  // The setter is called through a const reference to the base family, which shows that a resolved
  // name can be attached without write access to the rest of the record.
  const SettingTypeChoice1& asChoice = *s2;
  asChoice.setResolvedIdOpt(ResolvedId{"speed", false});
  EXPECT_TRUE(*s1 == *s2);
  // The reference names the same record, so the value is visible through the original handle.
  EXPECT_EQ(s2->resolvedIdOpt->id, "speed");
}

TEST(Equality, StructuralDifferences) {
  auto duration = make<DurationType>(tok(8, "duration"), tok(17, "="), tok(19, "5min"));
  // Both variants share one duration record, so the presence of the block is the only difference
  // between them.
  auto timeout = [&](bool withBlock) {
    std::optional<Ptr<TimeoutBlock>> block;
    if (withBlock) block = make<TimeoutBlock>(tok(25, "{"), std::vector<Ptr<MATypeChoice>>{}, tok(27, "}"));
    return make<TimeoutType>(tok(0, "timeout"), duration, block);
  };
  // The text behind the closing brace is the only thing that varies. It is part of the token and
  // so of equality: the same statement with another comment is a different value.
  auto touch = [](std::string after) {
    return make<TouchType>(tok(0, "touch"), std::nullopt, inParallel(6), tok(18, "{"),
                           std::vector<Ptr<IdExpression>>{idExpr(20, "a")}, tok(22, "}", after));
  };
  EXPECT_TRUE(*timeout(true) == *timeout(true));
  EXPECT_FALSE(*timeout(true) == *timeout(false));
  EXPECT_TRUE(*touch("\n") == *touch("\n"));
  EXPECT_FALSE(*touch("\n") == *touch(" # done\n"));
  // Two run modes built from the same tokens are still different kinds.
  const Ptr<Node> par = make<RunInParallel>(tok(0, "in"), tok(3, "x"));
  const Ptr<Node> pro = make<RunInProgression>(tok(0, "in"), tok(3, "x"));
  EXPECT_FALSE(*par == *pro);
}

TEST(Equality, WholeRootsCompareTheirTrees) {
  // Each call builds a complete tree of its own, so equal roots must match through the mission,
  // its elements and the name sets. The comment hangs on the opening brace inside the mission, not
  // on the root, so the last check shows that differences deep in the tree reach the top.
  auto root = [](std::string comment) {
    auto call =
        make<CallType>(tok(20, "call"), make<IdGetsString>(tok(25, "refId"), tok(31, "="), tok(33, "\"x\"")),
                       std::nullopt, std::nullopt, std::nullopt);
    auto mission =
        make<MissionType>(tok(0, "mission"), tok(8, "M"), tok(10, "{", std::move(comment)), std::nullopt,
                          std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                          std::vector<Ptr<MATypeChoice>>{make<MATypeChoiceCall>(call)}, tok(40, "}"));
    return make<OrvalinTopLevel>(mission, "\n", std::vector<Ptr<InsertType>>{},
                                 std::set<std::string>{"Helm:TrackLine"}, std::set<std::string>{"m"},
                                 std::set<std::string>{});
  };
  EXPECT_TRUE(*root("\n") == *root("\n"));
  EXPECT_EQ(root("\n")->hash(), root("\n")->hash());
  EXPECT_FALSE(*root("\n") == *root(" # note\n"));
}

TEST(TextForm, WrappersAndRenamedFields) {
  const auto call = make<CallType>(
      tok(0, "call"), make<IdGetsString>(tok(5, "refId"), tok(11, "="), tok(13, "\"x\"")), std::nullopt,
      make<CallPriority>(tok(17, "priorityHere"), tok(29, "="), tok(30, "true")), std::nullopt);
  const auto wrapped = make<MATypeChoiceCall>(call);
  // The wrapper adds its own name and embeds the text of the call unchanged.
  EXPECT_EQ(wrapped->toString(), "MATypeChoiceCall(" + call->toString() + ")");
  // Absent parts print as None and keep their place, so the position of a value still tells which
  // field it is. Quotes inside a token are printed without escaping.
  EXPECT_EQ(call->toString(),
            "CallType(Terminal(,0,call,),IdGetsString(Terminal(,5,refId,),Terminal(,11,=,),"
            "Terminal(,13,\"x\",)),None,Some(CallPriority(Terminal(,17,priorityHere,),"
            "Terminal(,29,=,),Terminal(,30,true,))),None)");
  EXPECT_EQ(wrapped->kindName(), "MATypeChoiceCall");
  const auto prio = *call->priorityHere;
  // The last name is a C++ keyword and cannot be a member's name, so the reported field names need
  // not match the members. The same holds for "break" below.
  EXPECT_EQ(prio->fieldNames(), (std::vector<std::string_view>{"kw", "gets", "bool"}));
  const auto brk = make<EndRunGroupBreak>(
      make<DescValueClauseType>(std::vector<Terminal>{tok(0, "break"), tok(6, "if")}, tok(9, "("),
                                std::nullopt, idExpr(10, "x"), tok(11, ")")));
  EXPECT_EQ(brk->fieldNames(), (std::vector<std::string_view>{"break"}));
  // The record has a single field, at index 0, so 1 is already out of range.
  EXPECT_THROW(brk->field(1), std::out_of_range);
}

// Collects every token below a node, in field order.
void collectTokens(const Node& n, std::vector<std::string>& out) {
  // A token is itself a node, so it is tested first and ends the recursion; any other node
  // contributes only what its children hold.
  if (const auto* t = as<Terminal>(&n)) {
    out.emplace_back(t->lexeme());
    return;
  }
  // Children are visited one level at a time, and the recursive call goes deeper. Tokens are
  // appended to the caller's list, so their order is the order of the fields.
  n.forEachChild([&](const Node& child) { collectTokens(child, out); });
}

TEST(Traversal, VisitsEveryTokenInSourceOrder) {
  // syslog info service = bulk "a" + depth ~ m
  const auto syslog = make<SyslogType>(
      tok(0, "syslog"), tok(7, "info"), make<Service>(tok(12, "service"), tok(20, "="), tok(22, "bulk")),
      make<SyslogFragmentString>(tok(27, "\"a\"")),
      std::vector<SyslogFragPair>{
          {tok(31, "+"), make<SyslogFragmentIdExpression>(idExpr(33, "depth"),
                                                          make<WithUnits>(tok(39, "~"), tok(41, "m")))}});
  // Starting at the wrapper shows that the walk passes through it: it has no token of its own and
  // adds nothing to the list.
  const auto choice = make<MATypeChoiceSysLog>(syslog);
  std::vector<std::string> tokens;
  collectTokens(*choice, tokens);
  // The pairs contribute their operator before their fragment, which keeps "+" between the two
  // pieces. The optional service and unit parts are visited in place, just like required children.
  EXPECT_EQ(tokens, (std::vector<std::string>{"syslog", "info", "service", "=", "bulk", "\"a\"", "+", "depth",
                                              "~", "m"}));
  // Absent optional parts contribute nothing.
  const auto bare =
      make<SyslogType>(tok(0, "syslog"), std::nullopt, std::nullopt,
                       make<SyslogFragmentString>(tok(7, "\"b\"")), std::vector<SyslogFragPair>{});
  // The collector only appends, so the first result has to be removed before the list is used
  // again.
  tokens.clear();
  collectTokens(*bare, tokens);
  EXPECT_EQ(tokens, (std::vector<std::string>{"syslog", "\"b\""}));
}

}  // namespace
}  // namespace orvalin::ast
