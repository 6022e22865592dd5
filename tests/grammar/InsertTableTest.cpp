// Insert statements and their blocks of redefinitions, in the case table of
// StatementTestUtil.h.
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

// Checks how insert statements are read, by pairing source texts with the tree summary and
// leftover text, or with the failure position, commit state and expected items. This helper, with
// block(), spells the expected tree, while inBlock() builds the source text, so a change to the
// summary format touches the first two and a change to the wrapping moves the failure positions.
// Pass "-" for an absent id or block, because the string is compared literally.
std::string insert(const std::string& file, const std::string& gid, const std::string& block) {
  return "MATypeChoiceInsert(InsertType(insert," + file + "," + gid + "," + block + "))";
}
std::string inBlock(const std::string& body) { return "insert sub/name.orvalin {\n  " + body + "\n}"; }
// The caller supplies the square brackets of the statement list, so an empty block is block("-",
// "[]"), giving "InsertBlock({,-,[],})". Several statements are joined with a comma and a space
// inside them.
std::string block(const std::string& desc, const std::string& statements) {
  return "InsertBlock({," + desc + "," + statements + ",})";
}
// Carries the file name that inBlock() writes, so the two must change together. It has to stay
// above the table, whose initializer copies it: namespace-scope objects in one source file are
// initialized in order of definition.
const std::string kLhs = "<:lhsInInsert:sub/name.orvalin";

// A successful row may leave text unread, and its last column pins where reading stopped: "insert
// sub/name-2" ends before the hyphen and leaves "-2". Failure rows list the expected items in
// first-attempt order, so reordering alternatives in the grammar can break them even when the same
// texts are accepted.
const Case kInsertCases[] = {
    // ---- the statement ---------------------------------------------------------------
    ok("stmt", "insert sub/name.orvalin", insert("sub/name.orvalin", "-", "-"), ""),
    ok("stmt", "insert sub/name # the leg\nassign", insert("sub/name", "-", "-"), "assign"),
    ok("stmt", "insert ./..", insert("./..", "-", "-"), ""),
    ok("stmt", "insert\n  sub/name.orvalin\n  id = \"i\"\n  {\n  }",
       insert("sub/name.orvalin", "IdGetsString(id,=,\"i\")", block("-", "[]")), ""),
    ok("stmt", "insert sub/name-2", insert("sub/name", "-", "-"), "-2"),
    ok("stmt", "insert a identity", insert("a", "-", "-"), " identity"),
    // A "{" after an intervening word is not the block.
    ok("stmt", "insert a\nfoo { }", insert("a", "-", "-"), "foo { }"),
    fails("stmt", "insert \"sub/name\"", "1:7", kCommitted, {"<:filename4insert"}),
    fails("stmt", "insert", "1:7", kCommitted,
          {"[ \\t]", "\"\\n\"", "[ \\t\\n]", "\"#\"", "[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\"/\"", "\".\"",
           "<:filename4insert"}),
    fails("stmt", "insert run", "1:7", kCommitted, {"<:filename4insert"}),
    fails("stmt", "insert a id \"x\"", "1:13", kCommitted, {"[ \\t\\n]", "\"#\"", "\"=\""}),
    fails("stmt", "Insert a", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"assign\"", "\"touch\"", "\"aggregate\"", "\"behavior\"", "\"call\"",
           "\"insert\"", "\"readData\"", "\"readDatum\"", "\"sendData\"", "\"syslog\"", "\"macro\""}),
    fails("stmt", "insert.a", "1:1", kUncommitted,
          {"[ \\t\\n]", "\"#\"", "\"assign\"", "\"touch\"", "\"aggregate\"", "\"behavior\"", "\"call\"",
           "\"readData\"", "\"readDatum\"", "\"sendData\"", "\"syslog\"", "\"macro\""}),

    // ---- the block ---------------------------------------------------------------------
    ok("stmt", "insert sub/name.orvalin {}", insert("sub/name.orvalin", "-", block("-", "[]")), ""),
    ok("stmt", inBlock("redefineArg x = 1 m redefineArg y = [1 m, 2 m]"),
       insert("sub/name.orvalin", "-",
              block("-",
                    "[InsertStatement(redefineArg,x,=,1 m,-), "
                    "InsertStatement(redefineArg,y,=,[1 m, 2 m],-)]")),
       ""),
    ok("stmt", inBlock("'''why'''\n  redefineArg Lanes[2] = 3 none '''third lane'''"),
       insert("sub/name.orvalin", "-",
              block("'''why'''", "[InsertStatement(redefineArg,Lanes[2],=,3 none,'''third lane''')]")),
       ""),
    // Not a complete explicit array: the general expression is read instead.
    ok("stmt", inBlock("redefineArg x = (1 m)"),
       insert("sub/name.orvalin", "-", block("-", "[InsertStatement(redefineArg,x,=,paren(1 m),-)]")), ""),
    fails("stmt", inBlock("redefineArg x[ = 1 m"), "2:16", kCommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\"", "[ \\t\\n]", "\"#\"", "\"=\""}),
    fails("stmt", inBlock("redefineArg p:x = 1 m"), "2:16", kCommitted,
          {"[a-z]", "[A-Z]", "[0-9]", "\"_\"", "\".\"", "\"$\"", "[ \\t\\n]", "\"#\"", "\"[\"", "\"=\""}),
    fails("stmt", inBlock("redefineArg output = 1 m"), "2:14", kCommitted, {kLhs}),
    fails("stmt", inBlock("redefineArg = 1 m"), "2:14", kCommitted, {kLhs}),
    fails("stmt", inBlock("redefineArg x = "), "3:1", kCommitted,
          cat({"[ \\t\\n]", "\"#\"", "\"[\""}, kOperandStart)),
    fails("stmt", inBlock("'''a''' '''b'''"), "2:11", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"redefineArg\"", "\"}\""}),
    fails("stmt", inBlock("redefinearg x = 1 m"), "2:3", kCommitted,
          {"[ \\t\\n]", "\"#\"", "\"'''\"", "\"\\\"\\\"\\\"\"", "\"redefineArg\"", "\"}\""}),
    fails("stmt", "insert a { redefineArg x = 1 m", "1:31", kCommitted,
          {"[a-z]",           "[A-Z]",  "[0-9]", "\"_\"", "\"/\"",   "\"-\"",  "[ \\t]",  "\"\\n\"",
           "[ \\t\\n]",       "\"#\"",  "\"*\"", "\"%\"", "\"mod\"", "\"+\"",  "\"<=\"",  "\">=\"",
           "\"==\"",          "\"!=\"", "\"<\"", "\">\"", "\"and\"", "\"or\"", "\"'''\"", "\"\\\"\\\"\\\"\"",
           "\"redefineArg\"", "\"}\""}),
};

// Each row runs as its own test, named by its index since no name generator is given, so a row
// added in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Inserts, StatementCase, ::testing::ValuesIn(kInsertCases));

}  // namespace
}  // namespace orvalin
