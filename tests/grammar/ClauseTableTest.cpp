// Grammar table rows of the shared clauses and tokens, the sections and their
// argument declarations (the test is in GrammarCasesTest.cpp).
#include <gtest/gtest.h>

#include "GrammarTestUtil.h"

namespace orvalin {
namespace {

using grammartest::Case;
using grammartest::fails;
using grammartest::GrammarCase;
using grammartest::kCommitted;
using grammartest::kUncommitted;
using grammartest::ok;

// Rows for small rules read on their own, so a position is an offset into the short text. In "x [1
// .. ] = y" the missing upper bound is reported at 1:9, the closing bracket, and committed because
// the range had begun. In "[i+1]" the name could still go on at 1:3, so the list holds the
// characters that extend a name as well as "]". Number texts such as "007" are expected back as
// written, and bounds are not compared, so "[3 .. 1]" is accepted. The same rows also stand in
// kCases, so a changed expectation has to be made in both tables.
const Case kClauseCases[] = {
    ok("arrayAccess", "[3]", "[3]", ""),
    ok("arrayAccess", "[ 3 ]", "[3]", ""),
    ok("arrayAccess", "[007]", "[007]", ""),
    ok("arrayAccess", "[i]", "[i]", ""),
    ok("arrayAccess", "[a.b]", "[a.b]", ""),
    fails("arrayAccess", "[]", "1:2", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "[0-9]", "[a-z]", "[A-Z]", "\"_\"", "\"$\""}),
    fails("arrayAccess", "[-1]", "1:2", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "[0-9]", "[a-z]", "[A-Z]", "\"_\"", "\"$\""}),
    fails("arrayAccess", "[i+1]", "1:3", kUncommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\"", "[ \\t\\n]", "\"#\"", "\"]\""}),
    fails("arrayAccess", "[1..2]", "1:3", kUncommitted, {"[0-9]", "[ \\t\\n]", "\"#\"", "\"]\""}),
    fails("arrayAccess", "[p:x]", "1:3", kUncommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\"", "[ \\t\\n]", "\"#\"", "\"]\""}),
    fails("arrayAccess", "[true]", "1:2", kUncommitted, {"[ \\t\\n]", "\"#\"", "[0-9]"}),
    fails("arrayAccess", "[3", "1:3", kUncommitted,
          {"[0-9]", "[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "\"]\""}),
    fails("kw(macro)", "Macro", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\"", "\"macro\""}),
    fails("kw(in)", "inside", "1:3", kUncommitted, {}),
    fails("tok({)", "", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\"", "\"{\""}),
    fails("tok(..)", ". .", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\"", "\"..\""}),
    ok("tok(<=)", "<= 5", "<=", " 5"),
    ok("tok(<=)", "<= \n5", "<=", "5"),
    ok("behaviorId", "Helm:TrackLine", "Helm:TrackLine", ""),
    fails("behaviorId", "{", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\":\"", "<:behaviorId"}),
    ok("service", "service = Priority", "Service(service,=,Priority)", ""),
    ok("service", "service=EXPRESS", "Service(service,=,EXPRESS)", ""),
    fails("service", "service = fast", "1:10", kCommitted, {"filter", "<:serviceName"}),
    fails("service", "service = multi.x", "1:10", kCommitted, {"filter", "<:serviceName"}),
    fails("service", "service multi", "1:9", kCommitted, {"[ \\t\\n]", "\"#\"", "\"=\""}),
    fails("service", "services = multi", "1:8", kUncommitted, {}),
    fails("service", "Service = multi", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\"", "\"service\""}),
    ok("idGetsString(id)", "id = \"leg\"", "IdGetsString(id,=,\"leg\")", ""),
    fails("idGetsString(id)", "id \"leg\"", "1:4", kCommitted, {"[ \\t\\n]", "\"#\"", "\"=\""}),
    fails("idGetsString(id)", "ident = \"x\"", "1:3", kUncommitted, {}),
    fails("idGetsString(strategy)", "strategy = MinPower", "1:11", kCommitted, {"<:strategyName"}),
    ok("withUnits", "~ m/s", "WithUnits(~,m/s)", ""),
    fails("withUnits", "~5", "1:2", kCommitted,
          {"[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"%\"", "\"1\"", "<:unit"}),
    fails("withUnits", "x", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\"", "\"~\""}),
    ok("qidOrIdExpression", "p:x[1]", "p:x[1]", ""),
    ok("qidOrIdExpression", "customUri \"a/b\"", "customUri:\"a/b\"", ""),
    fails("qidOrIdExpression", "customUri x", "1:11", kCommitted, {"[ \\t\\n]", "\"#\"", "\"\\\"\""}),
    fails("qidOrIdExpression", "5", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"customUri\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\""}),
    ok("defineArgs", "arguments { }", "DefineArgs(arguments,{,[],})", ""),
    ok("defineArgs", "output { y = false }", "DefineArgs(output,{,[DefineArgType(y,-,=,false,-)],})", ""),
    ok("defineArgs", "arguments { a = true b = false }",
       "DefineArgs(arguments,{,[DefineArgType(a,-,=,true,-), DefineArgType(b,-,=,false,-)],})", ""),
    fails("defineArgs", "arguments { a = true, b = false }", "1:21", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"'''\"", "\"\\\"\\\"\\\"\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\"", "\"}\""}),
    fails("defineArgs", "arguments a = true }", "1:11", kCommitted, {"[ \\t\\n]", "\"#\"", "\"{\""}),
    fails("defineArgs", "arguments {", "1:12", kCommitted,
          {"[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\"", "\"}\""}),
    fails("defineArgs", "arguments { 5 }", "1:13", kCommitted,
          {"[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"_\"", "\"$\"", "\"}\""}),
    fails("defineArgs", "arguments { a [1 .. ] = b }", "1:21", kCommitted, {"[ \\t\\n]", "\"#\"", "[0-9]"}),
    fails("defineArgs", "arguments { x = 5 }", "1:18", kCommitted, {"[0-9]", "\".\"", "<:unit"}),
    fails("defineArgs", "argumentsx { }", "1:10", kUncommitted, {}),
    ok("defineArg", "x = true", "DefineArgType(x,-,=,true,-)", ""),
    ok("defineArg", "x = true '''start'''", "DefineArgType(x,-,=,true,'''start''')", ""),
    ok("defineArg", "x [1 .. 3] = [true, false, true]",
       "DefineArgType(x,ArrayDeclType([,1,..,3,]),=,[true, false, true],-)", ""),
    ok("defineArg", "x[1..3]=[true,false,true]",
       "DefineArgType(x,ArrayDeclType([,1,..,3,]),=,[true, false, true],-)", ""),
    ok("defineArg", "x [1 .. 3] = y", "DefineArgType(x,ArrayDeclType([,1,..,3,]),=,y,-)", ""),
    ok("defineArg", "x [3 .. 1] = y", "DefineArgType(x,ArrayDeclType([,3,..,1,]),=,y,-)", ""),
    ok("defineArg", "x [007 .. 10] = y", "DefineArgType(x,ArrayDeclType([,007,..,10,]),=,y,-)", ""),
    ok("defineArg", "x [0 .. 1] = {0..1: 2 m}", "DefineArgType(x,ArrayDeclType([,0,..,1,]),=,{0..1: 2 m},-)",
       ""),
    ok("defineArg", "x [0 .. 1] = a + 1 m", "DefineArgType(x,ArrayDeclType([,0,..,1,]),=,(a + 1 m),-)", ""),
    fails("defineArg", "x [1 .. ] = y", "1:9", kCommitted, {"[ \\t\\n]", "\"#\"", "[0-9]"}),
    fails("defineArg", "x [ = y", "1:5", kCommitted, {"[ \\t\\n]", "\"#\"", "[0-9]"}),
    fails("defineArg", "x [0 .. 1] = [1]", "1:16", kCommitted,
          {"[0-9]", "\".\"", "[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "\"%\"", "\"1\"", "<:unit"}),
    fails("defineArg", "x y", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\""}),
    fails("defineArg", "x = \"s\"", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\""}),
    fails("defineArg", "x = [true]", "1:1", kUncommitted, {"[ \\t\\n]", "\"#\""}),
};

// ValuesIn copies the rows, and each becomes a test of its own, numbered from 0 under the prefix
// Clauses. The prefix should differ from that of other instantiations of a suite with this name,
// or reports and filters cannot tell their rows apart.
INSTANTIATE_TEST_SUITE_P(Clauses, GrammarCase, ::testing::ValuesIn(kClauseCases));

}  // namespace
}  // namespace orvalin
