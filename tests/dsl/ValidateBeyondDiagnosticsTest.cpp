// What the rendered diagnostics cannot show: which annotations a check leaves
// on the source (in order, up to the first error), and the unit rule of
// behavior settings, which our vehicle definitions never exercise (every
// setting they define has an unknown unit).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/OrvalinCore.h"
#include "core/dsl/AstValidator.h"
#include "core/dsl/NameResolver.h"
#include "core/dsl/Smart.h"
#include "core/info/BaseInfo.h"
#include "core/info/KelvaneDef.h"
#include "core/parsing/grammar/Parser.h"
#include "core/session/BaseResources.h"
#include "core/session/Missions.h"
#include "core/source/SourceText.h"

namespace orvalin::dsl {
namespace {

// There is no default branch, so a kind that is not listed reaches the "?" after the switch
// instead of borrowing another name. The strings matter: each is the first word of an expected
// annotation in the tests below.
std::string kindName(Smart::Kind k) {
  switch (k) {
    case Smart::Kind::Keyword:
      return "Keyword";
    case Smart::Kind::MissionElem:
      return "MissionElem";
    case Smart::Kind::Behavior:
      return "Behavior";
    case Smart::Kind::BehaviorSetting:
      return "BehaviorSetting";
    case Smart::Kind::DefineArg:
      return "DefineArg";
    case Smart::Kind::WithDefinition:
      return "WithDefinition";
    case Smart::Kind::ExternalDef:
      return "ExternalDef";
    case Smart::Kind::Insert:
      return "Insert";
    case Smart::Kind::Unit:
      return "Unit";
    case Smart::Kind::Base:
      return "Base";
    case Smart::Kind::Terminal:
      return "Terminal";
  }
  return "?";
}

/// A parse, its source and the check of it, kept together.
struct Checked {
  // Null when the text did not parse; the tests look at it before they touch the other fields.
  std::shared_ptr<const ast::OrvalinTopLevel> top;
  OrvalinSourcePtr source;
  std::shared_ptr<NameResolver> nr;
  // Empty until `run` stores the outcome, so it may be dereferenced only after that call.
  std::optional<AstValidationResult> result;
};

class ValidateBeyondDiagnostics : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The base resources and the missions instance are set through static calls before the facade
    // is created, and the tests of the suite then share that one facade.
    core::OrvalinCore::setBaseResources(core::BaseResourcesPackaged::instance());
    core::Missions::createInstance(std::string(ORVALIN_SOURCE_DIR) + "/testdata/cases/semantic", true);
    facade_ = core::OrvalinCore::create();
    facade_->baseInfo()->unitMan();
  }
  static void TearDownTestSuite() { facade_.reset(); }

  /// Parses `text` and prepares a resolver and a source for it; `run`
  /// checks the whole element.
  static Checked parse(const std::string& text) {
    parser::ParseResult parsed = parser::parse(text);
    if (!parsed) {
      // ADD_FAILURE marks the test as failed without leaving the function, which a fatal ASSERT
      // could not do here because the function returns a value. The empty result then tells the
      // caller to skip the case.
      ADD_FAILURE() << "does not parse:\n" << text;
      return {};
    }
    // Through this callback the resolver can ask for the text of another mission, which cases such
    // as `insert inserted/Fix` depend on.
    auto nr = std::make_shared<NameResolver>(facade_->baseInfo(), [](std::string_view ref) {
      return core::Missions::instance().resolveMissionText(ref);
    });
    return Checked{parsed.value(), makeSource(text, "t"), nr, std::nullopt};
  }

  static void run(Checked& c) {
    // Empties the shared record of insertions, so that nothing left by an earlier case can
    // influence this one. It has to come before the validator runs.
    prepareForFullCompile();
    AstValidator validator(c.top, c.source, c.nr);
    validator.setInsertCompiler(&core::OrvalinCore::insertCompiler());
    c.result = validator.validateOrvalinTopLevel();
  }

