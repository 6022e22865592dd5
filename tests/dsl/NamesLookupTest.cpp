// Lookups beyond the scopes, over both providers of the vehicle application:
// prefixed names, units, mission scripts, behaviors and their settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "NamesTestSupport.h"
#include "core/dsl/NameResolver.h"
#include "core/info/skarvo/units/UnitMan.h"
#include "core/session/Missions.h"

using namespace orvalin;
using namespace orvalin::dsl;
using namespace orvalin::namestest;

namespace {

using Names = std::vector<std::string>;

// Compared as a vector, so the order counts: the universals are offered in this order, which is
// not alphabetical, and without the "Universal:" prefix.
const Names kUniversals = {"depth",
                           "altitude",
                           "latitude",
                           "longitude",
                           "heading",
                           "pitch",
                           "roll",
                           "speed",
                           "water_temperature",
                           "salinity",
                           "sound_speed",
                           "battery_charge",
                           "time_since_dive",
                           "mission_elapsed_time",
                           "acoustic_receive_time",
                           "abort_requested"};

// The names whose text starts with "Helm:GoToWaypoint", in sorted order: the behavior itself and
// its six elements. Unlike the universals, they are offered with their prefix.
const Names kGoToWaypoint = {"Helm:GoToWaypoint",          "Helm:GoToWaypoint.arrivalRadius",
                             "Helm:GoToWaypoint.arrived",  "Helm:GoToWaypoint.bearing",
                             "Helm:GoToWaypoint.latitude", "Helm:GoToWaypoint.longitude",
                             "Helm:GoToWaypoint.speed"};

units::UnitPtr unit(const std::string& name) { return std::make_shared<const units::UnitInfo>(name); }

class Lookups : public BothProviders {
 protected:
  // The base runs first because the resolver is built from kb_. The test framework makes a new
  // fixture object for each test, so namespaces and symbols from one test never reach the next.
  void SetUp() override {
    BothProviders::SetUp();
    nr_ = std::make_unique<NameResolver>(kb_);
  }
  NameResolver& nr() { return *nr_; }
  std::unique_ptr<NameResolver> nr_;
};

NAMES_BOTH_PROVIDERS(Lookups);

TEST_P(Lookups, PrefixedNamesFromEverySource) {
  // A mission named Helm defining a name that is also an element, and one
  // named Pilot defining a name that is also a vehicle definition.
  const auto top = parseOk("mission Helm { aggregate Pilot { run in sequence } }");
  const auto m = ast::as<ast::MissionType>(top->missionElem);
  const auto agg = ast::as<ast::MATypeChoiceAggregate>(m->choices.at(0))->aggregateType;
  // The open namespace supplies the prefix, so "local" added here is found as Helm:local.
  nr().enterNamespace(m);
  // The dot is part of the argument's name, which makes its qualified name equal to that of the
  // element Helm:GoToWaypoint.arrived. The units tell the two apart: second for the symbol, bool
  // for the element.
  nr().addDefineArg("GoToWaypoint.arrived", unit("second"), false, std::nullopt);
  nr().addDefineArg("local", unit("second"), false, std::nullopt);
  nr().enterNamespace(agg);
  nr().addDefineArg("Ascend", unit("meter"), false, std::nullopt);
  // The aggregate is closed again before the lookups, so Pilot:Ascend must be found by its prefix
  // even though its namespace is no longer open.
  nr().exitNamespace();

  struct Case {
    QID qid;
    bool isArg;
    units::UnitInfo unit;
  };
  const std::vector<Case> cases = {
      {{"Universal", "depth"}, false, units::UnitInfo("unknownUnits")},
      // The element wins over the mission symbol; its unit is the lower-cased id.
      {{"Helm", "GoToWaypoint.arrived"}, false, units::UnitInfo("bool")},
      {{"Helm", "GoToWaypoint.speed"}, false, units::UnitInfo("meter_per_second")},
      {{"Helm", "local"}, true, units::UnitInfo("second")},
      // The mission symbol wins over the vehicle definition.
      {{"Pilot", "Ascend"}, true, units::UnitInfo("meter")},
      // Vehicle definitions without unit type read "unknownUnits".
      {{"Pilot", "Abort"}, false, units::UnitInfo("unknownUnits")},
      {{"Nav", "Gps"}, false, units::UnitInfo("unknownUnits")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qid.toString());
    const PrefixedLookup r = nr().resolvePrefixedId(c.qid);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->isArg, c.isArg);
    EXPECT_EQ(*r->se->unitInfo, c.unit);
    EXPECT_EQ(r->se->qid, c.qid);
    // Entries made from vehicle data rather than from a mission carry no output flag, no array
    // information and no definition annotation.
    if (!c.isArg) {
      EXPECT_FALSE(r->se->isOutput);
      EXPECT_FALSE(r->se->arrayInfo);
      EXPECT_EQ(r->se->smartDefinition, nullptr);
    }
  }
}

