// Behavior statements and their blocks, in the case table of
// StatementTestUtil.h; the accumulators they feed are in BehaviorAccumulatorTest.
#include <gtest/gtest.h>

#include "StatementTestUtil.h"

namespace orvalin {
namespace {

using grammartest::cat;
using grammartest::kOperandStart;
using stmttest::Case;
using stmttest::fails;
using stmttest::kCommitted;
using stmttest::kUncommitted;
using stmttest::ok;
using stmttest::StatementCase;

// Start of the expected block text for a block whose run clause is "run in parallel". The first
// dash stands for the absent description and the dash after the run group for the absent break or
// timeout; the row with '''hold''' fills both places and so writes its tree out in full. The
// trailing comma lets the settings list follow directly. It has to stay above kBehaviorCases: both
// are filled at start-up in order of definition, and the rows already read this string.
const std::string kBlockPar = "BehaviorBlock({,-,RunInGroup(run,RunInParallel(in,parallel)),-,";
// Builds the expected tree of a whole behavior statement in parallel mode. The id2 argument is
// either a dash or the full printed id clause, such as IdGetsString(id,=,"leg"), and settings is
// the printed list with its square brackets, "[]" when there are none, since nothing is added
// around either.
std::string behavior(const std::string& id, const std::string& id2, const std::string& settings) {
  // The tail closes the brace, then BehaviorBlock, Behavior and MATypeChoiceBehavior. With
  // "Helm:TrackLine", "-" and "[]" the end reads "-,[],})))".
  return "MATypeChoiceBehavior(Behavior(behavior," + id + "," + id2 + "," + kBlockPar + settings + ",})))";
}
// Expected tree for a text made by inTrack(). The behavior name here and the one there have to
// stay equal, or every successful row that pairs the two fails.
std::string track(const std::string& settings) { return behavior("Helm:TrackLine", "-", settings); }
// Source text for one or more settings inside a block that is otherwise valid, so that a failure
// can come only from the settings given. The argument goes in unchanged and may hold line ends or
// a closing brace of its own: with "set\n}" the block meets that brace at 4:1 and the one added
// here is not reached.
std::string inTrack(const std::string& settings) {
  return "behavior Helm:TrackLine {\n  run in parallel\n  " + settings + "\n}";
}

// Once the keyword "behavior" has been read, failures are expected to be committed; "Behavior" and
// "behaviorX" fail at 1:1 uncommitted, leaving other statements to be tried. A row may fail later
// than its mistake: "outputarg total = x" is read as a plain setting named outputarg with the
// value total, so it fails at the "=" in 3:19. A position may also be the blank before the
// offending text, as in "set = 1 m", reported at 3:6.
const Case kBehaviorCases[] = {
    // ---- the statement ---------------------------------------------------------------
    ok("stmt", "behavior Helm:TrackLine { run in parallel }", track("[]"), ""),
    ok("stmt", "behavior Helm:TrackLine id = \"leg\" { run in parallel }",
       behavior("Helm:TrackLine", "IdGetsString(id,=,\"leg\")", "[]"), ""),
    ok("stmt", "behavior\n  Pilot:Loiter # circle\n  {\n    run in parallel\n  }",
       behavior("Pilot:Loiter", "-", "[]"), ""),
    fails("stmt", "behavior {", "1:9", kCommitted, {"<:behaviorId"}),
    fails("stmt", "behavior", "1:9", kCommitted,
          {"[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\":\"",
           "<:behaviorId"}),
    fails("stmt", "behavior Helm:TrackLine id \"x\" { run in parallel }", "1:28", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"=\""}),
    fails("stmt", "behavior Helm:TrackLine idle { run in parallel }", "1:25", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"{\""}),
    fails("stmt", "behavior Helm:TrackLine", "1:24", kCommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\":\"", "[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "\"id\"",
           "\"{\""}),
    fails("stmt", "Behavior Helm:TrackLine { run in parallel }", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"assign\"", "\"touch\"", "\"aggregate\"", "\"behavior\"", "\"call\"",
           "\"insert\"", "\"readData\"", "\"readDatum\"", "\"sendData\"", "\"syslog\"", "\"macro\""}),
    fails("stmt", "behaviorX Helm:TrackLine { run in parallel }", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"assign\"", "\"touch\"", "\"aggregate\"", "\"call\"", "\"insert\"",
           "\"readData\"", "\"readDatum\"", "\"sendData\"", "\"syslog\"", "\"macro\""}),

    // ---- the block --------------------------------------------------------------------
    ok("stmt",
       "behavior Pilot:Loiter {\n  '''hold'''\n  run in sequence repeat = 2\n  timeout duration = P5M\n}",
       "MATypeChoiceBehavior(Behavior(behavior,Pilot:Loiter,-,BehaviorBlock({,'''hold''',"
       "RunInGroup(run,RunInSequence(in,sequence,RepeatGetsChoice(repeat,=,RepeatType(-,2)))),"
       "EndRunGroupTimeout(TimeoutType(timeout,DurationType(duration,=,P5M),-)),[],})))",
       ""),
    fails("stmt", "behavior Helm:TrackLine { }", "1:27", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"'''\"", "\"\\\"\\\"\\\"\"", "\"run\""}),
    fails("stmt", "behavior Helm:TrackLine { '''d''' set speed = 1 m/s }", "1:35", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"run\""}),
    fails("stmt", "behavior Helm:TrackLine { in parallel }", "1:27", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"'''\"", "\"\\\"\\\"\\\"\"", "\"run\""}),
    ok("stmt", inTrack("set speed = 1.5 m/s"), track("[SettingTypeChoice1set(set,speed,=,1.5 m/s)]"), ""),
    ok("stmt", inTrack("set Ctl:depth = 2 m"), track("[SettingTypeChoice1set(set,Ctl:depth,=,2 m)]"), ""),
    fails("stmt", inTrack("set = 1 m"), "3:6", kCommitted, {"<:settingIdentifier:Helm:TrackLine"}),
    fails("stmt", inTrack("set\n}"), "4:1", kCommitted,
          {"[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\"", "<:settingIdentifier:Helm:TrackLine"}),
    fails("stmt", inTrack("set x[1] = 1 m"), "3:8", kCommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\"", "[ \\t\\n]", "\"#\"", "\":\"", "\"=\""}),
    fails("stmt", inTrack("set speed 1 m/s"), "3:13", kCommitted, {"[ \\t\\n]", "\"#\"", "\":\"", "\"=\""}),
    fails("stmt", inTrack("set speed ="), "4:1", kCommitted, cat({"[ \\t\\n]", "\"#\""}, kOperandStart)),
    ok("stmt", inTrack("outputArg total = result"),
       track("[SettingTypeChoice1outputArg(outputArg,total,=,result)]"), ""),
    ok("stmt", inTrack("outputArg total[2] = Helm:result"),
       track("[SettingTypeChoice1outputArg(outputArg,total[2],=,Helm:result)]"), ""),
    fails("stmt", inTrack("outputArg = x"), "3:12", kCommitted, {"<:outputArgIdentifier"}),
    fails("stmt", inTrack("outputArg total = }"), "3:20", kCommitted, {"<:outputArgRhs:Helm:TrackLine"}),
    fails("stmt", inTrack("outputArg total = x[1]"), "3:22", kCommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\"", "[ \\t\\n]", "\"#\"", "\":\"", "\"set\"",
           "\"outputArg\"", "\"}\""}),
    fails("stmt", inTrack("outputarg total = x"), "3:19", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\"set\"", "\"outputArg\"", "[a-z]", "[A-Z]", "\"_\"",
           "\"$\"", "\"}\""}),
    ok("stmt", inTrack("direction ccw"), track("[SettingTypeChoice2(direction,IdStrIdExpression(ccw))]"), ""),
    ok("stmt", inTrack("lineName \"north line\""),
       track("[SettingTypeChoice2(lineName,IdStrString(\"north line\"))]"), ""),
    // No separator between settings, and line ends carry no meaning.
    ok("stmt", inTrack("set speed = 1 m/s lineName \"a\" outputArg e = err\n  direction\n  cw"),
       track("[SettingTypeChoice1set(set,speed,=,1 m/s), SettingTypeChoice2(lineName,"
             "IdStrString(\"a\")), SettingTypeChoice1outputArg(outputArg,e,=,err), "
             "SettingTypeChoice2(direction,IdStrIdExpression(cw))]"),
       ""),
    // A plain setting with "=" (the keyword "set" left out) ends the settings.
    fails("stmt", inTrack("speed = 1 m/s"), "3:3", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"break\"", "\"timeout\"", "\"set\"", "\"outputArg\"", "\"}\""}),
    // The setting-name label carries the behavior's name, whatever it is.
    fails("stmt", "behavior A_1:B:c { run in parallel set }", "1:39", kCommitted,
          {"<:settingIdentifier:A_1:B:c"}),
};

// One test is made per row, named Behaviors/StatementCase followed by the test name and the row's
// index from 0. Inserting a row therefore renumbers those after it, which matters to saved test
// filters.
INSTANTIATE_TEST_SUITE_P(Behaviors, StatementCase, ::testing::ValuesIn(kBehaviorCases));

}  // namespace
}  // namespace orvalin
