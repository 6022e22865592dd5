// One table of statement cases: a text read with the statement choice (or
// the test-code block, or a statement list), and what must come of it: the
// tree (compact form of GrammarTestUtil) and the text left unread, or the
// failure's line:column, whether it was final, and every expected item
// listed there, in the order in which they were attempted.
#include <gtest/gtest.h>

#include "GrammarTestUtil.h"
#include "StatementTestUtil.h"

namespace orvalin {
namespace {

using grammartest::cat;
using grammartest::kOperandStart;
using grammartest::Outcome;
using stmttest::Case;
using stmttest::fails;
using stmttest::kCommitted;
using stmttest::kUncommitted;
using stmttest::ok;
using stmttest::StatementCase;

// The run group most cases use, as the summary prints it.
const std::string kPar = "RunInGroup(-,RunInParallel(in,parallel))";
// The counterpart for "in sequence", with one more field than the parallel form. A dash prints
// where an optional part is absent: "assign in parallel x = 1 m" has dashes where the id clause
// and the two braces would stand. Rows splice these strings into the expected tree, so a change in
// how a run group prints is made here once. They are std::string and not plain literals because
// the rows join them to literals with +, which two literals do not support.
const std::string kSeq = "RunInGroup(-,RunInSequence(in,sequence,-))";

// The eleven keywords in the order in which the statement choice tries them, quotes included, as a
// literal appears in an expected list. A word that begins with one of them drops that keyword from
// the list, so the rows for assignX, assign.x and readDatumX spell their lists out. readDatumX
// drops only "readDatum": "readData" differs from it at the eighth letter and stays listed. A new
// statement keyword therefore goes here, at its place in the order, and into those three rows.
// This must stay defined above the table, which copies it while being initialized.
const std::vector<std::string> kStatementKeywords = {
    "\"assign\"",   "\"touch\"",     "\"aggregate\"", "\"behavior\"", "\"call\"", "\"insert\"",
    "\"readData\"", "\"readDatum\"", "\"sendData\"",  "\"syslog\"",   "\"macro\""};

// The whitespace and comment items tried before a token, then `items`.
std::vector<std::string> afterTrivia(const std::vector<std::string>& items) {
  // These are the printed names of the two items, not the characters they match: the doubled
  // backslashes leave a backslash and a letter in the string, where a real tab or newline would
  // not match the message. Blank space comes before the comment sign because it is tried first.
  std::vector<std::string> out = {"[ \\t\\n]", "\"#\""};
  // The items go in after the two above and keep their own order, since the lists are given in the
  // order of the attempts. For the eleven statement keywords the result has thirteen entries. Rows
  // in which a token could still have gone on, such as a name followed by a comma, have items
  // ahead of the blank space and so write their lists by hand.
  out.insert(out.end(), items.begin(), items.end());
  return out;
}

// Lines and columns count from 1, and a newline starts the column again, so the brace in "call #
// why\n}" is at 2:1. Input that ends too early fails one past its last character: "assign in
// parallel x =" has 22 characters and fails at 1:23. Where a blank stands before the refused
// token, the position may be that of the blank, with nothing listed: "priorityHere = maybe" fails
// at column 32, the blank, with an empty list, while "priorityHere =maybe" fails at column 32, the
// m, and lists "true" and "false". A blank added to a source can thus change both position and
// list.
const Case kStatementCases[] = {
    // ---- the statement choice ---------------------------------------------------
    fails("stmt", "}", "1:1", kUncommitted, afterTrivia(kStatementKeywords)),
    fails("stmt", "Assign in parallel x = 1 m", "1:1", kUncommitted, afterTrivia(kStatementKeywords)),
    fails("stmt", "assignX in parallel x = 1 m", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"touch\"", "\"aggregate\"", "\"behavior\"", "\"call\"", "\"insert\"",
           "\"readData\"", "\"readDatum\"", "\"sendData\"", "\"syslog\"", "\"macro\""}),
    fails("stmt", "assign.x in parallel", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"touch\"", "\"aggregate\"", "\"behavior\"", "\"call\"", "\"insert\"",
           "\"readData\"", "\"readDatum\"", "\"sendData\"", "\"syslog\"", "\"macro\""}),
    fails("stmt", "readData }", "1:10", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"id\"", "\"strategy\"", "\"{\""}),
    fails("stmt", "assign$x = 1 m", "1:7", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"id\"", "\"in\"", "\"when\"", "\"while\""}),
    ok("stmt", "readDatum { x }", "MATypeChoiceReadDatum(ReadDatumType(readDatum,-,-,{,-,-,x,}))", ""),
    ok("stmt", "readData{ x }", "MATypeChoiceReadData(ReadDataType(readData,-,-,{,-,-,-,-,[x],}))", ""),
    fails("stmt", "readDatum{ x y }", "1:14", kCommitted, {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\"}\""}),
    ok("list", "assign in parallel x = 1 m touch in parallel x\n  syslog \"a\"",
       "[MATypeChoiceAssign(AssignType(assign,-," + kPar +
           ",-,[(x, =, 1 m)],-)), "
           "MATypeChoiceTouch(TouchType(touch,-," +
           kPar +
           ",-,[x],-)), "
           "MATypeChoiceSysLog(SyslogType(syslog,-,-,SyslogFragmentString(\"a\"),[]))]",
       ""),
    // The list ends quietly before a word that begins no statement.
    ok("list", "touch in parallel x\nfoo", "[MATypeChoiceTouch(TouchType(touch,-," + kPar + ",-,[x],-))]",
       "foo"),
    // ... but a statement that failed after its keyword fails the list.
    fails("list", "touch in parallel x\nassign in parallel y =\n}", "3:1", kCommitted,
          cat({"[ \\t\\n]", "\"#\"", "\"[\""}, kOperandStart)),

    // ---- assign -------------------------------------------------------------------
    ok("stmt", "assign in parallel x = 1 m",
       "MATypeChoiceAssign(AssignType(assign,-," + kPar + ",-,[(x, =, 1 m)],-))", ""),
    ok("stmt", "assign id = \"a1\" in sequence {\n  x = 1 m\n  y = true z = [1 m, 2 m]\n}",
       "MATypeChoiceAssign(AssignType(assign,IdGetsString(id,=,\"a1\")," + kSeq +
           ",{,[(x, =, 1 m), (y, =, true), (z, =, [1 m, 2 m])],}))",
       ""),
    ok("stmt", "assign when (a > 1 m) customUri \"Nav/x\" = (a + b) * 2 none",
       "MATypeChoiceAssign(AssignType(assign,-,RunInGroup(-,RunInWhen(when,(,"
       "DescRepeatableValueClauseType(-,(a > 1 m)),))),-,"
       "[(customUri:\"Nav/x\", =, (paren((a + b)) * 2 none))],-))",
       ""),
    // "id" after the run group is a target, not the id clause.
    ok("stmt", "assign in parallel id = \"a\"",
       "MATypeChoiceAssign(AssignType(assign,-," + kPar + ",-,[(id, =, \"a\")],-))", ""),
    // Two assignments without braces: the second is the next statement.
    ok("stmt", "assign in parallel x = 1 m y = 2 m",
       "MATypeChoiceAssign(AssignType(assign,-," + kPar + ",-,[(x, =, 1 m)],-))", " y = 2 m"),
    fails("stmt", "assign in parallel { x = 1 m, y = 2 m }", "1:29", kCommitted,
          {"[a-z]", "[A-Z]", "[0-9]",   "\"_\"",  "\"/\"",         "\"-\"",  "[ \\t\\n]", "\"#\"",
           "\"*\"", "\"%\"", "\"mod\"", "\"+\"",  "\"<=\"",        "\">=\"", "\"==\"",    "\"!=\"",
           "\"<\"", "\">\"", "\"and\"", "\"or\"", "\"customUri\"", "\"$\"",  "\"}\""}),
    fails("stmt", "assign in parallel { x = 1 m; y = 2 m }", "1:29", kCommitted,
          {"[a-z]", "[A-Z]", "[0-9]",   "\"_\"",  "\"/\"",         "\"-\"",  "[ \\t\\n]", "\"#\"",
           "\"*\"", "\"%\"", "\"mod\"", "\"+\"",  "\"<=\"",        "\">=\"", "\"==\"",    "\"!=\"",
           "\"<\"", "\">\"", "\"and\"", "\"or\"", "\"customUri\"", "\"$\"",  "\"}\""}),
    fails("stmt", "assign in parallel { }", "1:21", kCommitted, {}),
    fails("stmt", "assign x = 1 m", "1:7", kCommitted, {}),
    fails("stmt", "assign { x = 1 m }", "1:7", kCommitted, {}),
    fails("stmt", "assign run in parallel x = 1 m", "1:7", kCommitted, {}),
    fails("stmt", "assign in parallel output = 1 m", "1:19", kCommitted, {}),
    fails("stmt", "assign in parallel { x = 1 m run = 2 m }", "1:30", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"*\"", "\"/\"", "\"%\"", "\"mod\"", "\"+\"", "\"-\"", "\"<=\"", "\">=\"",
           "\"==\"", "\"!=\"", "\"<\"", "\">\"", "\"and\"", "\"or\"", "\"customUri\"", "\"}\""}),
    fails("stmt", "assign in parallel x = {0..1: 1 m}", "1:23", kCommitted, {}),
    fails("stmt", "assign in parallel customUri x = 1 m", "1:30", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"\\\"\""}),
    fails("stmt", "assign in parallel x", "1:21", kCommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\"", "[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"",
           "\":\"", "\"[\"", "\"=\""}),
    fails("stmt", "assign in parallel x =", "1:23", kCommitted,
          cat({"[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "\"[\""}, kOperandStart)),
    fails("stmt", "assign id \"a\" in parallel x = 1 m", "1:11", kCommitted, {"[ \\t\\n]", "\"#\"", "\"=\""}),

    // ---- touch --------------------------------------------------------------------
    ok("stmt", "touch in parallel x", "MATypeChoiceTouch(TouchType(touch,-," + kPar + ",-,[x],-))", ""),
    ok("stmt", "touch id = \"t\" in sequence { a\n  b c }",
       "MATypeChoiceTouch(TouchType(touch,IdGetsString(id,=,\"t\")," + kSeq + ",{,[a, b, c],}))", ""),
    ok("stmt", "touch in parallel p:x[2]", "MATypeChoiceTouch(TouchType(touch,-," + kPar + ",-,[p:x[2]],-))",
       ""),
    ok("stmt", "touch in parallel a b", "MATypeChoiceTouch(TouchType(touch,-," + kPar + ",-,[a],-))", " b"),
    ok("stmt", "touch in parallel x = 1 m", "MATypeChoiceTouch(TouchType(touch,-," + kPar + ",-,[x],-))",
       " = 1 m"),
    fails("stmt", "touch in parallel { a, b }", "1:22", kCommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\"", "[ \\t\\n]", "\"#\"", "\":\"", "\"[\"",
           "\"}\""}),
    fails("stmt", "touch in parallel { }", "1:21", kCommitted,
          {"[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\""}),
    fails("stmt", "touch in parallel { x = 1 m }", "1:23", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\"", "\"}\""}),
    fails("stmt", "touch x", "1:6", kCommitted, {}),
    fails("stmt", "touch run in parallel x", "1:6", kCommitted, {}),
    fails("stmt", "touch in parallel customUri \"a\"", "1:18", kCommitted, {}),
    fails("stmt", "touch in parallel { a output }", "1:23", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\"}\""}),

    // ---- call ---------------------------------------------------------------------
    ok("stmt", "call refId = \"agg\"", "MATypeChoiceCall(CallType(call,IdGetsString(refId,=,\"agg\"),-,-,-))",
       ""),
    // Both clause orders fill the same fields.
    ok("stmt", "call id = \"c\" refId = \"agg\"",
       "MATypeChoiceCall(CallType(call,IdGetsString(refId,=,\"agg\"),IdGetsString(id,=,\"c\"),-,-))", ""),
    ok("stmt", "call refId = \"agg\" id = \"c\"",
       "MATypeChoiceCall(CallType(call,IdGetsString(refId,=,\"agg\"),IdGetsString(id,=,\"c\"),-,-))", ""),
    ok("stmt", "call refId = \"a\" id = \"c\" priorityHere = false '''why'''",
       "MATypeChoiceCall(CallType(call,IdGetsString(refId,=,\"a\"),IdGetsString(id,=,\"c\"),"
       "CallPriority(priorityHere,=,false),'''why'''))",
       ""),
    ok("stmt", "call refId = \"a\" refId = \"b\"",
       "MATypeChoiceCall(CallType(call,IdGetsString(refId,=,\"a\"),-,-,-))", " refId = \"b\""),
    ok("stmt", "call refId = \"a\" '''d''' priorityHere = true",
       "MATypeChoiceCall(CallType(call,IdGetsString(refId,=,\"a\"),-,-,'''d'''))", " priorityHere = true"),
    ok("stmt", "call refId = \"a\" PriorityHere = true",
       "MATypeChoiceCall(CallType(call,IdGetsString(refId,=,\"a\"),-,-,-))", " PriorityHere = true"),
    fails("stmt", "Call refId = \"a\"", "1:1", kUncommitted, afterTrivia(kStatementKeywords)),
    fails("stmt", "call refid = \"a\"", "1:5", kCommitted, {}),
    fails("stmt", "call ID = \"a\"", "1:5", kCommitted, {}),
    fails("stmt", "call }", "1:5", kCommitted, {}),
    fails("stmt", "call # why\n}", "2:1", kCommitted, {"[ \\t\\n]", "\"#\"", "\"refId\"", "\"id\""}),
    fails("stmt", "call id = \"c\" }", "1:15", kCommitted, {"[ \\t\\n]", "\"#\"", "\"refId\""}),
    fails("stmt", "call id = \"x\" id = \"y\" refId = \"a\"", "1:15", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"refId\""}),
    fails("stmt", "call refId = \"a\" id \"c\"", "1:21", kCommitted, {"[ \\t\\n]", "\"#\"", "\"=\""}),
    fails("stmt", "call refId = \"a\" priorityHere = maybe", "1:32", kCommitted, {}),
    fails("stmt", "call refId = \"a\" priorityHere =maybe", "1:32", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"true\"", "\"false\""}),
    fails("stmt", "call refId = \"a\" priorityHere = TRUE", "1:32", kCommitted, {}),

    // ---- readData -------------------------------------------------------------------
    ok("stmt",
       "readData id = \"r\" strategy = \"MinPower\" {\n  '''d'''\n  while ('''w''' a > 1 m)\n"
       "  break if (b)\n  interval (x 2 s)\n  p:x y\n  z\n}",
       "MATypeChoiceReadData(ReadDataType(readData,IdGetsString(id,=,\"r\"),"
       "IdGetsString(strategy,=,\"MinPower\"),{,'''d''',"
       "DescValueClauseType([while],(,'''w''',(a > 1 m),)),"
       "EndRunGroupBreak(DescValueClauseType([break, if],(,-,b,))),"
       "IntervalChoice(IntervalType(interval,(,x,2 s,))),[p:x, y, z],}))",
       ""),
    ok("stmt", "readData strategy = \"Fastest\" { period (x) y }",
       "MATypeChoiceReadData(ReadDataType(readData,-,IdGetsString(strategy,=,\"Fastest\"),{,-,-,-,"
       "PeriodChoice(period,(,x,)),[y],}))",
       ""),
    ok("stmt", "readData { a # one\n  b }",
       "MATypeChoiceReadData(ReadDataType(readData,-,-,{,-,-,-,-,[a, b],}))", ""),
    // "while" glued to a name is an identifier, not the clause.
    ok("stmt", "readData { whilex y }",
       "MATypeChoiceReadData(ReadDataType(readData,-,-,{,-,-,-,-,[whilex, y],}))", ""),
    ok("stmt", "readData { While y }",
       "MATypeChoiceReadData(ReadDataType(readData,-,-,{,-,-,-,-,[While, y],}))", ""),
    fails("stmt", "readData strategy = \"MinPower\" id = \"r\" { x }", "1:32", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"{\""}),
    fails("stmt", "readData id = \"a\" id = \"b\" { x }", "1:19", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"strategy\"", "\"{\""}),
    fails("stmt", "readData id \"r\" { x }", "1:13", kCommitted, {"[ \\t\\n]", "\"#\"", "\"=\""}),
    fails("stmt", "readData strategy = MinPower { x }", "1:20", kCommitted, {"<:strategyName"}),
    fails("stmt", "readData { }", "1:12", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"'''\"", "\"\\\"\\\"\\\"\"", "\"while\"", "\"break\"", "\"timeout\"",
           "\"interval\"", "\"period\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\""}),
    fails("stmt", "readData { '''d''' }", "1:20", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"while\"", "\"break\"", "\"timeout\"", "\"interval\"", "\"period\"",
           "[a-z]", "[A-Z]", "\"_\"", "\"$\""}),
    fails("stmt", "readData { while (a) }", "1:22", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"break\"", "\"timeout\"", "\"interval\"", "\"period\"", "[a-z]", "[A-Z]",
           "\"_\"", "\"$\""}),
    fails("stmt", "readData { a, b }", "1:13", kCommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\"", "[ \\t\\n]", "\"#\"", "\":\"", "\"[\"",
           "\"}\""}),
    fails("stmt", "readData { a while (b) }", "1:14", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\"}\""}),
    fails("stmt", "ReadData { x }", "1:1", kUncommitted, afterTrivia(kStatementKeywords)),
    fails("stmt", "readData { while x }", "1:18", kCommitted, {"[ \\t\\n]", "\"#\"", "\"(\""}),
    fails("stmt", "readData { while ( ) x }", "1:19", kCommitted, {}),
    fails("stmt", "readData { while (a x }", "1:21", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\"*\"", "\"/\"", "\"%\"", "\"mod\"", "\"+\"", "\"-\"",
           "\"<=\"", "\">=\"", "\"==\"", "\"!=\"", "\"<\"", "\">\"", "\"and\"", "\"or\"", "\")\""}),
    // A timing clause broken before any commit point counts as absent: its
    // keyword is read as the first identifier.
    fails("stmt", "readData { interval (, 2 s) y }", "1:21", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\"", "\"}\""}),
    ok("stmt", "readData { period y }",
       "MATypeChoiceReadData(ReadDataType(readData,-,-,{,-,-,-,-,[period, y],}))", ""),
    // Every operand of an expression begins at a commit point, so a clause
    // whose expression has begun fails inside itself.
    fails("stmt", "readData { interval (x , 2 s) y }", "1:23", kCommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\""}),
    fails("stmt", "readData { period (x y) z }", "1:22", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\"*\"", "\"/\"", "\"%\"", "\"mod\"", "\"+\"", "\"-\"",
           "\"<=\"", "\">=\"", "\"==\"", "\"!=\"", "\"<\"", "\">\"", "\"and\"", "\"or\"", "\")\""}),
    fails("stmt", "readData { period (2 s 3 s) x }", "1:24", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"*\"", "\"/\"", "\"%\"", "\"mod\"", "\"+\"", "\"-\"", "\"<=\"", "\">=\"",
           "\"==\"", "\"!=\"", "\"<\"", "\">\"", "\"and\"", "\"or\"", "\")\""}),
    fails("stmt", "readData { interval (x 2 s y }", "1:28", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"*\"", "\"/\"", "\"%\"", "\"mod\"", "\"+\"", "\"-\"", "\"<=\"", "\">=\"",
           "\"==\"", "\"!=\"", "\"<\"", "\">\"", "\"and\"", "\"or\"", "\")\""}),

    // ---- readDatum ------------------------------------------------------------------
    ok("stmt", "readDatum id = \"d\" repeat = 3 { '''d''' timeout duration = P1M x }",
       "MATypeChoiceReadDatum(ReadDatumType(readDatum,IdGetsString(id,=,\"d\"),"
       "RepeatGetsChoice(repeat,=,RepeatType(-,3)),{,'''d''',"
       "EndRunGroupTimeout(TimeoutType(timeout,DurationType(duration,=,P1M),-)),x,}))",
       ""),
    ok("stmt", "readDatum repeat = twice { p:x[1] }",
       "MATypeChoiceReadDatum(ReadDatumType(readDatum,-,RepeatGetsChoice(repeat,=,RepeatType(twice,-)),"
       "{,-,-,p:x[1],}))",
       ""),
    fails("stmt", "readDatum repeat = 3 id = \"d\" { x }", "1:22", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"{\""}),
    fails("stmt", "readDatum id \"d\" { x }", "1:14", kCommitted, {"[ \\t\\n]", "\"#\"", "\"=\""}),
    fails("stmt", "readDatum repeat 3 { x }", "1:11", kCommitted, {"[ \\t\\n]", "\"#\"", "\"id\"", "\"{\""}),
    fails("stmt", "readDatum { }", "1:13", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"'''\"", "\"\\\"\\\"\\\"\"", "\"break\"", "\"timeout\"", "[a-z]", "[A-Z]",
           "\"_\"", "\"$\""}),
    fails("stmt", "readDatum { '''d''' }", "1:21", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"break\"", "\"timeout\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\""}),
    fails("stmt", "readDatum { break if (a) }", "1:26", kCommitted,
          {"[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\""}),
    fails("stmt", "readDatum { a b }", "1:15", kCommitted, {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\"}\""}),
    fails("stmt", "readDatum { a '''d''' }", "1:15", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\"}\""}),
    fails("stmt", "ReadDatum { x }", "1:1", kUncommitted, afterTrivia(kStatementKeywords)),
    fails("stmt", "readDatumX { x }", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"assign\"", "\"touch\"", "\"aggregate\"", "\"behavior\"", "\"call\"",
           "\"insert\"", "\"readData\"", "\"sendData\"", "\"syslog\"", "\"macro\""}),

    // ---- sendData -------------------------------------------------------------------
    ok("stmt", "sendData service = bulk (x)",
       "MATypeChoiceSendData(SendDataType(sendData,Service(service,=,bulk),-,(,"
       "SendDataArgument(x,-),[],)))",
       ""),
    ok("stmt", "sendData service = BULK destination = \"shore\" (a ~ m,\n  p:b[2], c ~ m/s)",
       "MATypeChoiceSendData(SendDataType(sendData,Service(service,=,BULK),"
       "SendDataDestination(destination,=,\"shore\"),(,SendDataArgument(a,WithUnits(~,m)),"
       "[(,, SendDataArgument(p:b[2],-)), (,, SendDataArgument(c,WithUnits(~,m/s)))],)))",
       ""),
    fails("stmt", "sendData service = fast (x ~ m)", "1:19", kCommitted, {"filter", "<:serviceName"}),
    fails("stmt", "sendData service = multi.x (x)", "1:19", kCommitted, {"filter", "<:serviceName"}),
    fails("stmt", "sendData (x)", "1:10", kCommitted, {"[ \\t\\n]", "\"#\"", "\"service\""}),
    fails("stmt", "sendData destination = \"a\" service = bulk (x)", "1:10", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"service\""}),
    fails("stmt", "sendData service bulk (x)", "1:18", kCommitted, {"[ \\t\\n]", "\"#\"", "\"=\""}),
    fails("stmt", "sendData service = bulk destination = a (x)", "1:25", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"(\""}),
    fails("stmt", "sendData service = bulk destination \"a\" (x)", "1:25", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"(\""}),
    fails("stmt", "sendData service = bulk ()", "1:26", kCommitted,
          {"[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\""}),
    fails("stmt", "sendData service = bulk (x,)", "1:27", kCommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\"", "[ \\t\\n]", "\"#\"", "\":\"", "\"[\"",
           "\"~\"", "\")\""}),
    fails("stmt", "sendData service = bulk (x ~ )", "1:29", kCommitted, {"<:unit"}),
    fails("stmt", "sendData service = bulk (x y)", "1:28", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\"~\"", "\",\"", "\")\""}),
    fails("stmt", "SendData service = bulk (x)", "1:1", kUncommitted, afterTrivia(kStatementKeywords)),

    // ---- syslog ---------------------------------------------------------------------
    ok("stmt", "syslog \"hi\"", "MATypeChoiceSysLog(SyslogType(syslog,-,-,SyslogFragmentString(\"hi\"),[]))",
       ""),
    ok("stmt", "syslog info service = normal \"a\" + p:x ~ m + customUri \"u\" ~ s",
       "MATypeChoiceSysLog(SyslogType(syslog,info,Service(service,=,normal),"
       "SyslogFragmentString(\"a\"),[(+, SyslogFragmentIdExpression(p:x,WithUnits(~,m))), "
       "(+, SyslogFragmentIdExpression(customUri:\"u\",WithUnits(~,s)))]))",
       ""),
    ok("stmt", "syslog CRITICAL \"x\"",
       "MATypeChoiceSysLog(SyslogType(syslog,CRITICAL,-,SyslogFragmentString(\"x\"),[]))", ""),
    ok("stmt", "syslog none \"x\"",
       "MATypeChoiceSysLog(SyslogType(syslog,none,-,SyslogFragmentString(\"x\"),[]))", ""),
    // A severity alone on its line, the next line indented: still the severity.
    ok("stmt", "syslog debug\n  x ~ m",
       "MATypeChoiceSysLog(SyslogType(syslog,debug,-,SyslogFragmentIdExpression(x,WithUnits(~,m)),[]))", ""),
    ok("stmt", "syslog \"a\"\n  + \"b\" # tail\n  + x ~ m",
       "MATypeChoiceSysLog(SyslogType(syslog,-,-,SyslogFragmentString(\"a\"),[(+, "
       "SyslogFragmentString(\"b\")), (+, SyslogFragmentIdExpression(x,WithUnits(~,m)))]))",
       ""),
    ok("stmt", "syslog \"a\" + }",
       "MATypeChoiceSysLog(SyslogType(syslog,-,-,SyslogFragmentString(\"a\"),[]))", " + }"),
    ok("stmt", "syslog \"a\" \"b\"",
       "MATypeChoiceSysLog(SyslogType(syslog,-,-,SyslogFragmentString(\"a\"),[]))", " \"b\""),
    fails("stmt", "syslog warning \"x\"", "1:16", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\"~\""}),
    fails("stmt", "syslog x", "1:9", kCommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\"", "[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"",
           "\":\"", "\"[\"", "\"~\""}),
    fails("stmt", "syslog debug ~ m", "1:13", kCommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\""}),
    fails("stmt", "syslog debug\nx ~ m", "2:1", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\"~\""}),
    fails("stmt", "syslog service = bulk info \"x\"", "1:28", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\":\"", "\"[\"", "\"~\""}),
    fails("stmt", "syslog service bulk \"x\"", "1:16", kCommitted, {"[ \\t\\n]", "\"#\"", "\"=\""}),
    fails("stmt", "syslog service = loud \"x\"", "1:17", kCommitted, {"filter", "<:serviceName"}),
    fails("stmt", "syslog", "1:7", kCommitted,
          {"[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\"", "<:severity",
           "\"service\"", "\"\\\"\"", "\"customUri\""}),
    fails("stmt", "syslog x ~", "1:11", kCommitted,
          {"[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"%\"", "\"1\"", "<:unit"}),
    fails("stmt", "syslog \"a\" + x", "1:15", kCommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\"", "[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"",
           "\":\"", "\"[\"", "\"~\""}),
    fails("stmt", "syslog customUri x ~ m", "1:18", kCommitted, {"[ \\t\\n]", "\"#\"", "\"\\\"\""}),
    fails("stmt", "Syslog \"x\"", "1:1", kUncommitted, afterTrivia(kStatementKeywords)),

    // ---- the test-code block --------------------------------------------------------
    ok("testCode", "test_code {{{}}}", "TestCode(test_code,-,{{{,,}}})", ""),
    ok("testCode", "test_code valgrind {{{ x }}}", "TestCode(test_code,valgrind,{{{,x ,}}})", ""),
    ok("testCode", "test_code {{{ \\}}}a }}}", "TestCode(test_code,-,{{{,\\}}}a ,}}})", ""),
    ok("testCode", "test_code {{{ a\\}}}}", "TestCode(test_code,-,{{{,a\\},}}})", ""),
    ok("testCode", "test_code {{{ a\\\\}}}", "TestCode(test_code,-,{{{,a\\\\,}}})", ""),
    ok("testCode", "test_code {{{ a\\\n} b }} c }}}", "TestCode(test_code,-,{{{,a\\\n} b }} c ,}}})", ""),
    ok("testCode", "test_code {{{ x }}}}", "TestCode(test_code,-,{{{,x ,}}})", "}"),
    fails("testCode", "test_code {{{ x", "1:16", kCommitted,
          {"[^\\\\}]", "\"\\\\\"", "\"}\"", "[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "\"}}}\""}),
    fails("testCode", "test_code {{{ x \\", "1:17", kCommitted,
          {"[^\\\\}]", "\"}\"", "[ \\t\\n]", "\"#\"", "\"}}}\""}),
    fails("testCode", "test_code {{ x }}}", "1:11", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"valgrind\"", "\"{{{\""}),
    fails("testCode", "test_code Valgrind {{{ }}}", "1:11", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"valgrind\"", "\"{{{\""}),
    fails("testCode", "test_code valgrind valgrind {{{ }}}", "1:20", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"{{{\""}),
    // The keyword test fails after the word; nothing is committed.
    fails("testCode", "test_codex {{{ }}}", "1:10", kUncommitted, {}),
};