TEST_P(Lookups, APrefixedNameFoundBeforeASymbolOfItStillGivesWayToIt) {
  // Pilot:Ascend is a vehicle definition until the aggregate Pilot defines
  // Ascend; the element Helm:GoToWaypoint.arrived wins before and after.
  const auto top = parseOk("mission Helm { aggregate Pilot { run in sequence } }");
  const auto m = ast::as<ast::MissionType>(top->missionElem);
  const auto agg = ast::as<ast::MATypeChoiceAggregate>(m->choices.at(0))->aggregateType;
  const QID ascend("Pilot", "Ascend");
  const QID arrived("Helm", "GoToWaypoint.arrived");
  nr().enterNamespace(m);

  // Asked before any symbol exists, so the vehicle definition is the only possible answer and the
  // resolver has a chance to remember it.
  const PrefixedLookup def = nr().resolvePrefixedId(ascend);
  ASSERT_TRUE(def);
  EXPECT_FALSE(def->isArg);
  const PrefixedLookup element = nr().resolvePrefixedId(arrived);
  ASSERT_TRUE(element);
  EXPECT_FALSE(element->isArg);
  // Asked again: the same entry, not one more record per use.
  EXPECT_EQ(nr().resolvePrefixedId(ascend)->se, def->se);
  // These compare pointers, not contents, so an equal but newly built entry would fail.
  EXPECT_EQ(nr().resolvePrefixedId(arrived)->se, element->se);
  EXPECT_EQ(nr().resolvePrefixedId(QID("Universal", "depth"))->se,
            nr().resolvePrefixedId(QID("Universal", "depth"))->se);

  // Both names have been looked up by now. If remembered entries were consulted ahead of the
  // mission symbols, Pilot:Ascend would go on naming the vehicle definition after the aggregate
  // defines it.
  nr().addDefineArg("GoToWaypoint.arrived", unit("second"), false, std::nullopt);
  nr().enterNamespace(agg);
  nr().addDefineArg("Ascend", unit("meter"), false, std::nullopt);
  nr().exitNamespace();

  const PrefixedLookup symbol = nr().resolvePrefixedId(ascend);
  ASSERT_TRUE(symbol);
  EXPECT_TRUE(symbol->isArg);
  EXPECT_EQ(symbol->se->unitInfo->name, "meter");
  const PrefixedLookup stillElement = nr().resolvePrefixedId(arrived);
  ASSERT_TRUE(stillElement);
  EXPECT_FALSE(stillElement->isArg);
  // The mission's symbol of the same name has the unit second, so bool proves that the element was
  // chosen.
  EXPECT_EQ(*stillElement->se->unitInfo, units::UnitInfo("bool"));
}

