// The resolver's scopes: recording, plain and qualified lookups with their
// candidate lists, closing scopes and the tables handed on.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "NamesTestSupport.h"
#include "core/dsl/NameResolver.h"
#include "core/dsl/Smart.h"

using namespace orvalin;
using namespace orvalin::dsl;
using namespace orvalin::namestest;

namespace {

// M holds aggregate Agg, which holds aggregate Inner and a behavior.
constexpr std::string_view kNested = R"(mission M {
  arguments { x = 1 m  y = 2 m }
  aggregate Agg {
    run in sequence
    aggregate Inner {
      run in sequence
    }
    behavior Helm:GoToWaypoint {
      run in sequence
      set speed = 1 m/s
    }
  }
})";

// Parses kNested once for each fixture and picks the elements out by position: the mission's first
// choice is Agg, whose first choice is Inner and whose second is the behavior. Members are
// initialised in declaration order and each one reads those above it, so the order of these lines
// matters, and so does the order of the blocks in kNested.
struct Nested {
  ast::TopLevelPtr top = parseOk(kNested);
  ast::Ptr<ast::MissionType> m = ast::as<ast::MissionType>(top->missionElem);
  ast::Ptr<ast::AggregateType> agg = ast::as<ast::MATypeChoiceAggregate>(m->choices.at(0))->aggregateType;
  ast::Ptr<ast::AggregateType> inner = ast::as<ast::MATypeChoiceAggregate>(agg->choices.at(0))->aggregateType;
  ast::Ptr<ast::Behavior> behavior = ast::as<ast::MATypeChoiceBehavior>(agg->choices.at(1))->behavior;
};

// Each call makes a new record, so two calls with one name give different pointers with equal
// contents. The test on shared used settings depends on this.
units::UnitPtr scopeUnit(const std::string& name) { return std::make_shared<const units::UnitInfo>(name); }

class Scopes : public ::testing::Test {
 protected:
  // Every test starts with a new resolver that has no open scope, so a test must enter a namespace
  // before it records anything. The resolver is held by a unique_ptr, which lets a test destroy it
  // early and look at what outlives it.
  void SetUp() override { nr_ = std::make_unique<NameResolver>(knowledgeBase(Provider::Packaged)); }
  NameResolver& nr() { return *nr_; }
  Nested t_;
  std::unique_ptr<NameResolver> nr_;
};

TEST_F(Scopes, InnerDefinitionShadowsForResolveIdWhileTheOuterWinsTheMerge) {
  nr().enterNamespace(t_.m);
  nr().addDefineArg("x", scopeUnit("meter"), false, std::nullopt);
  nr().enterNamespace(t_.agg);
  nr().addDefineArg("x", scopeUnit("second"), true, std::nullopt);

  // Two scopes are open and both define x: M in meters, Agg in seconds. The plain lookup takes the
  // innermost one.
  const IdLookup r = nr().resolveId("x");
  ASSERT_TRUE(r);
  EXPECT_EQ(r.value()->qid, QID("Agg", "x"));
  EXPECT_EQ(r.value()->unitInfo->name, "second");
  // The merged map works the other way round: for a name defined twice it keeps the outermost
  // entry, here M's x. Code that mixes the two calls can therefore see two different entries for
  // x.
  EXPECT_EQ(nr().getAllSettings().at("x")->qid, QID("M", "x"));

  // Adds a name that only the inner scope has, so the visit below must yield one shadowed name and
  // one unshadowed one.
  nr().addDefineArg("onlyInner", scopeUnit("second"), false, std::nullopt);
  SymbolMap visited;
  nr().forEachSetting([&](const std::string& name, const SymbolEntryPtr& e) {
    // The emplace fails on a name already seen, so this catches a shadowed x being reported once
    // for each scope.
    EXPECT_TRUE(visited.emplace(name, e).second) << name << " visited twice";
  });
  // The visit and the merged map must agree on the chosen entries as well as on the names, so the
  // visit has to hand out M's x too.
  EXPECT_EQ(visited, nr().getAllSettings());
}