  /// "Kind text" for every annotation, in the order they were made.
  static std::vector<std::string> annotations(const OrvalinSource& source) {
    const core::SourceText text(source.text);
    std::vector<std::string> out;
    // The text is cut out of the source with the annotation's own index range, so a wrong range
    // fails the comparison just as a wrong kind does: "Keyword touch" checks both what the
    // annotation is and where it points.
    for (const SmartPtr& s : source.smarts()) {
      const SourceIndexRange r = s->sir();
      out.push_back(kindName(s->kind()) + " " + text.substr16(r.index, r.indexLim));
    }
    return out;
  }

  static std::shared_ptr<core::OrvalinCore> facade_;
};

std::shared_ptr<core::OrvalinCore> ValidateBeyondDiagnostics::facade_;

// The lists are compared whole, so a missing annotation, an extra one and a changed order all
// fail.
TEST_F(ValidateBeyondDiagnostics, AnnotationsUpToTheFirstError) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> errCode;  ///< none: passes
    std::vector<std::string> annotations;
  };
  // In the first case `depth` lacks the `Universal:` prefix, so the check stops inside the touch
  // statement: the keywords `mission` and `touch` are annotated, no ExternalDef follows, and
  // nothing of `readDatum` appears. The second case has the same statement with the prefix; it
  // passes and so gains the ExternalDef and, last of all, the MissionElem for the whole element.
  const std::vector<Case> cases = {
      {"the second statement is neither checked nor annotated",
       "mission M {\n  touch in parallel depth\n  readDatum { Nav:Gps.latitude }\n}\n",
       "Not a Universal identifier",
       {"Keyword mission", "Keyword touch"}},
      {"a passing mission ends with its element annotation",
       "mission M {\n  touch in parallel Universal:depth\n}\n",
       std::nullopt,
       {"Keyword mission", "Keyword touch", "ExternalDef Universal:depth", "MissionElem mission M"}},
      {"an insert block's keywords all come before its first statement's check",
       "mission M {\n  insert inserted/Fix {\n    redefineArg Nope = 1 s\n"
       "    redefineArg FixWait = 2 min\n  }\n}\n",
       "Not a variable in the inserted file",
       {"Keyword mission", "Keyword insert", "Insert inserted/Fix", "Keyword redefineArg",
        "Keyword redefineArg"}},
      {"syslog annotates statement, severity and service before its fragments",
       "mission M {\n  syslog info service = bulk \"at \" + Nope ~ m\n}\n",
       "Undefined identifier",
       {"Keyword mission", "Keyword syslog", "Base syslog info service = bulk \"at \" + Nope ~ m",
        "Terminal info", "Base service = bulk"}},
      {"a syslog fragment is annotated before its unit is checked",
       "mission M {\n  syslog \"at \" + Universal:depth ~ meters\n}\n",
       "Invalid unit",
       {"Keyword mission", "Keyword syslog", "Base syslog \"at \" + Universal:depth ~ meters",
        "ExternalDef Universal:depth", "Base Universal:depth ~ meters"}},
      {"a repeat name that is not a count keeps its link to the definition",
       "mission M {\n  arguments {\n    Wait = 5 s\n  }\n  aggregate a {\n"
       "    run in sequence repeat = Wait\n  }\n}\n",
       "Not unsigned integer or identifier of type 'count'",
       {"Keyword mission", "Keyword arguments", "Unit s", "DefineArg Wait = 5 s", "Keyword aggregate",
        "Keyword run", "WithDefinition Wait"}},
      {"a top aggregate's scope stays the only one after an error in a behavior",
       "aggregate A {\n  run in sequence\n  behavior Pilot:Ascend {\n    run in parallel\n"
       "    outputArg Done = reachedTarget\n  }\n}\n",
       "Invalid output reference as none defined by enclosing behavior",
       {"Keyword aggregate", "Keyword run", "Keyword behavior", "Keyword run", "Keyword outputArg"}},
      {"a unary operator's keyword stays when its operand fails",
       "mission M {\n  arguments {\n    Hit = false\n  }\n  assign in parallel Hit = not Nope\n}\n",
       "Undefined identifier",
       {"Keyword mission", "Keyword arguments", "Keyword false", "DefineArg Hit = false", "Keyword assign",
        "WithDefinition Hit", "Keyword not"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Checked checked = parse(c.text);
    if (!checked.top) continue;
    run(checked);
    // Null when the variant holds a success, which is how the two outcomes are told apart. The
    // optional can be dereferenced because `run` has just filled it.
    const auto* failure = std::get_if<FailureAstValidationResult>(&*checked.result);
    if (c.errCode) {
      // A fatal check leaves the whole test, so the cases after this one are not tried; it guards
      // the dereference on the next line.
      ASSERT_NE(failure, nullptr);
      EXPECT_EQ(failure->efmi.errCode, *c.errCode);
    } else {
      // The streamed part is evaluated only when the expectation fails, that is, when `failure` is
      // not null.
      EXPECT_EQ(failure, nullptr) << failure->efmi.toString();
    }
    EXPECT_EQ(annotations(*checked.source), c.annotations);
    // Scopes are closed on every way out; the record of insertions is empty.
    EXPECT_EQ(checked.nr->stack().size(), 1u);
    EXPECT_TRUE(Insertions::instance().entries().empty());
  }
}

// A set entry whose setting has a unit: the name is annotated and recorded as
// used before the units are compared, so a failing entry keeps both.
TEST_F(ValidateBeyondDiagnostics, SetEntryUnitRule) {
  struct Case {
    std::string value;
    std::optional<std::string> found;  ///< none: passes
  };
  // The setting is defined in meters. "20 s" comes down to the base unit second, which differs, so
  // it fails; "2 km" comes down to meter and passes.
  const std::vector<Case> cases = {
      {"20 s", "Assignment of expression with base unit 'second'"},
      {"2 km", std::nullopt},             // same base unit as meter
      {"Universal:depth", std::nullopt},  // unknown unit
      {"(3 m)", std::nullopt},            // the inner unit counts
      {"true", "Assignment of expression with base unit 'bool'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The value is pasted in as text and goes through the real parser. It belongs to the only
    // setting of the block, which is why `settings.at(0)` finds it below.
    const std::string text =
        "mission M {\n  behavior Pilot:Loiter {\n    run in parallel\n    set radius = " + c.value +
        "\n  }\n}\n";
    Checked checked = parse(text);
    if (!checked.top) continue;
    const auto& mission = checked.top->missionElem;
    auto wrapper = ast::as<ast::MATypeChoiceBehavior>(mission->choices.at(0));
    ASSERT_NE(wrapper, nullptr);
    const ast::Ptr<ast::Behavior>& behavior = wrapper->behavior;
    // A hand-made definition with a known unit. It is handed to validateSetting and also attached
    // to the node as its resolved behavior, because this test calls the one check directly and
    // does not run the full validation.
    const std::vector<info::SymbolAndUnitInfo> defs = {
        info::SymbolAndUnitInfo("radius", units::UnitInfo("meter"))};
    behavior->resolvedBehavior = std::make_shared<const info::ResolvedBehavior>("Pilot:Loiter", defs);
    // The scopes are entered from the outside in, so the behavior's is the innermost while the
    // setting is checked, and it is the one read back through `stack().back()` below.
    checked.nr->enterNamespace(mission);
    checked.nr->enterNamespace(behavior);

    AstValidator validator(checked.top, checked.source, checked.nr);
    const OptEFMI e = validator.validateSetting(defs, behavior->block->settings.at(0), behavior);
    if (c.found) {
      ASSERT_TRUE(e.has_value());
      EXPECT_EQ(e->errCode, "Incompatible units in assignment");
      // The error points at the setting's name and not at its value; the lexeme is the name too.
      EXPECT_EQ(e->index, static_cast<int32_t>(text.find("radius")));
      EXPECT_EQ(e->expected, "Assignment of expression with base unit 'meter'");
      EXPECT_EQ(e->found, *c.found);
      EXPECT_EQ(e->lexeme, "radius");
    } else {
      EXPECT_FALSE(e.has_value()) << e->toString();
    }
    const auto& used = checked.nr->stack().back().usedSettings();
    EXPECT_EQ(used.count("radius"), 1u);
    const std::vector<std::string> made = annotations(*checked.source);
    // Calling front() or back() on an empty vector is undefined, hence the fatal check. Only the
    // two ends are compared, so annotations made for the value may lie between them.
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.front(), "Keyword set");
    EXPECT_EQ(made.back(), "BehaviorSetting radius");
  }
}

// Operands the grammar never builds (array literals in a comparison, an
// unknown prefix operator) still meet their own errors, after the left or
// inner operand was checked.
TEST_F(ValidateBeyondDiagnostics, OperatorsOverTreesTheGrammarNeverBuilds) {
  using ast::Terminal;
  // The offsets are counted by hand in the case's text, so a changed text needs new offsets
  // throughout its tree.
  auto tok = [](int32_t at, const char* lexeme) { return Terminal("", at, lexeme, ""); };
  auto number = [&](int32_t at, const char* value, int32_t unitAt) {
    return ast::make<ast::NumberExpression>(tok(at, value), tok(unitAt, "m"));
  };
  auto array = [&](int32_t at) {  // "[1 m]"
    // With `at` 0, the pieces of "[1 m]" sit at 0 (bracket), 1 (number), 3 (unit) and 4 (closing
    // bracket).
    return ast::make<ast::ArrayExplicitExpression>(
        tok(at, "["), std::vector<ast::ExprPtr>{number(at + 1, "1", at + 3)}, tok(at + 4, "]"));
  };
  auto name = [&](int32_t at, const char* id) {
    return ast::make<ast::IdExpression>(std::nullopt, tok(at, id), std::nullopt);
  };
  auto rel = [&](ast::ExprPtr left, int32_t opAt, ast::ExprPtr right) -> ast::ExprPtr {
    return ast::make<ast::RelExpression>(left, ast::OpPair(tok(opAt, "<"), right));
  };
  struct Case {
    std::string text;
    ast::ExprPtr expr;
    std::string errCode;
    int32_t index;
    std::string found;
    std::string lexeme;
  };
  // The last three cases show the order of the checks. In "Nope < [1 m]" the undefined name on the
  // left is reported at 0, before the array on the right. In "neg 5 m" the operand is fine, so the
  // operator is reported at 0; in "neg Nope" the operand's error at 4 comes first.
  const std::vector<Case> cases = {
      {"[1 m] < 5 m", rel(array(0), 6, number(8, "5", 10)), "Array operand not valid in binary operation", 0,
       "Array operand not valid in binary operation.", "[1 m]"},
      {"5 m < [1 m]", rel(number(0, "5", 2), 4, array(6)), "Array operand not valid in binary operation", 6,
       "Array operand not valid in binary operation.", "[1 m]"},
      {"Nope < [1 m]", rel(name(0, "Nope"), 5, array(7)), "Undefined identifier", 0,
       "Undefined identifier 'Nope'", "Nope"},
      {"neg 5 m", ast::make<ast::UnaryOpExpression>(tok(0, "neg"), number(4, "5", 6)),
       "Invalid unary operator", 0, "Invalid unary operator: neg", "neg 5 m"},
      {"neg Nope", ast::make<ast::UnaryOpExpression>(tok(0, "neg"), name(4, "Nope")), "Undefined identifier",
       4, "Undefined identifier 'Nope'", "Nope"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // An empty mission supplies the top-level element and the scope that the validator and the
    // resolver need; the expression itself is not part of it.
    Checked checked = parse("mission M {\n}\n");
    if (!checked.top) continue;
    checked.nr->enterNamespace(checked.top->missionElem);
    // The source is the case's own text and not the parsed mission, since the offsets in the
    // hand-built tree count in that text.
    AstValidator validator(checked.top, makeSource(c.text, "t"), checked.nr);
    const UnitOr r = validator.validateExpression(c.expr);
    ASSERT_TRUE(isError(r));
    const EFMI& e = errorOf(r);
    EXPECT_EQ(e.errCode, c.errCode);
    EXPECT_EQ(e.index, c.index);
    EXPECT_EQ(e.found, c.found);
    EXPECT_EQ(e.lexeme, c.lexeme);
  }
}

TEST_F(ValidateBeyondDiagnostics, ErrorRecordTextForm) {
  // The text form lists the fields in constructor order: code, index, expected, found, lexeme,
  // candidates, and then the nested error, which is None here.
  const EFMI plain("Invalid unit", 7, "Valid unit", "secs", "secs", {"m", "s"});
  EXPECT_EQ(plain.toString(), "EFMI(Invalid unit,7,Valid unit,secs,Some(secs),List(m,s),None)");
  // Without a lexeme the form shows None, and with the candidates left out it shows an empty
  // List().
  const EFMI bare("Self recursion", 0, "", "found", std::nullopt);
  EXPECT_EQ(bare.toString(), "EFMI(Self recursion,0,,found,None,List(),None)");
  EXPECT_FALSE(plain == bare);
  EXPECT_TRUE(plain == EFMI("Invalid unit", 7, "Valid unit", "secs", "secs", {"m", "s"}));
}

// What the check leaves behind points into the trees of the mission and of
// the missions it inserts; each such piece must keep those trees readable on
// its own, after the parse, the source, the resolver and the inserted
// compile are gone (the sanitizer build reads freed memory otherwise).
TEST_F(ValidateBeyondDiagnostics, WhatTheCheckLeavesKeepsItsTreesAlive) {
  // Declared outside the block so that these two outlive everything the block creates.
  std::vector<SmartPtr> smarts;
  SymbolEntryPtr insertedArray;
  {
    Checked checked = parse(
        "mission M {\n  insert inserted/Fix id = \"again\" {\n"
        "    redefineArg Antennas [2] = true\n  }\n  call refId = \"again\"\n}\n");
    ASSERT_TRUE(checked.top);
    run(checked);
    ASSERT_TRUE(std::holds_alternative<SuccessAstValidationResult>(*checked.result));
    // The vector takes its own hold on the annotations, because the source that made them goes
    // away with `checked`.
    smarts = checked.source->smarts();
    const InsertMap inserts = checked.nr->getAllInserts();
    ASSERT_EQ(inserts.count("again"), 1u);
    // The insert is found by its `id`, "again", and not by the mission's path. at() throws if
    // either key is missing.
    insertedArray = inserts.at("again").second->settings.at("Antennas");
  }
  // The reads have to stay below the closing brace: inside the block the trees would be alive
  // anyway and the test would prove nothing.
  ASSERT_TRUE(insertedArray && insertedArray->arrayInfo);
  EXPECT_EQ(std::string((*insertedArray->arrayInfo)->upperBound.lexeme()), "2");
  bool sawInsertedDefinition = false;
  for (const SmartPtr& s : smarts) {
    // Building the text and the markdown makes each annotation read what it refers to; the
    // markdown's content does not matter here.
    EXPECT_FALSE(s->toString().empty());
    (void)s->getMarkdown();
    if (const auto* w = dynamic_cast<const SmartWithDefinition*>(s.get()))
      if (w->definitionSymbolEntry && w->definitionSymbolEntry->arrayInfo) {
        sawInsertedDefinition = true;
        EXPECT_EQ(std::string((*w->definitionSymbolEntry->arrayInfo)->lowerBound.lexeme()), "1");
      }
  }
  // Without this the loop could pass without having met a single annotation that leads to an array
  // definition.
  EXPECT_TRUE(sawInsertedDefinition);
}

}  // namespace
}  // namespace orvalin::dsl