TEST_P(Lookups, UnresolvedPrefixedNamesAndTheirCandidates) {
  const auto top = parseOk("mission Universal { }");
  nr().enterNamespace(ast::as<ast::MissionType>(top->missionElem));
  // Gives Universal:nosuch a matching mission symbol. The lookup must fail all the same, which
  // shows that the Universal prefix does not fall through to symbols.
  nr().addDefineArg("nosuch", unit("second"), false, std::nullopt);

  Names helm;
  Names science;
  Names pilot;
  for (const info::KelvaneDef& d : nr().allKelvaneDefs()) {
    const std::string s = d.qid.toString();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The one-letter "S" thereby collects Science:SampleWater among others.
    if (s.rfind("Helm", 0) == 0) helm.push_back(s);
    if (s.rfind("S", 0) == 0) science.push_back(s);
    if (s.rfind("Pilot", 0) == 0) pilot.push_back(s);
  }
  // The resolver offers definitions in sorted order, while allKelvaneDefs() is not relied on for
  // any order here.
  for (Names* v : {&helm, &science, &pilot}) std::sort(v->begin(), v->end());
  // Pins the size of the list, so an empty or shortened table cannot make the comparison below
  // succeed unnoticed.
  ASSERT_EQ(helm.size(), 23u);

  struct Case {
    QID qid;
    Names candidates;
  };
  // Candidates are narrowed by the text before the dot first: Helm:GoToWaypoint.nosuch offers the
  // seven names starting with "Helm:GoToWaypoint". For Helm:Nosuch.x nothing starts with
  // "Helm:Nosuch", so the search widens to "Helm". A name without a dot starts at that wider step.
  const std::vector<Case> cases = {
      // Only the universals, even though the mission Universal defines nosuch.
      {{"Universal", "nosuch"}, kUniversals},
      // Lower case is no universal prefix, and no definition starts with it.
      {{"universal", "depth"}, {}},
      {{"Helm", "GoToWaypoint.nosuch"}, kGoToWaypoint},
      // Nothing shares the dot prefix: everything under the colon prefix.
      {{"Helm", "Nosuch.x"}, helm},
      {{"Pilot", "nosuch"}, pilot},
      // The prefix is compared as text, not as a module name.
      {{"S", "x"}, science},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.qid.toString());
    const PrefixedLookup r = nr().resolvePrefixedId(c.qid);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.failure().qid, c.qid);
    EXPECT_EQ(r.failure().expectedList, c.candidates);
  }
}