TEST_F(Scopes, QualifiedLookupsThroughOpenScopesAndClosedAggregates) {
  nr().enterNamespace(t_.m);
  nr().addDefineArg("x", scopeUnit("meter"), false, std::nullopt);
  nr().enterNamespace(t_.agg);
  nr().addDefineArg("a", scopeUnit("second"), false, std::nullopt);

  struct Case {
    QID qid;
    bool found;
    QID entryQid;  // when found
    std::vector<std::string> candidates;
  };
  // Looked up while Agg is open inside M, so a prefix may name either open scope. A miss offers
  // only names that belong to the given prefix: M.y suggests x but not Agg's a, and an unknown
  // prefix suggests nothing.
  const std::vector<Case> open = {
      {{"M", "x"}, true, {"M", "x"}, {}},
      {{"Agg", "a"}, true, {"Agg", "a"}, {}},
      // M's miss lists M's settings, Agg's scope offers nothing for prefix M.
      {{"M", "y"}, false, {}, {"x"}},
      {{"Nobody", "x"}, false, {}, {}},
  };
  for (const Case& c : open) {
    SCOPED_TRACE(c.qid.toString());
    const QidLookup r = nr().resolveQid(c.qid);
    // Stops the test on a mismatch, because the checks below read the value or the failure
    // according to c.found.
    ASSERT_EQ(bool(r), c.found);
    // hasQid must give the same answer as the full lookup for every case.
    EXPECT_EQ(nr().hasQid(c.qid), c.found);
    if (c.found) EXPECT_EQ(r.value()->qid, c.entryQid);
    else EXPECT_EQ(r.failure().expectedList, c.candidates);
  }

  // Closing Agg moves its tables into M's record of aggregates. From here on the prefix Agg no
  // longer names an open scope and is answered from that record.
  nr().exitNamespace();
  const QidLookup closed = nr().resolveQid(QID("Agg", "a"));
  ASSERT_TRUE(closed);
  EXPECT_TRUE(nr().hasQid(QID("Agg", "a")));
  EXPECT_EQ(closed.value()->qid, QID("Agg", "a"));
  EXPECT_EQ(closed.value()->unitInfo->name, "second");
  // The argument was recorded without a definition node or a source, so the entry has no
  // annotation to point at.
  EXPECT_EQ(closed.value()->smartDefinition, nullptr);
  // The aggregate's names are no plain names of the mission.
  EXPECT_FALSE(nr().resolveId("a"));
  // A reference may call an aggregate once its scope has been closed into the mission. Standing in
  // the parsed text is not enough: Inner is in kNested, but no scope was ever opened for it here.
  EXPECT_TRUE(nr().okCalledRefId("Agg"));
  EXPECT_FALSE(nr().okCalledRefId("Inner"));
}