// Makes one test of each row, so a row that fails does not keep the others from running. The tests
// are numbered by their place in the table, from 0, so a row put in the middle shifts the numbers
// of those after it; a test filter that names a number then picks another row. ValuesIn takes the
// array's length from its type, which leaves no count to update when a row is added.
INSTANTIATE_TEST_SUITE_P(Statements, StatementCase, ::testing::ValuesIn(kStatementCases));

}  // namespace

namespace stmttest {

// One body serves all rows, so a new case needs a row and no code. A row that parses may still
// leave text unread, and that remainder is part of what is expected: "touch in parallel a b" reads
// one identifier and leaves " b", with its blank. A rule that began to read further would show up
// here even if the statement's keyword and run group came out the same. In the rows for the
// statement choice, a failure at 1:1 is uncommitted, as no keyword was accepted, and a failure
// further on is committed.
TEST_P(StatementCase, ParsesAsExpected) {
  // A reference is enough: the test framework keeps the row alive for as long as the test runs.
  const Case& c = GetParam();
  // The row's entry name picks the rule: "stmt" for a single statement, "list" for a run of them,
  // whose tree prints in square brackets, and "testCode" for the block. The entry matters for the
  // same kind of text: "}" at the start fails as "stmt", while an unknown word after a whole
  // statement merely ends a "list" and is left unread. A misspelt entry name is reported as a
  // failure of its row by runCase, which then hands back an empty outcome, so the comparison still
  // runs and may add a second message to the first.
  grammartest::expectOutcome(c, runCase(c));
}

}  // namespace stmttest
}  // namespace orvalin