TEST_P(Lookups, UnitsByNameOrAbbreviationInExactCase) {
  struct Case {
    std::string name;
    std::optional<std::string> unitName;
  };
  // Letter case decides: "m" finds meter, while "M" and "Meter" find nothing. An abbreviation
  // resolves to the unit's full name.
  const std::vector<Case> cases = {
      {"meter", "meter"},      {"m", "meter"},      {"km", "kilometer"},
      {"Meter", std::nullopt}, {"M", std::nullopt}, {"nosuch", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UnitLookup r = nr().validateUnits(c.name);
    ASSERT_EQ(r.found(), c.unitName.has_value());
    if (c.unitName) {
      EXPECT_EQ(r->name, *c.unitName);
    } else {
      // A miss carries the full list of accepted ids, names and abbreviations together. Equal
      // sizes of the set and the list mean that no id occurs twice.
      const Names ids = r.failure();
      EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
      EXPECT_NE(std::find(ids.begin(), ids.end(), "meter"), ids.end());
      EXPECT_NE(std::find(ids.begin(), ids.end(), "m"), ids.end());
      EXPECT_EQ(ids, kb_->unitMan().getAllUnitIds());
    }
  }
}

TEST_P(Lookups, BehaviorsByExactId) {
  const BehaviorLookup found = nr().resolveBehavior("Helm:GoToWaypoint");
  ASSERT_TRUE(found);
  EXPECT_EQ(found.value()->behaviorId(), "Helm:GoToWaypoint");
  // Six definitions, one for each name in kGoToWaypoint except the behavior itself.
  EXPECT_EQ(found.value()->behaviorDefs().size(), 6u);
  // Outputs are listed by bare name, whereas isOutputUri below expects the full id with behavior
  // and prefix.
  EXPECT_EQ(found.value()->outputUris(), (Names{"arrived", "bearing"}));
  // Every call makes a new record.
  EXPECT_NE(found.value(), nr().resolveBehavior("Helm:GoToWaypoint").value());

  // Only the letter case differs from the id found above, and that is enough for a miss. The
  // candidates are not narrowed by the text asked for: they come from several modules, in sorted
  // order.
  const BehaviorLookup missed = nr().resolveBehavior("helm:gotowaypoint");
  ASSERT_FALSE(missed);
  EXPECT_EQ(missed.failure().id, "helm:gotowaypoint");
  EXPECT_EQ(missed.failure().expectedList,
            (Names{"Comms:SendStatus", "Helm:GoToWaypoint", "Helm:TrackLine", "Pilot:Abort", "Pilot:Ascend",
                   "Pilot:DepthEnvelope", "Pilot:Loiter", "Science:SampleWater"}));

  struct OutputCase {
    std::string id;
    bool output;
  };
  // An id counts as an output only if it names one of this behavior's own outputs in full. speed
  // is a setting but no output, TrackLine.arrived belongs to another behavior, and a further ".x"
  // after a valid output no longer matches.
  const std::vector<OutputCase> outputs = {
      {"Helm:GoToWaypoint.arrived", true}, {"Helm:GoToWaypoint.speed", false},
      {"Helm:GoToWaypoint.nosuch", false}, {"Helm:TrackLine.arrived", false},
      {"Helm:GoToWaypoint", false},        {"Helm:GoToWaypoint.arrived.x", false},
  };
  for (const OutputCase& c : outputs) EXPECT_EQ(found.value()->isOutputUri(c.id), c.output) << c.id;

  // A behavior its component table does not cover has no outputs at all.
  const BehaviorLookup abort = nr().resolveBehavior("Pilot:Abort");
  ASSERT_TRUE(abort);
  // An empty element list is a valid state of a behavior that was found, not a failed lookup.
  EXPECT_TRUE(abort.value()->elementUris().empty());
  EXPECT_FALSE(abort.value()->isOutputUri("Pilot:Abort.done"));
}

TEST_P(Lookups, BehaviorSettingsInTheirForms) {
  const auto top = parseOk(R"(mission M {
  behavior Helm:GoToWaypoint {
    run in sequence
    set speed = 1 m/s
    set GoToWaypoint.speed = 1 m/s
    set Helm:GoToWaypoint.speed = 1 m/s
    set Other:GoToWaypoint.speed = 1 m/s
    set Charlie.speed = 1 m/s
    set GoToWaypoint.speed.max = 1 m/s
    set Other:speed = 1 m/s
    set nosuch = 1 m/s
  }
})");
  const auto m = ast::as<ast::MissionType>(top->missionElem);
  const auto b = ast::as<ast::MATypeChoiceBehavior>(m->choices.at(0))->behavior;
  // Works only for entries written with `set`, as all of them are here. Index 0 is `set speed`,
  // since `run in sequence` is not among the settings.
  const auto setting = [&](size_t i) -> const ast::IdExpression& {
    return *ast::as<ast::SettingTypeChoice1set>(b->block->settings.at(i))->id;
  };
  // Only the mission is open at this point; the behavior is entered after the first lookup, so the
  // same setting is tried on both sides of that step.
  nr().enterNamespace(m);
  // Outside a behavior's scope nothing resolves and nothing is offered.
  const SettingLookup outside = nr().resolveBehaviorSetting(setting(0));
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.failure(), (NotResolved{"speed", {}}));

  // Entering the behavior node is enough for its settings to resolve; this test does not assign
  // resolvedBehavior.
  nr().enterNamespace(b);
  // Bare names in sorted order. The outputs arrived and bearing are offered too, not just the
  // settings that take a value.
  const Names candidates = {"arrivalRadius", "arrived", "bearing", "latitude", "longitude", "speed"};
  struct Case {
    size_t entry;
    bool found;
    std::string text;  // the identifier text a miss names
  };
  // With a dot, the part before it must name the behavior, so Charlie.speed fails, and a colon
  // prefix must match as well, so Other:GoToWaypoint.speed fails. The miss then names the text
  // without its colon prefix, "GoToWaypoint.speed".
  const std::vector<Case> cases = {
      {0, true, ""},
      {1, true, ""},
      {2, true, ""},
      {3, false, "GoToWaypoint.speed"},
      {4, false, "Charlie.speed"},
      {5, false, "GoToWaypoint.speed.max"},
      // Without a dot the colon prefix is not compared.
      {6, true, ""},
      {7, false, "nosuch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(setting(c.entry).fullId());
    const SettingLookup r = nr().resolveBehaviorSetting(setting(c.entry));
    ASSERT_EQ(r.found(), c.found);
    if (c.found) {
      // The short and the prefixed spellings lead to the same record: the bare symbol and the full
      // id.
      EXPECT_EQ(r->symbol, "speed");
      EXPECT_EQ(r->resolvedId, "Helm:GoToWaypoint.speed");
    } else {
      EXPECT_EQ(r.failure(), (NotResolved{c.text, candidates}));
    }
  }
}