TEST_F(Scopes, APrefixNamingTheScopeItselfNeverFallsBackToItsAggregates) {
  // A mission named Agg with a closed aggregate Agg.
  const auto top = parseOk("mission Agg { aggregate Agg { run in sequence } }");
  // The mission and its aggregate share a name, so only the parsed elements tell the two scopes
  // apart.
  const auto m = ast::as<ast::MissionType>(top->missionElem);
  const auto agg = ast::as<ast::MATypeChoiceAggregate>(m->choices.at(0))->aggregateType;
  nr().enterNamespace(m);
  nr().addDefineArg("own", scopeUnit("meter"), false, std::nullopt);
  nr().enterNamespace(agg);
  nr().addDefineArg("x", scopeUnit("meter"), false, std::nullopt);
  nr().exitNamespace();

  // Only the mission is still open, and the prefix names it. The lookup settles on the mission's
  // own settings and misses, although the closed aggregate of the same name does hold x. The
  // candidate list confirms which table was searched: it offers own, not x.
  const QidLookup r = nr().resolveQid(QID("Agg", "x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.failure().expectedList, std::vector<std::string>{"own"});
}

TEST_F(Scopes, BehaviorsAreRecordedButNeverSearched) {
  nr().enterNamespace(t_.m);
  // The behavior is entered directly under M, without opening Agg first. The resolver follows the
  // calls, not the nesting in the text, so the behavior's tables end up in M's record.
  nr().enterNamespace(t_.behavior);
  nr().addUsedSetting("speed", scopeUnit("meter_per_second"), false);
  EXPECT_EQ(nr().currentNamespaceElem().what, "behavior");
  nr().exitNamespace();

  // The prefix matches a recorded behavior exactly, yet the lookup misses and offers no
  // candidates, since the behavior tables take no part in qualified lookups.
  const QidLookup r = nr().resolveQid(QID("Helm:GoToWaypoint", "speed"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.failure().expectedList.empty());
  const AstValidationInfo info = nr().astValidationInfo();
  // The recording is still there for readers of the tables, under the behavior's full name
  // including the colon.
  const SymbolsPtr closed = info.symbols->behaviors.at("Helm:GoToWaypoint");
  EXPECT_EQ(closed->usedSettings.at("speed")->qid, QID("Helm:GoToWaypoint", "speed"));
  // A used setting goes into usedSettings alone. Only definitions fill settings, the table that
  // lookups search.
  EXPECT_TRUE(closed->settings.empty());
}

TEST_F(Scopes, UsedSettingsShareAnEntryWhereTheirUnitsAreEqual) {
  nr().enterNamespace(t_.m);
  nr().enterNamespace(t_.behavior);
  // Reads the innermost scope's table again on each call, because a later recording may replace
  // the entry under the same name.
  const auto used = [&] { return nr().stack().back().usedSettings().at("speed"); };
  nr().addUsedSetting("speed", scopeUnit("knot"), false);
  const SymbolEntryPtr first = used();
  nr().addUsedSetting("speed", scopeUnit("knot"), false);  // another record of an equal unit
  // Compares pointers: the unit record is new but equal, and the output flag is the same, so the
  // first entry is kept instead of a new one being made.
  EXPECT_EQ(used(), first);
  // The same unit name with a base unit of its own is another unit.
  nr().addUsedSetting("speed", std::make_shared<const units::UnitInfo>("knot", "meter_per_second"), false);
  // The name knot is unchanged, but the base unit now differs, so the entry is replaced. Comparing
  // units by name alone would have kept the old one.
  EXPECT_NE(used(), first);
  EXPECT_EQ(used()->unitInfo->baseUnit, "meter_per_second");
  // Returns to the plain knot and also turns the output flag on. The latest recording wins on both
  // points, so the base unit is gone again.
  nr().addUsedSetting("speed", scopeUnit("knot"), true);
  EXPECT_TRUE(used()->isOutput);
  EXPECT_EQ(used()->unitInfo->baseUnit, std::nullopt);
}

TEST_F(Scopes, MissCandidatesListTheOutermostScopeFirst) {
  nr().enterNamespace(t_.m);
  nr().addDefineArg("m1", scopeUnit("meter"), false, std::nullopt);
  nr().addDefineArg("m2", scopeUnit("meter"), false, std::nullopt);
  nr().enterNamespace(t_.agg);
  nr().addDefineArg("a1", scopeUnit("meter"), false, std::nullopt);
  nr().enterNamespace(t_.inner);
  nr().addDefineArg("i1", scopeUnit("meter"), false, std::nullopt);

  const IdLookup r = nr().resolveId("nosuch");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.failure().id, "nosuch");
  // Candidates run from the outermost scope to the innermost, the opposite of the order in which a
  // plain name is searched.
  EXPECT_EQ(r.failure().expectedList, (std::vector<std::string>{"m1", "m2", "a1", "i1"}));
}

TEST_F(Scopes, ClosingKeepsTheTopScopeAndRecordsAggregatesInTheirParent) {
  nr().enterNamespace(t_.m);
  nr().enterNamespace(t_.agg);
  nr().addDefineArg("first", scopeUnit("meter"), false, std::nullopt);
  // Files the tables holding "first" under Agg in M. The second round below closes under the same
  // name.
  nr().exitNamespace();
  // The same name again: the later tables replace the earlier ones.
  nr().enterNamespace(t_.agg);
  nr().addDefineArg("second", scopeUnit("meter"), false, std::nullopt);
  nr().exitNamespace();
  nr().exitNamespace();  // the top scope stays open
  nr().exitNamespace();

  // Of the three closes since Agg was last entered, one ended Agg and two met M as the only scope,
  // which stays on the stack. Its tables can thus still be read after the last close.
  ASSERT_EQ(nr().stack().size(), 1u);
  const AstValidationInfo info = nr().astValidationInfo();
  EXPECT_EQ(info.id, "M");
  const SymbolsPtr agg = info.symbols->aggregates.at("Agg");
  // The second closing replaced the tables whole. Had it merged them, "first" would still be here
  // beside "second".
  EXPECT_EQ(agg->settings.count("first"), 0u);
  EXPECT_EQ(agg->settings.count("second"), 1u);
}

TEST_F(Scopes, ATopLevelAggregateRecordsItselfInItsOwnTables) {
  const auto top = parseOk("aggregate T { run in sequence }");
  const auto t = ast::as<ast::AggregateType>(top->missionElem);
  nr().enterNamespace(t);
  nr().addDefineArg("v", scopeUnit("meter"), false, std::nullopt);
  // T is the only scope and has no parent to record it. Closing it files its tables under its own
  // name in its own aggregates and leaves it open.
  nr().exitNamespace();

  const AstValidationInfo info = nr().astValidationInfo();
  EXPECT_EQ(info.id, "T");
  const SymbolsPtr self = info.symbols->aggregates.at("T");
  EXPECT_EQ(self->settings.count("v"), 1u);
  // The filed tables show T as it was before the filing, so they do not list T inside themselves.
  EXPECT_TRUE(self->aggregates.empty());
}

TEST_F(Scopes, ASnapshotDoesNotSeeLaterRecordingsInTheOtherTables) {
  nr().enterNamespace(t_.m);
  // Taken before anything is recorded. The steps below then change each of the other tables once:
  // a used setting, an insert, an aggregate and a behavior. Settings have a test of their own.
  const AstValidationInfo before = nr().astValidationInfo();
  nr().addUsedSetting("z", scopeUnit("meter"), false);
  nr().addInsert("lib/Lib", "Lib", AstValidationInfo("Lib", std::make_shared<Symbols>()));
  nr().enterNamespace(t_.agg);
  nr().exitNamespace();
  nr().enterNamespace(t_.behavior);
  nr().exitNamespace();

  const Symbols& old = *before.symbols;
  // The snapshot must stay empty in all four tables, so the resolver may not go on writing into
  // tables it has already handed out.
  EXPECT_TRUE(old.usedSettings.empty());
  EXPECT_TRUE(old.inserts.empty());
  EXPECT_TRUE(old.aggregates.empty());
  EXPECT_TRUE(old.behaviors.empty());
  const Symbols& now = *nr().astValidationInfo().symbols;
  EXPECT_EQ(now.usedSettings.count("z"), 1u);
  EXPECT_EQ(now.inserts.count("Lib"), 1u);
  EXPECT_EQ(now.aggregates.count("Agg"), 1u);
  EXPECT_EQ(now.behaviors.count("Helm:GoToWaypoint"), 1u);
}

TEST_F(Scopes, ScopesThatRecordNothingStayApartFromTheOnesThatDo) {
  // Three sibling aggregates, only the middle one defines a name; then an
  // empty aggregate again, which must not see that name.
  const auto top = parseOk(
      "mission M { aggregate A { run in sequence } aggregate B { run in sequence } "
      "aggregate C { run in sequence } }");
  const auto m = ast::as<ast::MissionType>(top->missionElem);
  // Picks a sibling by its position in the text: 0 is A, 1 is B and 2 is C.
  auto aggregate = [&](size_t i) {
    return ast::as<ast::MATypeChoiceAggregate>(m->choices.at(i))->aggregateType;
  };
  nr().enterNamespace(m);
  nr().enterNamespace(aggregate(0));
  nr().exitNamespace();
  nr().enterNamespace(aggregate(1));
  nr().addDefineArg("b", scopeUnit("meter"), false, std::nullopt);
  nr().exitNamespace();
  nr().enterNamespace(aggregate(2));
  // Checked while C is still open, so the prefix names the innermost scope itself and the answer
  // comes from C's own empty table.
  EXPECT_FALSE(nr().resolveQid(QID("C", "b")));
  nr().exitNamespace();

  const Symbols& tables = *nr().astValidationInfo().symbols;
  EXPECT_TRUE(tables.settings.empty());
  EXPECT_TRUE(tables.aggregates.at("A")->settings.empty());
  EXPECT_EQ(tables.aggregates.at("B")->settings.count("b"), 1u);
  EXPECT_TRUE(tables.aggregates.at("C")->settings.empty());
  // After all three are closed, the name is reachable through B alone. An aggregate that recorded
  // nothing still has an entry in the mission, with empty settings.
  EXPECT_TRUE(nr().hasQid(QID("B", "b")));
  EXPECT_FALSE(nr().hasQid(QID("A", "b")));
}

TEST_F(Scopes, ATopLevelAggregateClosedTwiceRecordsEachStateOnce) {
  // The only scope stays open when closed: what it recorded of itself is
  // the state at that moment, never a later one.
  const auto top = parseOk("aggregate T { run in sequence }");
  const auto t = ast::as<ast::AggregateType>(top->missionElem);
  nr().enterNamespace(t);
  nr().addDefineArg("v", scopeUnit("meter"), false, std::nullopt);
  nr().exitNamespace();
  // T is still open after the close, so w goes into its live tables. The copy filed under its own
  // name keeps only v.
  nr().addDefineArg("w", scopeUnit("meter"), false, std::nullopt);

  // Holds the filed tables through a pointer of its own, so they outlive the temporary snapshot
  // they were read from.
  const SymbolsPtr self = nr().astValidationInfo().symbols->aggregates.at("T");
  EXPECT_EQ(self->settings.count("v"), 1u);
  EXPECT_EQ(self->settings.count("w"), 0u);
  EXPECT_EQ(nr().astValidationInfo().symbols->settings.count("w"), 1u);
}

TEST_F(Scopes, AnUnnamedAggregateIsRecordedUnderTheEmptyName) {
  const auto top = parseOk("mission M { aggregate { run in sequence } }");
  const auto m = ast::as<ast::MissionType>(top->missionElem);
  const auto agg = ast::as<ast::MATypeChoiceAggregate>(m->choices.at(0))->aggregateType;
  nr().enterNamespace(m);
  nr().enterNamespace(agg);
  // A snapshot describes the innermost open scope, so this has to run before the close. Afterwards
  // it would describe M.
  EXPECT_EQ(nr().astValidationInfo().id, "");
  nr().exitNamespace();
  EXPECT_TRUE(nr().okCalledRefId(""));
}

TEST_F(Scopes, InsertsAreSearchedBeforeAggregatesOfTheSameName) {
  nr().enterNamespace(t_.m);
  nr().enterNamespace(t_.agg);
  nr().addDefineArg("both", scopeUnit("second"), false, std::nullopt);
  nr().addDefineArg("onlyAgg", scopeUnit("second"), false, std::nullopt);
  nr().exitNamespace();
  auto inserted = std::make_shared<Symbols>();
  // The inserted entry differs from the aggregate's in unit, output flag and qualifier, so the
  // checks below can tell which table answered.
  inserted->settings["both"] = std::make_shared<const SymbolEntry>(QID("Lib", "both"), scopeUnit("meter"),
                                                                   true, std::nullopt, nullptr);
  // Registers the insert under the name Agg, which the closed aggregate already uses. The tables
  // inside still carry their own name, Lib.
  nr().addInsert("lib/Lib", "Agg", AstValidationInfo("Lib", inserted));

  const QidLookup both = nr().resolveQid(QID("Agg", "both"));
  ASSERT_TRUE(both);
  EXPECT_EQ(both.value()->unitInfo->name, "meter");
  EXPECT_TRUE(both.value()->isOutput);
  // The entry comes from the insert but is qualified by the name used in the lookup, Agg, not by
  // the Lib it was recorded with.
  EXPECT_EQ(both.value()->qid, QID("Agg", "both"));
  // A name the insert lacks does not end the search: the aggregate of the same name is tried next
  // and answers in seconds.
  const QidLookup onlyAgg = nr().resolveQid(QID("Agg", "onlyAgg"));
  ASSERT_TRUE(onlyAgg);
  EXPECT_EQ(onlyAgg.value()->unitInfo->name, "second");
  // Neither record displaces the other. Both stay listed under Agg, and only the search order
  // decides between them.
  EXPECT_EQ(nr().getAllInserts().at("Agg").first, "lib/Lib");
  EXPECT_EQ(nr().getAllAggregates().count("Agg"), 1u);
}

TEST_F(Scopes, AnInsertKeepsWhatItsTablesPointIntoAliveAsLongAsTheTables) {
  // Observes the object without owning it, so expiry shows exactly when the last owner has gone.
  std::weak_ptr<const std::string> watch;
  nr().enterNamespace(t_.m);
  {
    // The local pointer dies with this block. After it, only what addInsert stored can keep the
    // object alive.
    auto innerResult = std::make_shared<const std::string>("the inserted compile");
    watch = innerResult;
    nr().addInsert("lib/Lib", "Lib", AstValidationInfo("Lib", std::make_shared<Symbols>()), innerResult);
  }
  EXPECT_FALSE(watch.expired());
  SymbolsPtr kept = nr().astValidationInfo().symbols;
  // Destroys the resolver while the snapshot's tables live on. The object must survive this,
  // because the tables may point into it.
  nr_.reset();
  EXPECT_FALSE(watch.expired());
  // Drops the last holder of the tables. Expiry here proves that nothing else kept the object, so
  // ownership has no cycle.
  kept.reset();
  EXPECT_TRUE(watch.expired());
}

TEST_F(Scopes, ADefinitionGetsItsAnnotationBeforeItIsRecorded) {
  auto source = makeSource(std::string(kNested), "M.orvalin");
  // The first argument in kNested is x = 1 m, the same name that is recorded below. The source
  // holds the same text that was parsed, so token positions fit it.
  const auto def = (*t_.m->defineArgs)->args.at(0);
  nr().enterNamespace(t_.m);
  nr().addDefineArg("x", scopeUnit("meter"), false, std::nullopt, def, source);

  ASSERT_EQ(source->smarts().size(), 1u);
  // The cast gives null for any other kind of annotation, and the next line stops the test before
  // the pointer is used.
  const auto* smart = dynamic_cast<const SmartDefineArg*>(source->smarts().front().get());
  ASSERT_NE(smart, nullptr);
  EXPECT_EQ(smart->preamble, " in mission `M`");
  const SymbolEntryPtr recorded = nr().resolveId("x").value();
  EXPECT_EQ(recorded->smartDefinition, source->smarts().front());
  // The links are compared by pointer: the entry holds the very annotation attached to the source,
  // and the definition node holds the very entry that lookups return.
  EXPECT_EQ(def->symbolEntryOpt, recorded);
  // A definition also counts as a used setting, and both tables share the one entry.
  EXPECT_EQ(nr().astValidationInfo().symbols->usedSettings.at("x"), recorded);
}

TEST_F(Scopes, ASnapshotDoesNotSeeLaterRecordings) {
  nr().enterNamespace(t_.m);
  nr().addDefineArg("x", scopeUnit("meter"), false, std::nullopt);
  const AstValidationInfo before = nr().astValidationInfo();
  nr().addDefineArg("y", scopeUnit("meter"), false, std::nullopt);
  EXPECT_EQ(before.symbols->settings.size(), 1u);
  EXPECT_EQ(nr().astValidationInfo().symbols->settings.size(), 2u);
  // Equality of two snapshots looks at their tables, so one added name is enough to make them
  // differ.
  EXPECT_FALSE(before == nr().astValidationInfo());
}

TEST_F(Scopes, ViolatedPreconditionsAreInternalErrors) {
  EXPECT_FALSE(nr().resolveId("x"));  // no scope: an empty miss
  EXPECT_FALSE(nr().okCalledRefId("x"));
  try {
    // Unlike the two lookups above, closing with no open scope is an error, not a quiet miss.
    nr().exitNamespace();
    FAIL() << "closed a scope that was never opened";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "requirement failed");
  }
  nr().enterNamespace(t_.m);
  try {
    (void)nr().resolveId("a:b");
    // A name with a colon has to go through the qualified lookup. The plain one throws and names
    // the offending id in its message.
    FAIL() << "plain lookup accepted a colon";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "requirement failed: :resolveId: id=a:b");
  }
}

}  // namespace