TEST_P(Lookups, LookupsLogWhatTheyResolve) {
  const auto top = parseOk(R"(mission M {
  behavior Helm:GoToWaypoint {
    run in sequence
    set Helm:GoToWaypoint.speed = 1 m/s
  }
})");
  const auto m = ast::as<ast::MissionType>(top->missionElem);
  const auto b = ast::as<ast::MATypeChoiceBehavior>(m->choices.at(0))->behavior;
  const auto& id = *ast::as<ast::SettingTypeChoice1set>(b->block->settings.at(0))->id;
  nr().enterNamespace(m);
  nr().enterNamespace(b);
  // Created after the namespaces are entered, right before the two lookups whose messages are
  // wanted. Their results are discarded, as only the log matters here.
  CaptureDebugLog log;
  (void)nr().resolvePrefixedId(QID("Nav", "Gps.latitude"));
  (void)nr().resolveBehaviorSetting(id);
  const std::string text = log.str();
  // Searched for as parts of the log, so other messages around them do no harm. The second text
  // spans two lines, which must follow each other directly.
  for (const std::string line :
       {"resolvePrefixedId: qid=Nav:Gps.latitude\n",
        "resolveBehaviorSetting: behaviorId=`Helm:GoToWaypoint` idExpr=`Helm:GoToWaypoint.speed`\n"
        "moduleName=`Helm` simpleBehaviorId=`GoToWaypoint` preDotId=`GoToWaypoint`\n"})
    EXPECT_NE(text.find(line), std::string::npos) << text;
}

TEST_P(Lookups, MissionScriptsThroughTheRegistry) {
  // The resolver is not handed this registry, so the instance must exist before the first script
  // lookup. The body runs once per provider and creates it anew each time.
  core::Missions::createInstance(std::string(ORVALIN_SOURCE_DIR) + "/testdata/skarvo-app/Missions", true);
  const ScriptLookup found = nr().resolveMissionScript("SurveyLeg");
  ASSERT_TRUE(found);
  // The position 0 makes this a test of how the text starts, so leading blanks or comments would
  // fail it.
  EXPECT_EQ(found->text.rfind("mission SurveyLeg {", 0), 0u);
  EXPECT_EQ(found->text.back(), '}');  // trimmed
  EXPECT_TRUE(nr().resolveMissionScript("SurveyLeg.orvalin"));

  // A missing script fails with the name asked for and an empty candidate list, unlike behaviors
  // and units, which offer alternatives.
  const ScriptLookup missing = nr().resolveMissionScript("lib/Nowhere");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.failure(), (NotResolved{"lib/Nowhere", {}}));
}

}  // namespace
