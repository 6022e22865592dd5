// The validator's checks of expressions, identifiers, arrays, definitions,
// aggregates and macros, assignments, calls, ending clauses and behavior
// blocks, over real parses and the packaged vehicle application: each case is
// a mission and the one error it must yield (or none), field by field.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/dsl/AstValidator.h"
#include "core/dsl/NameResolver.h"
#include "core/dsl/Smart.h"
#include "core/info/BaseInfo.h"
#include "core/parsing/grammar/Parser.h"
#include "core/session/BaseResources.h"

namespace orvalin::dsl {
namespace {

// `run` compares each of these fields, so an expectation pins down the whole error record and not
// just its code.
struct Expect {
  std::string errCode;
  // The search starts at the beginning of the full mission text. Where the faulty text also occurs
  // earlier, the anchor is made longer until it hits the right place: "1 s)" instead of "1 s" when
  // the arguments already hold `S1 = 1 s`.
  std::string at;  ///< the error's index is the first occurrence of this text
  std::string expected;
  std::string found;
  // Compared even when empty: no value here means that the error must carry no lexeme.
  std::optional<std::string> lexeme;
  // When left out, the error's candidate list must be empty.
  std::vector<std::string> candidates = {};
};

struct Case {
  const char* name;
  std::string text;
  std::optional<Expect> error;  ///< none: the source passes
};

/// A parse, its source and the check of it, kept together (the tree lives as
/// long as this).
struct CheckedText {
  std::shared_ptr<const ast::OrvalinTopLevel> top;
  OrvalinSourcePtr source;
  std::shared_ptr<NameResolver> nr;
  // Not optional, because `check` builds this struct only after the validator has run.
  AstValidationResult result;
};

class ValidateChecksB : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One BaseInfo serves the whole suite; each call of `check` builds its own resolver on top of
    // it.
    baseInfo_ = info::BaseInfo::create(core::BaseResourcesPackaged::instance());
    baseInfo_->kelvaneDefs();  // made with the facade, before any resolver
  }
  static void TearDownTestSuite() { baseInfo_.reset(); }

  static std::optional<CheckedText> check(const std::string& text) {
    parser::ParseResult parsed = parser::parse(text);
    if (!parsed) {
      // The failure is recorded here, so a caller that gets an empty optional can move on without
      // reporting again.
      ADD_FAILURE() << "does not parse:\n" << text;
      return std::nullopt;
    }
    auto source = makeSource(text, "t.orvalin");
    // The resolver gets no callback for mission texts and the validator below gets no insert
    // compiler, so the missions in these cases do without `insert`.
    auto nr = std::make_shared<NameResolver>(baseInfo_);
    AstValidator validator(parsed.value(), source, nr);
    AstValidationResult result = validator.validateOrvalinTopLevel();
    // The tree, the source and the resolver are shared pointers and the result is moved, so they
    // stay usable after the validator itself is destroyed.
    return CheckedText{parsed.value(), source, nr, std::move(result)};
  }

  // Runs a table of cases. The trace puts the case's name into each failure message, which is the
  // only way to see which row failed, since all rows share the same checks.
  static void run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::optional<CheckedText> checked = check(c.text);
      if (!checked) continue;
      const auto* failure = std::get_if<FailureAstValidationResult>(&checked->result);
      if (!c.error) {
        // The message is built only if the expectation fails, and then `failure` is not null.
        EXPECT_EQ(failure, nullptr) << failure->efmi.toString();
        continue;
      }
      // A fatal check ends `run`, so the rows after this one are skipped, but the test that called
      // `run` goes on with its next statement.
      ASSERT_NE(failure, nullptr) << "passed:\n" << c.text;
      const EFMI& e = failure->efmi;
      const Expect& x = *c.error;
      EXPECT_EQ(e.errCode, x.errCode);
      // The expected index is worked out from the text and not written as a number, so a case can
      // be reworded without recounting. The fatal check below catches an anchor that no longer
      // occurs in the text.
      const size_t at = c.text.find(x.at);
      ASSERT_NE(at, std::string::npos) << x.at;
      EXPECT_EQ(e.index, static_cast<int32_t>(at)) << "at '" << x.at << "'";
      EXPECT_EQ(e.expected, x.expected);
      EXPECT_EQ(e.found, x.found);
      EXPECT_EQ(e.lexeme, x.lexeme);
      // The lexeme sets the length of the editor's range and of the caret
      // marker that start at the index: it must be the text found there.
      if (e.lexeme) {
        // `compare` returns 0 only if the lexeme stands exactly at the index, so an error with the
        // right lexeme but a wrong position is caught here as well.
        EXPECT_EQ(c.text.compare(at, e.lexeme->size(), *e.lexeme), 0) << "at '" << x.at << "'";
      }
      EXPECT_EQ(e.expectedList, x.candidates);
      // The errors in these tables must not wrap another one.
      EXPECT_EQ(e.nested, nullptr);
    }
  }

  // The wrapper adds a line before the body and a newline after it. Anchors such as "L\n" rely on
  // that newline when the faulty name is the last thing in the body. The mission is named M, which
  // is what makes `M:L` a prefixed name of its own scope.
  static std::string mission(const std::string& body) { return "mission M {\n" + body + "\n}\n"; }
  // For cases that need nothing but definitions: the text ends up inside an arguments section
  // inside the mission.
  static std::string args(const std::string& defs) { return mission("arguments {\n" + defs + "\n}"); }

  static std::shared_ptr<info::BaseInfo> baseInfo_;
};

std::shared_ptr<info::BaseInfo> ValidateChecksB::baseInfo_;

// Covers the static helpers without a parse. In the accented duration near the end, the literal is
// split in two because a hex escape takes as many hex digits as follow: unsplit, the "5" would
// become part of the escape.
TEST_F(ValidateChecksB, Helpers) {
  // The wrapper text is there whatever the size of the list, so an empty list still yields one
  // empty item, as the third line shows.
  EXPECT_EQ(AstValidator::ul({"a", "b"}), "<ul><li>a</li><li>b</li></ul>");
  EXPECT_EQ(AstValidator::ul({"a"}), "<ul><li>a</li></ul>");
  EXPECT_EQ(AstValidator::ul({}), "<ul><li></li></ul>");

  struct Digits {
    std::string text;
    bool all;
  };
  // An empty text counts as all digits, so a caller that needs at least one digit has to check for
  // that itself. Decimal digits of other scripts count too, while a sign, a space, a letter and a
  // byte that is not valid UTF-8 do not.
  for (const Digits& d : std::vector<Digits>{{"007", true},
                                             {"", true},
                                             {"\xd9\xa3\xd9\xa4", true},  // Arabic-Indic 3 4
                                             {"1a", false},
                                             {"-1", false},
                                             {"1 2", false},
                                             {"\xff", false}}) {
    EXPECT_EQ(AstValidator::isAllDigits(d.text), d.all) << d.text;
  }

  // The matcher agrees with the pattern it stands for, including the "."
  // that takes any one character (so P1H2D reads as days of "1H2").
  const std::regex pattern("P(\\d+(.\\d+)?D)?(\\d+(.\\d+)?H)?(\\d+(.\\d+)?M)?(\\d+(.\\d+)?S)?");
  struct Duration {
    std::string text;
    bool exact;
  };
  // Each part is optional but the order is fixed: days, hours, minutes, seconds. "P" alone
  // therefore matches. "P1S2H" matches as hours, with the "S" taken by the dot between 1 and 2,
  // and "P1D1D" matches as days in the same way. "P1S1M1H" fails because one dot cannot cover two
  // letters. "P1\n5H" fails because the dot does not match a line break.
  for (const Duration& d : std::vector<Duration>{
           {"P1H30M", true},   {"P", true},     {"P1.5H", true},   {"P1x5H", true},      {"P1D2H3M4S", true},
           {"P10S", true},     {"P1H2D", true}, {"P1S2H", true},   {"PT1H", false},      {"p1h", false},
           {"P1S1M1H", false}, {"P1.H", false}, {"P1..5H", false}, {"P1H ", false},      {"", false},
           {"1H", false},      {"PH", false},   {"P1D1D", true},   {"P12.34M56S", true}, {"P1\n5H", false}}) {
    // Each text is checked against the helper and then against the pattern, so a wrong entry in
    // the table cannot hide a difference between the two.
    EXPECT_EQ(AstValidator::isExactDuration(d.text), d.exact) << d.text;
    EXPECT_EQ(std::regex_match(d.text, pattern), d.exact) << d.text;
  }
  // One character is one code point, as for the pattern over UTF-16 text.
  EXPECT_TRUE(
      AstValidator::isExactDuration("P1\xc3\xa9"
                                    "5H"));
  // Linear in the token: a very long one answers at once and without deep recursion.
  EXPECT_TRUE(AstValidator::isExactDuration("P" + std::string(200000, '7') + "S"));
  // The wrong last letter makes the matcher read all 200000 digits before it can refuse. The two
  // long texts are given to the helper only and not to std::regex, whose matching may recurse with
  // the length of the text.
  EXPECT_FALSE(AstValidator::isExactDuration("P" + std::string(200000, '7') + "X"));
}

// Covers how units travel through an expression. Operands are compared by base unit, so meters and
// kilometers mix while meters and seconds do not, and an operand whose unit is unknown is
// accepted.
TEST_F(ValidateChecksB, Expressions) {
  // Definitions take plain values, so the expressions are assigned values.
  const auto assign = [](const std::string& target, const std::string& value) {
    // Provides one target for each kind of unit: M1 in meters, S1 in seconds, B1 boolean and U1
    // unknown. A case picks the target that suits its value, so that an error comes from the
    // expression and not from the assignment around it.
    return mission(
        "arguments {\n M1 = 1 m\n S1 = 1 s\n B1 = true\n U1 = customUri \"u\"\n}\n"
        "assign in parallel " +
        target + " = " + value);
  };
  // In "2 m - 1 m + 4 min" the first two operands agree, and the third comes down to second and is
  // the one reported, so the error points into the chain and not at its start. A product keeps the
  // unit of its left operand: "2 m * 3 m" counts as meter, fits M1, and fails on S1 with the whole
  // expression as its lexeme, because that error comes from the assignment.
  run({
      {"sameBaseUnit", assign("M1", "2 m + 3 km"), std::nullopt},
      {"productKeepsLeftUnit", assign("M1", "2 m * 3 m"), std::nullopt},
      {"lengthPlusDuration", assign("M1", "2 m + 3 s"),
       Expect{"Incompatible base units", "3 s", "Compatible units in arithmetic expression",
              "Incompatible base units: meter and second", "3 s"}},
      {"laterOperandOfChain", assign("M1", "2 m - 1 m + 4 min"),
       Expect{"Incompatible base units", "4 min", "Compatible units in arithmetic expression",
              "Incompatible base units: meter and second", "4 min"}},
      // In a logical chain the operands after the first must be boolean; the
      // message still names the left operand's base unit.
      {"logicalChainOperand", assign("B1", "1 m and 2 s"),
       Expect{"Incompatible base units", "2 s", "Compatible units in arithmetic expression",
              "Incompatible base units: meter and second", "2 s"}},
      {"logicalChainFirstNotCompared", assign("B1", "1 m or true"), std::nullopt},
      {"comparisonsJoined", assign("B1", "1 m < 2 m and 3 s > 1 s"), std::nullopt},
      {"unknownLeftComparesNothing", assign("U1", "customUri \"a/b\" + 3 s - 2 m"), std::nullopt},
      {"unknownOperandAccepted", assign("S1", "3 s + customUri \"a/b\""), std::nullopt},
      {"unknownSymbolAccepted", assign("S1", "3 s + U1 * 2 m"), std::nullopt},
      {"noneUnitAccepted", assign("S1", "3 s + 1 none"), std::nullopt},
      {"boolLiterals", assign("B1", "called or false"), std::nullopt},
      {"elapsedIsSeconds", assign("S1", "elapsed_ + 2 min"), std::nullopt},
      {"elapsedNotLength", assign("S1", "elapsed_ + 2 m"),
       Expect{"Incompatible base units", "2 m", "Compatible units in arithmetic expression",
              "Incompatible base units: second and meter", "2 m"}},
      {"parenthesisedInner", assign("M1", "(2 m + 1 m) * 2 m"), std::nullopt},
      {"errorInsideParenthesis", assign("S1", "2 s * (2 m + 1 s)"),
       Expect{"Incompatible base units", "1 s)", "Compatible units in arithmetic expression",
              "Incompatible base units: meter and second", "1 s"}},
      {"chainUnitReachesAssignment", assign("S1", "2 m * 3 m"),
       Expect{"Incompatible units in assignment", "2 m * 3 m", "Compatible units in assignment",
              "Cannot assign 'meter' to 'second'", "2 m * 3 m"}},
  });
}

// Covers names used as assignment targets, where no value has given the name a meaning beforehand.
TEST_F(ValidateChecksB, Identifiers) {
  // A plain and a prefixed unknown name give different errors: the plain one says what was
  // expected, the prefixed one leaves that text empty. The last case assigns kilometers to an
  // argument defined in meters, which passes because both have the same base unit.
  run({
      // A standalone identifier (an assignment target) that is defined nowhere.
      {"undefinedTarget", mission("assign in parallel Nope = 1 m"),
       Expect{"Undefined identifier", "Nope", "A defined identifier", "Undefined identifier 'Nope'", "Nope"}},
      {"undefinedPrefixed", mission("assign in parallel Foo:bar = 1 m"),
       Expect{"Undefined prefixed identifier", "Foo:bar", "", "Undefined prefixed ID: Foo:bar", "Foo:bar"}},
      {"universalTarget", mission("assign in parallel Universal:depth = 3 m"), std::nullopt},
      {"customUriTarget", mission("assign in parallel customUri \"a/b\" = 3 m"), std::nullopt},
      {"argumentTarget", mission("arguments { D = 1 m }\nassign in parallel D = 3 km"), std::nullopt},
  });
}

// Covers two rules: an index has to lie within the declared bounds, both ends included, and an
// array named without an index cannot stand where a single value is needed.
TEST_F(ValidateChecksB, ArrayAccess) {
  // L runs from 1 to 10 and S is a single value, both in meters. The section already contains the
  // digits 0, 1 and 10, which is why the index anchors below carry some of the text that follows
  // them.
  const std::string decl = "arguments {\n L [1 .. 10] = {1..10: 0 m}\n S = 1 m\n}\n";
  // With bounds 1 to 10, the indices 1 and 10 pass while 0 and 11 fail, and "007" is read as 7. An
  // index of 99999999999 is over 2147483647 and is refused as a number before any comparison with
  // the bounds. The cases with a whole array go through each place that takes a single value:
  // assignment, operation, default, syslog, sendData, timeout and repeat. As an assignment target
  // the bare name is allowed, given a literal of ten elements.
  run({
      {"lowestIndex", mission(decl + "assign in parallel L[1] = 2 m"), std::nullopt},
      {"highestIndex", mission(decl + "assign in parallel L[10] = 2 m"), std::nullopt},
      {"leadingZeros", mission(decl + "assign in parallel L[007] = 2 m"), std::nullopt},
      {"belowLower", mission(decl + "assign in parallel L[0] = 2 m"),
       Expect{"Invalid array index", "0] = 2", "Array index between 1 and 10", "Array index 0", "0"}},
      {"aboveUpper", mission(decl + "assign in parallel S = L[11]"),
       Expect{"Invalid array index", "11]", "Array index between 1 and 10", "Array index 11", "11"}},
      {"indexBeyond32Bits", mission(decl + "assign in parallel S = L[99999999999]"),
       Expect{"Number too large", "99999999999", "A number up to 2147483647", "Number too large: 99999999999",
              "99999999999"}},
      {"indexOnScalar", mission(decl + "assign in parallel S[2] = 2 m"),
       Expect{"", "S[2] =", "Some array info", "None", "S"}},
      // Only the elements of an array are defined in the mission XML.
      {"wholeArrayAsValue", mission(decl + "assign in parallel S = L"),
       Expect{"Array used without an index", "L\n", "Array index between 1 and 10",
              "Array 'L' used as a single value", "L"}},
      {"wholeArrayInOperation", mission(decl + "assign in parallel S = 2 m + L"),
       Expect{"Array used without an index", "L\n", "Array index between 1 and 10",
              "Array 'L' used as a single value", "L"}},
      {"wholeArrayAsDefault", "mission M {\narguments {\n L [1 .. 2] = [1 m, 2 m]\n S = L\n}\n}",
       Expect{"Array used without an index", "L\n}", "Array index between 1 and 2",
              "Array 'L' used as a single value", "L"}},
      {"wholeArrayPrefixed", mission(decl + "assign in parallel S = M:L"),
       Expect{"Array used without an index", "M:L", "Array index between 1 and 10",
              "Array 'L' used as a single value", "M:L"}},
      {"wholeArrayInSyslog", mission(decl + "syslog \"at \" + L ~ m"),
       Expect{"Array used without an index", "L ~", "Array index between 1 and 10",
              "Array 'L' used as a single value", "L"}},
      {"wholeArraySent", mission(decl + "sendData service = bulk (S, L)"),
       Expect{"Array used without an index", "L)", "Array index between 1 and 10",
              "Array 'L' used as a single value", "L"}},
      {"wholeArrayAsDuration", mission(decl + "aggregate {\n run in sequence\n timeout duration = L\n}"),
       Expect{"Array used without an index", "L\n}", "Array index between 1 and 10",
              "Array 'L' used as a single value", "L"}},
      {"wholeArrayAsRepeat",
       "mission M {\narguments {\n N [1 .. 2] = [1 count, 2 count]\n}\n"
       "aggregate {\n run in sequence repeat = N\n}\n}",
       Expect{"Array used without an index", "N\n}", "Array index between 1 and 2",
              "Array 'N' used as a single value", "N"}},
      {"elementsInSyslogAndSent", mission(decl + "syslog \"at \" + L[2] ~ m\nsendData service = bulk (L[3])"),
       std::nullopt},
      {"wholeArrayAssigned",
       mission(decl + "assign in parallel L = [0 m, 1 m, 2 m, 3 m, 4 m, 5 m, 6 m, 7 m, 8 m, 9 m]"),
       std::nullopt},
      {"identifierOutsideMacro", mission(decl + "assign in parallel L[$i] = 2 m"),
       Expect{"Identifier outside of a macro block", "$i]", "Identifier within a macro block",
              "Identifier outside of a macro block", "$i"}},
  });
}

// Inside a macro the index may be the macro variable. It then stands for the macro's whole range,
// so both ends of that range are held against the declared bounds at once.
TEST_F(ValidateChecksB, ArrayAccessInMacro) {
  // Suits declarations of three elements only, because the literal is fixed at three values.
  const auto inMacro = [](const std::string& declared, const std::string& index) {
    return "mission M {\n arguments { L [" + declared +
           "] = [1 m, 2 m, 3 m] }\n"
           " macro $i = 2 .. 5 {\n  aggregate Leg$i {\n   run in parallel\n"
           "   assign in parallel L[" +
           index + "] = 2 m\n  }\n }\n}\n";
  };
  // Three elements only suit a three-element declaration, so the declarations
  // below are padded with ranged values of the right size.
  const auto ranged = [](const std::string& lower, const std::string& upper, const std::string& index) {
    // The lower and upper bound are used twice, in the declaration and in the ranged value, so the
    // two agree for whatever bounds a case passes in.
    return "mission M {\n arguments { L [" + lower + " .. " + upper + "] = {" + lower + ".." + upper +
           ": 0 m} }\n"
           " macro $i = 2 .. 5 {\n  aggregate Leg$i {\n   run in parallel\n"
           "   assign in parallel L[" +
           index + "] = 2 m\n  }\n }\n}\n";
  };
  // The macro runs from 2 to 5. Declared bounds of 1 to 10 contain that range and bounds of 2 to 5
  // equal it, so both pass. Bounds of 3 to 10 miss the index 2 and bounds of 1 to 3 miss 4 and 5;
  // the error then names the full range 2 to 5 and not the first bad index. `$j` is refused
  // although the bounds would suit, because it is not the variable of the enclosing macro.
  run({
      {"macroRangeWithin", ranged("1", "10", "$i"), std::nullopt},
      {"macroRangeEqualBounds", ranged("2", "5", "$i"), std::nullopt},
      {"macroRangeBelowDeclared", ranged("3", "10", "$i"),
       Expect{"Out of bounds array access", "$i]", "Array access beween 3 to 10",
              "Out of bounds array access from 2 to 5", "$i"}},
      {"macroRangeAboveDeclared", inMacro("1 .. 3", "$i"),
       Expect{"Out of bounds array access", "$i]", "Array access beween 1 to 3",
              "Out of bounds array access from 2 to 5", "$i"}},
      {"otherIdentifier", ranged("1", "10", "$j"),
       Expect{"Unknown identifier for macro identifier", "$j]", "Digits or the macro identifier $i expected",
              "Unknown identifier $j", "$j"}},
  });
}

// Covers the two forms of an array value, the plain list and the list of index ranges, each of
// which must be consistent in itself. In both forms the first element sets the unit for those that
// follow.
TEST_F(ValidateChecksB, ArrayLiterals) {
  // A range has to start right after the end of the previous one. After 1..3 the next lower bound
  // must be 4, so 5..6 leaves a gap and 3..6 overlaps, and both errors say "Lower bound 4". A
  // range of a single index, such as 4..4, is refused even where it would continue correctly. A
  // list used as the value of a range needs one element for each index: 1..3 needs three, so two
  // are too few.
  run({
      {"explicitSameUnits", args("L [1 .. 3] = [1 m, 2 m, 3 m]"), std::nullopt},
      // Only equal unit records are compatible: kilometre is not metre here.
      {"explicitOtherUnitName", args("L [1 .. 3] = [1 m, 2 km, 3 m]"),
       Expect{"Not a compatible element in array", "2 km", "Element with units: meter",
              "Found element with units: kilometer", "2 km"}},
      {"explicitUndefinedLater", args("L [1 .. 3] = [1 m, X, 3 m]"),
       Expect{"Undefined identifier", "X,", "", "Undefined identifier 'X'", "X"}},
      {"rangesContiguous", args("L [1 .. 6] = {1..3: 1 m, 4..6: 2 m}"), std::nullopt},
      {"rangesGap", args("L [1 .. 6] = {1..3: 1 m, 5..6: 2 m}"),
       Expect{"Invalid lower bound in array", "5..6", "Lower bound 4", "Unexpected lower bound '5'", "5"}},
      {"rangesOverlap", args("L [1 .. 6] = {1..3: 1 m, 3..6: 2 m}"),
       Expect{"Invalid lower bound in array", "3..6", "Lower bound 4", "Unexpected lower bound '3'", "3"}},
      {"rangesUnitName", args("L [1 .. 6] = {1..3: 1 m, 4..6: 2 km}"),
       Expect{"Incompatible units", "2 km", "Unit 'meter'", "Unexpected unit 'kilometer'", "2 km"}},
      {"rangeOneIndex", args("L [1 .. 6] = {1..3: 1 m, 4..4: 2 m, 5..6: 1 m}"),
       Expect{"Invalid array bounds", "4..4", "Lower bound less than upper bound", "Invalid array bounds",
              "4..4"}},
      {"rangeFalling", args("L [1 .. 6] = {5..2: 1 m}"),
       Expect{"Invalid array bounds", "5..2", "Lower bound less than upper bound", "Invalid array bounds",
              "5..2"}},
      {"rangeBoundBeyond32Bits", args("L [1 .. 6] = {1..99999999999: 1 m}"),
       Expect{"Number too large", "99999999999", "A number up to 2147483647", "Number too large: 99999999999",
              "99999999999"}},
      // The running upper bound plus one is computed without wrapping.
      {"rangesAfterLargestIndex", args("L [0 .. 1] = {0..2147483647: 1 m, 5..6: 2 m}"),
       Expect{"Invalid lower bound in array", "5..6", "Lower bound 2147483648", "Unexpected lower bound '5'",
              "5"}},
      {"rangeValueTooShort", args("L [1 .. 3] = {1..3: [1 m, 2 m]}"),
       Expect{"Invalid array size", "[1 m, 2 m]", "Array with 3 elements", "Array with 2 elements",
              "[1 m, 2 m]"}},
  });
}

// Covers the rules for names and sizes in arguments and output sections. The name rules exist
// because an element is written as the array's name followed by its index, so the element 3 of
// `arr` and a scalar `arr3` would be the same name.
TEST_F(ValidateChecksB, Definitions) {
  // The clash is found whichever comes first. With `arr` from 1 to 5 defined, `arr3` is refused,
  // while `arr6` and `arr0` are free. With scalars first, y7 and y5 both fall within y from 1 to
  // 10, and the smaller index 5 is reported although y7 was defined earlier. The size is upper
  // minus lower plus one: 1 to 100 gives 100 and passes, 1 to 101 gives 101 and fails. The first
  // faulty definition wins, so `a = Nope` hides the repeated `b` after it.
  run({
      {"emptySection", mission("arguments {\n}"), std::nullopt},
      {"duplicateArgument", args("x = 1 m\nx = 2 m"),
       Expect{"Duplicate identifier", "x = 2", "", "Duplicate identifier 'x' in argument definition", "x"}},
      {"outputRepeatsArgument", mission("arguments { x = 1 m }\noutput { y = 1 m\n x = 2 m }"),
       Expect{"Duplicate identifier", "x = 2", "", "Duplicate identifier 'x' in output definition", "x"}},
      {"scalarRootNoArray", args("x = 1 m\nx2 = 1 m"), std::nullopt},
      {"arrayRootInBounds", args("arr [1 .. 5] = [1 m, 2 m, 3 m, 4 m, 5 m]\narr3 = 1 m"),
       Expect{"Invalid variable name for array", "arr3",
              "Variable cannot be named with the same root as an array if followed by a number "
              "within the bounds of that array",
              "Variable has the same name as the array 'arr' with a suffix between 1 and 5", "arr3"}},
      {"arrayRootOutOfBounds", args("arr [1 .. 5] = [1 m, 2 m, 3 m, 4 m, 5 m]\narr6 = 1 m\narr0 = 1 m"),
       std::nullopt},
      // The root is the text before the last digit: w12 is w1 and 2; and, as
      // the element w12 of w would be written twice, w and 12.
      {"arrayRootSeveralDigits", args("w [1 .. 20] = {1..20: 0 m}\nw12 = 1 m"),
       Expect{"Invalid variable name for array", "w12",
              "Variable cannot be named with the same root as an array if followed by a number "
              "within the bounds of that array",
              "Variable has the same name as the array 'w' with a suffix between 1 and 20", "w12"}},
      // Element names carry no leading zero, and digits inside a name are
      // looked at only up to its last digit (x1y is x and 1).
      {"arrayRootLeadingZero", args("w [1 .. 20] = {1..20: 0 m}\nw012 = 1 m\nw21 = 1 m"), std::nullopt},
      // Elements of two arrays with one name: x11 and x12 of x and of x1.
      {"arraysShareElementNames", args("x [11 .. 12] = [1 m, 2 m]\nx1 [1 .. 2] = [3 s, 4 s]"),
       Expect{"Array identifier interferes with previously-defined variables", "x1 [",
              "Array identifier whose indices do not interfere with previously-defined variables",
              "Array cannot use index 1 due to the previously defined x", "x1"}},
      {"arraysShareElementNamesOtherOrder", args("x1 [1 .. 2] = [3 s, 4 s]\nx [11 .. 12] = [1 m, 2 m]"),
       Expect{"Array identifier interferes with previously-defined variables", "x [",
              "Array identifier whose indices do not interfere with previously-defined variables",
              "Array cannot use index 11 due to the previously defined x1", "x"}},
      {"arraysApart", args("x [13 .. 14] = [1 m, 2 m]\nx1 [1 .. 2] = [3 s, 4 s]"), std::nullopt},
      {"arrayRootDigitsInside", args("w [1 .. 20] = {1..20: 0 m}\nw12x = 1 m"), std::nullopt},
      {"indexScanFindsSmallest", args("y7 = 1 m\ny5 = 1 m\ny [1 .. 10] = {1..10: 0 m}"),
       Expect{"Array identifier interferes with previously-defined variables", "y [",
              "Array identifier whose indices do not interfere with previously-defined variables",
              "Array cannot use index 5 due to the previously defined y5", "y"}},
      {"indexScanOutsideRange", args("y5 = 1 m\ny [6 .. 10] = {6..10: 0 m}"), std::nullopt},
      // Index names are written without leading zeros: y05 is no element of y.
      {"indexScanCanonicalOnly", args("y05 = 1 m\ny [1 .. 10] = {1..10: 0 m}"), std::nullopt},
      {"singleElement", args("a [3 .. 3] = {3..4: 1 m}"),
       Expect{"Invalid array bounds", "3] =", "",
              "Invalid array bounds: Upper Bound is less than or equal to lower bound of array in "
              "array declaration for a",
              "3"}},
      {"fallingBounds", args("a [5 .. 2] = [1 m, 2 m]"),
       Expect{"Invalid array bounds", "2] =", "",
              "Invalid array bounds: Upper Bound is less than or equal to lower bound of array in "
              "array declaration for a",
              "2"}},
      {"hundredElements", args("a [1 .. 100] = {1..100: 0 m}"), std::nullopt},
      {"hundredOneElements", args("a[1..101] = {1..101: 0 m}"),
       Expect{"Array too large", "a[1..101]", "Array size must be less than or equal to 100",
              "Array too large; found array of size 101", "a[1..101]"}},
      // Answers at once: no index of the declared range is tried one by one.
      {"hugeDeclaredRange", args("a[0..2000000000] = {0..1: 0 m}"),
       Expect{"Array too large", "a[0..2000000000]", "Array size must be less than or equal to 100",
              "Array too large; found array of size 2000000001", "a[0..2000000000]"}},
      {"fullRangeSizeIn64Bits", args("a[0..2147483647] = {0..1: 0 m}"),
       Expect{"Array too large", "a[0..2147483647]", "Array size must be less than or equal to 100",
              "Array too large; found array of size 2147483648", "a[0..2147483647]"}},
      {"declaredBoundBeyond32Bits", args("a[1..99999999999] = {1..2: 0 m}"),
       Expect{"Number too large", "99999999999]", "A number up to 2147483647",
              "Number too large: 99999999999", "99999999999"}},
      {"valueSizeDiffers", args("a [1 .. 3] = [1 m, 2 m]"),
       Expect{"Array size does not conform to declaration", "[1 m",
              "Array with 3 elements to conform to declaration", "Array with 2 elements", "[1 m, 2 m]"}},
      // A single value names no element: the elements a1 to a3 would be
      // used in the mission and defined nowhere.
      {"singleValueForArray", args("b = 1 m\na [1 .. 3] = b"),
       Expect{"Simple expression assigned to root of an array", "b\n", "Array expression or array access",
              "Simple expression assigned to root of an array", "b"}},
      {"expressionForArray", args("a [0 .. 1] = abs(2 m) * 3 m"),
       Expect{"Simple expression assigned to root of an array", "abs(", "Array expression or array access",
              "Simple expression assigned to root of an array", "abs(2 m) * 3 m"}},
      {"rangedFirstLowerDiffers", args("a [1 .. 3] = {0..2: 1 m}"),
       Expect{"Lower bound does not conform to declaration", "0..2",
              "Lower bound 1 to conform to declaration", "Lower bound 0", "0"}},
      // Compared as written.
      {"rangedFirstLowerText", args("a [01 .. 3] = {1..3: 1 m}"),
       Expect{"Lower bound does not conform to declaration", "1..3",
              "Lower bound 01 to conform to declaration", "Lower bound 1", "1"}},
      {"twoUnnamedAggregates",
       mission("aggregate {\n arguments { x = 1 m }\n run in parallel\n}\n"
               "aggregate {\n arguments { x = 2 m }\n run in parallel\n}"),
       Expect{"Duplicate identifier", "x = 2", "", "Duplicate identifier 'x' in argument definition", "x"}},
      // An identifier inside a value: the form with an empty expected text.
      {"firstFailingDefinition", args("a = Nope\nb = 1 m\nb = 2 m"),
       Expect{"Undefined identifier", "Nope", "", "Undefined identifier 'Nope'", "Nope"}},
  });
}

// Covers the bounds and names of macros and the order in which the parts of an aggregate are
// checked. Several cases contain two faults on purpose; which one is reported is what they test.
TEST_F(ValidateChecksB, AggregatesAndMacros) {
  const auto macro = [](const std::string& head, const std::string& aggName) {
    // `head` is the text from the variable to the bounds, and a brace follows it directly. Anchors
    // such as "5 {" use that to pick the upper bound when both bounds have the same digits.
    return mission(" macro " + head + " {\n  aggregate " + aggName + " {\n   run in parallel\n  }\n }");
  };
  // Both ends count, so 1 .. 100 makes 100 copies and passes while 0 .. 100 makes 101 and fails;
  // the error then points at the lower bound. With `$a$b = 3 .. 3` the bounds and the variable are
  // both wrong, and the bounds are reported. In the case named endingBeforeRunGroup the timeout is
  // reported although the faulty `while` condition stands before it in the text. A name in a macro
  // may do without the variable, but cannot consist of it alone.
  run({
      {"hundredCopies", macro("$i = 1 .. 100", "Leg$i"), std::nullopt},
      {"hundredOneCopies", macro("$i = 0 .. 100", "Leg$i"),
       Expect{"Too many macro expansions", "0 ..", "Macro size of 100 iterations or less",
              "Macro of size 101 iterations", "0"}},
      {"equalBounds", macro("$i = 5 .. 5", "Leg$i"),
       Expect{"Invalid bounds", "5 {", "Upper bound greater than lower bound",
              "Upper bound is less than or equal to lower bound", "5"}},
      {"fallingBounds", macro("$i = 7 .. 3", "Leg$i"),
       Expect{"Invalid bounds", "3 {", "Upper bound greater than lower bound",
              "Upper bound is less than or equal to lower bound", "3"}},
      {"fullRangeSize", macro("$i = 0 .. 2147483647", "Leg$i"),
       Expect{"Too many macro expansions", "0 ..", "Macro size of 100 iterations or less",
              "Macro of size 2147483648 iterations", "0"}},
      {"zeroPaddedBounds", macro("$i = 007 .. 010", "Leg$i"), std::nullopt},
      {"boundBeyond32Bits", macro("$i = 1 .. 99999999999", "Leg$i"),
       Expect{"Number too large", "99999999999", "A number up to 2147483647", "Number too large: 99999999999",
              "99999999999"}},
      {"notDollarVariable", macro("i = 1 .. 3", "Leg"),
       Expect{"Not a $-prefixed identifier", "i =", "Identifier that starts with \"$\"", "i", "i"}},
      {"dollarAlone", macro("$ = 1 .. 3", "Leg"),
       Expect{"No identifier after $", "$ =", "Identifier after $", "Only $", "$"}},
      {"dollarInside", macro("$a$b = 1 .. 3", "Leg"),
       Expect{"Invalid macro variable", "$a$b", "$ only at beginning of a macro variable",
              "$ found in the middle or end of identifier $a$b", "$a$b"}},
      // The bounds are checked before the "$" rule.
      {"boundsBeforeDollarRule", macro("$a$b = 3 .. 3", "Leg"),
       Expect{"Invalid bounds", "3 {", "Upper bound greater than lower bound",
              "Upper bound is less than or equal to lower bound", "3"}},
      {"plainNameInMacro", macro("$i = 1 .. 3", "Leg"), std::nullopt},
      {"nameIsVariable", macro("$i = 1 .. 3", "$i"),
       Expect{"Macro variable without a prefix", "$i {", "Prefix for aggregate identifier",
              "Macro variable without a prefix", "$i"}},
      {"nameOtherVariable", macro("$i = 1 .. 3", "Leg$j"),
       Expect{"Unknown macro identifier", "Leg$j", "Macro identifier $i", "Unknown macro identifier $j",
              "Leg$j"}},
      {"nameTwoDollars", macro("$i = 1 .. 3", "Leg$i$i"),
       Expect{"Too many $$s", "Leg$i$i", "A single $", "Too many $s, found 2", "Leg$i$i"}},
      // Nothing follows the "$": not the macro variable either.
      {"nameEndsInDollar", macro("$i = 1 .. 3", "Leg$"),
       Expect{"Unknown macro identifier", "Leg$", "Macro identifier $i", "Unknown macro identifier $",
              "Leg$"}},
      {"nameDollarOnly", macro("$i = 1 .. 3", "$"),
       Expect{"Macro variable without a prefix", "$ {", "Prefix for aggregate identifier",
              "Macro variable without a prefix", "$"}},
      {"dollarOutsideMacro", mission("aggregate Leg$i {\n run in parallel\n}"),
       Expect{"Identifier without a $ outside of a macro", "Leg$i", "Identifier with a $ within a macro",
              "Identifier, Leg$i without a $ outside of a macro", "Leg$i"}},
      {"nestedMacro",
       mission(" macro $i = 1 .. 3 {\n  aggregate A$i {\n   run in parallel\n"
               "   aggregate B {\n    run in parallel\n"
               "    macro $j = 1 .. 2 {\n     aggregate C$j {\n      run in parallel\n     }\n"
               "    }\n   }\n  }\n }"),
       Expect{"Nested macro", "macro $j", "No enclosing macros",
              "Nested macro within a macro with identifier $i", "macro"}},
      {"macrosOneAfterTheOther",
       mission(" macro $i = 1 .. 3 {\n  aggregate A$i {\n   run in parallel\n  }\n }\n"
               " macro $j = 1 .. 3 {\n  aggregate B$j {\n   run in parallel\n  }\n }"),
       std::nullopt},
      // Arguments come first, whatever else is wrong later on.
      {"argumentsBeforeStatements",
       mission("aggregate A {\n arguments { x = 1 m\n x = 2 m }\n run in parallel\n"
               " assign in parallel Nope = 1 m\n}"),
       Expect{"Duplicate identifier", "x = 2", "", "Duplicate identifier 'x' in argument definition", "x"}},
      {"endingBeforeRunGroup", mission("aggregate A {\n run while (Nope1)\n timeout duration = Nope2\n}"),
       Expect{"Not an exact duration or a valid identifier", "Nope2",
              "an exact duration or a valid identifier", "Nope2", "Nope2"}},
      {"preemptiveAnyUnit", mission("aggregate A {\n run in parallel\n preemptive (2 m)\n}"), std::nullopt},
      {"macroVariableInNumber",
       mission(" macro $i = 1 .. 3 {\n  aggregate A$i {\n"
               "   arguments { x = 1 count }\n   run in parallel\n"
               "   assign in parallel x = $i count\n  }\n }"),
       std::nullopt},
  });
}

// Covers which kinds of target and value go together: a list for a whole array, a single value for
// a scalar or for one element. Units are compared only once the kinds fit.
TEST_F(ValidateChecksB, Assignments) {
  // L and S are in meters and T is in seconds, so both sorts of unit mismatch can be written
  // without further definitions.
  const std::string decl = "arguments {\n L [1 .. 3] = [1 m, 2 m, 3 m]\n S = 1 m\n T = 1 s\n}\n";
  // The order shows in cases with two faults. `L[9] = [4 m, 5 m, 6 m]` has an index beyond 3, yet
  // the error is about the list given to an element. `L = 4 s` has the wrong unit too, yet the
  // error is about the single value given to an array. In the block, `T = 1 m` is reported and the
  // equally wrong `S = 1 s` after it is not reached.
  run({
      {"wholeArray", mission(decl + "assign in parallel L = [4 m, 5 m, 6 m]"), std::nullopt},
      {"elementCountDiffers", mission(decl + "assign in parallel L = [4 m, 5 m]"),
       Expect{"Invalid number of elements in array", "L = [4", "3 elements in array expression", "2 elements",
              "L"}},
      {"literalToElement", mission(decl + "assign in parallel L[9] = [4 m, 5 m, 6 m]"),
       Expect{"Array expression assigned to array element", "L[9]", "Non-nested array assignment",
              "Array access on left-hand side and array expression on right hand side.", "L"}},
      {"literalToScalar", mission(decl + "assign in parallel S = [4 m]"),
       Expect{"Array expression assigned to non-array variable", "[4 m]", "Simple expression",
              "Array expression assigned to non-array variable", "["}},
      {"literalToCustomUri", mission(decl + "assign in parallel customUri \"a/b\" = [4 m]"),
       Expect{"Array expression assigned to non-array variable", "[4 m]", "Simple expression",
              "Array expression assigned to non-array variable", "["}},
      {"singleToWholeArray", mission(decl + "assign in parallel L = 4 s"),
       Expect{"Simple expression assigned to root of an array", "4 s", "Array expression or array access",
              "Simple expression assigned to root of an array", "4 s"}},
      {"arrayByName", mission(decl + "assign in parallel L = L"),
       Expect{"Simple expression assigned to root of an array", "L\n}", "Array expression or array access",
              "Simple expression assigned to root of an array", "L"}},
      {"element", mission(decl + "assign in parallel L[2] = 4 km"), std::nullopt},
      {"secondsToMetres", mission(decl + "assign in parallel S = 4 s"),
       Expect{"Incompatible units in assignment", "4 s", "Compatible units in assignment",
              "Cannot assign 'second' to 'meter'", "4 s"}},
      {"unknownValue", mission(decl + "assign in parallel S = customUri \"a/b\""), std::nullopt},
      {"firstFailingOfBlock", mission(decl + "assign in parallel {\n S = 2 m\n T = 1 m\n S = 1 s\n}"),
       Expect{"Incompatible units in assignment", "1 m\n S", "Compatible units in assignment",
              "Cannot assign 'meter' to 'second'", "1 m"}},
  });
}

// Covers statements that refer to something by name or by condition: calls, breaks and timeouts.
TEST_F(ValidateChecksB, CallsAndEndings) {
  // A call sees only aggregates that are complete before it, so one that comes later and the one
  // around the call are both unknown to it, and the error lists no candidates. The candidates are
  // sorted and not in source order: B is defined before A, yet the list reads A, B. Names are
  // compared with regard to case, so "a" does not find A but is offered it. A timeout may name an
  // argument without regard to its unit, as `limit = 3 m` shows.
  run({
      {"callEarlierAggregate", mission("aggregate A {\n run in parallel\n}\ncall refId = \"A\""),
       std::nullopt},
      {"callUnknown",
       mission("aggregate B {\n run in parallel\n}\naggregate A {\n run in parallel\n}\n"
               "call refId = \"C\""),
       Expect{"Invalid call",
              "C\"",
              "A valid inserted mission or aggregate for the call. One of:<br/>"
              "<ul><li>A</li><li>B</li></ul>",
              "C",
              "C",
              {"A", "B"}}},
      {"callNoCandidates", mission("call refId = \"C\""),
       Expect{"Invalid call", "C\"", "A valid inserted mission or aggregate for the call", "C", "C"}},
      {"callCaseSensitive", mission("aggregate A {\n run in parallel\n}\ncall refId = \"a\""),
       Expect{"Invalid call",
              "a\"",
              "A valid inserted mission or aggregate for the call. One of:<br/>"
              "<ul><li>A</li></ul>",
              "a",
              "a",
              {"A"}}},
      {"callLaterAggregate", mission("call refId = \"A\"\naggregate A {\n run in parallel\n}"),
       Expect{"Invalid call", "A\"", "A valid inserted mission or aggregate for the call", "A", "A"}},
      {"callEnclosingAggregate", mission("aggregate A {\n run in parallel\n call refId = \"A\"\n}"),
       Expect{"Invalid call", "A\"", "A valid inserted mission or aggregate for the call", "A", "A"}},
      {"callUnnamed", mission("aggregate {\n run in parallel\n}\ncall refId = \"\""), std::nullopt},
      {"breakBoolean", mission("break if (1 m < 2 m)"), std::nullopt},
      {"breakNotBoolean", mission("break if (1 m + 2 m)"),
       Expect{"Not a boolean expression", "1 m +", "Boolean expression", "Invalid expression: meter",
              "1 m + 2 m"}},
      {"breakOwnError", mission("break if (1 m + 2 s)"),
       Expect{"Incompatible base units", "2 s", "Compatible units in arithmetic expression",
              "Incompatible base units: meter and second", "2 s"}},
      {"exactDurations", mission("timeout duration = P1H30M"), std::nullopt},
      {"durationNameArgument", mission("arguments { limit = 3 m }\ntimeout duration = limit"), std::nullopt},
      {"durationNotExact", mission("timeout duration = PT1H"),
       Expect{"Not an exact duration or a valid identifier", "PT1H",
              "an exact duration or a valid identifier", "PT1H", "PT1H"}},
      {"timeoutBlockStatement", mission("timeout duration = P1M {\n assign in parallel Nope = 1 m\n}"),
       Expect{"Undefined identifier", "Nope", "A defined identifier", "Undefined identifier 'Nope'", "Nope"}},
  });
}

// Covers the behavior block as a whole; the setting entries are looked at more closely in the
// tests further down.
TEST_F(ValidateChecksB, Behaviors) {
  // The candidate list is compared in full, so a behavior added to or renamed in the packaged
  // vehicle application has to be changed here as well. In the last case the faulty timeout is
  // reported and the entries after it do not matter.
  run({
      {"undefinedBehavior", mission("behavior Pilot:Hover {\n run in parallel\n}"),
       Expect{"Undefined behavior",
              "Pilot:Hover",
              "Defined behavior",
              "Pilot:Hover",
              "Pilot:Hover",
              // every behavior the vehicle application defines, sorted
              {"Comms:SendStatus", "Helm:GoToWaypoint", "Helm:TrackLine", "Pilot:Abort", "Pilot:Ascend",
               "Pilot:DepthEnvelope", "Pilot:Loiter", "Science:SampleWater"}}},
      {"noEntries", mission("behavior Pilot:Loiter {\n run in parallel\n}"), std::nullopt},
      {"endingBeforeEntries",
       mission("behavior Pilot:Loiter {\n run in parallel\n timeout duration = nope\n"
               " set radius = 1 s\n}"),
       Expect{"Not an exact duration or a valid identifier", "nope",
              "an exact duration or a valid identifier", "nope", "nope"}},
  });
}

/// The identifier expression that starts at `offset`, searched through the tree.
const ast::IdExpression* idAt(const ast::Node& node, int32_t offset) {
  // A node is tested before its children, so the outermost match wins. The returned pointer
  // belongs to the tree and is valid only as long as the tree is kept.
  if (const auto* id = dynamic_cast<const ast::IdExpression*>(&node)) {
    if (id->index() == offset) return id;
  }
  const ast::IdExpression* found = nullptr;
  node.forEachChild([&](const ast::Node& child) {
    // The walk over the children cannot be stopped from inside the callback, so once something is
    // found the remaining children are passed over without a search. A null result means that no
    // identifier starts at this offset.
    if (!found) found = idAt(child, offset);
  });
  return found;
}

// Compares only the kind and the start of the range. A longer or shorter annotation of the same
// kind at the same place counts as a match too.
bool hasSmartAt(const OrvalinSource& source, Smart::Kind kind, int32_t offset) {
  for (const SmartPtr& smart : source.smarts()) {
    if (smart->kind() == kind && smart->sir().index == offset) return true;
  }
  return false;
}

// What the identifier checks write on the names they resolve, and which
// annotations they attach: a mission symbol wins over a setting of the same
// name; a setting alone keeps the name's own unit and gets no definition
// annotation; a prefixed external name gets its external annotation, a
// prefixed name of the mission's own scopes is an argument without one.
TEST_F(ValidateChecksB, IdentifierSideFields) {
  struct Use {
    const char* name;
    std::string text;
    // Has to skip the definition of the same name: "radius \"" finds the use in the behavior and
    // not the argument `radius = 2 m` above it.
    std::string at;  ///< first occurrence of this text starts the identifier
    bool isArg;
    std::optional<ast::ResolvedId> resolvedId;
    Smart::Kind annotation;
    // Says whether an annotation of the given kind must be there or must be missing, so a row can
    // also demand that a name was left without one.
    bool annotated;
    /// The unit left on the node; empty: not checked.
    std::string unitName = "";
  };
  // The first two rows use the same setting line. With an argument `radius` in the mission, the
  // name resolves to that argument and takes its unit, meter; without it, the name resolves to
  // `Pilot:Loiter.radius` and the unit stays unknown. The second part of the resolved id is true
  // for the output symbol and false for the argument and the setting. The two prefixed names get
  // no resolved id at all.
  const std::vector<Use> uses = {
      {"missionSymbolWinsOverSetting",
       mission("arguments {\n radius = 2 m\n}\nbehavior Pilot:Loiter {\n run in parallel\n"
               " radius \"wide\"\n}"),
       "radius \"", true, ast::ResolvedId{"radius", false}, Smart::Kind::WithDefinition, true, "meter"},
      {"settingOnly", mission("behavior Pilot:Loiter {\n run in parallel\n radius \"wide\"\n}"), "radius \"",
       false, ast::ResolvedId{"Pilot:Loiter.radius", false}, Smart::Kind::WithDefinition, false,
       "unknownUnits"},
      {"outputSymbol", mission("output {\n reached = false\n}\nassign in parallel reached = true"),
       "reached = true", true, ast::ResolvedId{"reached", true}, Smart::Kind::WithDefinition, true},
      {"universal", mission("assign in parallel Universal:depth = 3 m"), "Universal:depth", false,
       std::nullopt, Smart::Kind::ExternalDef, true},
      {"ownScopePrefixed",
       mission("aggregate A {\n arguments {\n x = 1 m\n }\n run in parallel\n}\n"
               "assign in parallel A:x = 2 m"),
       "A:x", true, std::nullopt, Smart::Kind::ExternalDef, false},
  };
  for (const Use& u : uses) {
    SCOPED_TRACE(u.name);
    std::optional<CheckedText> checked = check(u.text);
    // Fatal, so a row that does not parse ends the test; the lines below read the tree without a
    // further check.
    ASSERT_TRUE(checked);
    const auto* failure = std::get_if<FailureAstValidationResult>(&checked->result);
    EXPECT_EQ(failure, nullptr) << failure->efmi.toString();
    const auto offset = static_cast<int32_t>(u.text.find(u.at));
    // The validator writes its findings on the nodes themselves, so they are read from the same
    // tree that was checked and not from a new parse.
    const ast::IdExpression* id = idAt(*checked->top, offset);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->isArg, u.isArg);
    EXPECT_EQ(id->resolvedIdOpt, u.resolvedId);
    EXPECT_EQ(hasSmartAt(*checked->source, u.annotation, offset), u.annotated);
    if (!u.unitName.empty()) {
      EXPECT_EQ(id->unitInfo->name, u.unitName);
    }
  }
}

// An undefined behavior: both keywords annotated, no scope opened, nothing
// recorded for it.
TEST_F(ValidateChecksB, UndefinedBehaviorOpensNoScope) {
  // The behavior does not exist, so the check ends at its name. Both keywords are still annotated,
  // although `run` comes after the faulty name in the text.
  const std::string text = mission("behavior Pilot:Hover {\n run in parallel\n}");
  std::optional<CheckedText> checked = check(text);
  ASSERT_TRUE(checked);
  ASSERT_TRUE(std::holds_alternative<FailureAstValidationResult>(checked->result));
  EXPECT_TRUE(
      hasSmartAt(*checked->source, Smart::Kind::Keyword, static_cast<int32_t>(text.find("behavior"))));
  EXPECT_TRUE(hasSmartAt(*checked->source, Smart::Kind::Keyword, static_cast<int32_t>(text.find("run"))));
  // Only the mission's own scope is on the stack. A size of 2 would mean that a scope had been
  // opened for the unknown behavior and not closed.
  EXPECT_EQ(checked->nr->stack().size(), 1u);
  // The innermost scope, here the mission's, is where a checked behavior is recorded; an unknown
  // one must leave no entry.
  EXPECT_TRUE(checked->nr->stack().back().behaviors().empty());
}

// A duration given by name points at its definition; an exact one gets no
// annotation.
TEST_F(ValidateChecksB, TimeoutDurationAnnotations) {
  // The mission has one timeout of each form, and both are valid, so the whole text is checked and
  // the annotations of both can be looked at after a single run.
  const std::string text = mission(
      "arguments {\n limit = 3 m\n}\ntimeout duration = limit\n"
      "aggregate A {\n run in parallel\n timeout duration = P1H30M\n}");
  std::optional<CheckedText> checked = check(text);
  ASSERT_TRUE(checked);
  EXPECT_TRUE(std::holds_alternative<SuccessAstValidationResult>(checked->result));
  // The line break in the anchor picks the use in the timeout; the definition is followed by " = 3
  // m".
  EXPECT_TRUE(
      hasSmartAt(*checked->source, Smart::Kind::WithDefinition, static_cast<int32_t>(text.find("limit\n"))));
  const auto exact = static_cast<int32_t>(text.find("P1H30M"));
  for (const SmartPtr& smart : checked->source->smarts()) {
    // An annotation of whatever kind that starts at the exact duration fails the test, so this
    // asks for more than the absence of a definition link.
    EXPECT_NE(smart->sir().index, exact) << smart->toString();
  }
}

// What the behavior check leaves behind: its scope closed and recorded, its
// resolved behavior on the node, no behavior annotation when it failed.
TEST_F(ValidateChecksB, BehaviorStateAfterFailure) {
  // The first two entries are accepted and the third fails on an undefined name, so the check is
  // well inside the behavior when it stops. The scope must be closed on this way out too.
  const std::string text = mission(
      "behavior Pilot:Loiter {\n run in parallel\n set radius = 3 m\n set speed = 4 s\n"
      " set duration = Nope\n}");
  std::optional<CheckedText> checked = check(text);
  ASSERT_TRUE(checked);
  const auto* failure = std::get_if<FailureAstValidationResult>(&checked->result);
  ASSERT_NE(failure, nullptr);
  // The mission's scope is the innermost one again, and holds the behavior.
  EXPECT_EQ(checked->nr->currentNamespaceElem().what, "mission");
  // The behavior is recorded in the mission's scope even though its check failed, so the record
  // does not show whether the behavior was valid.
  EXPECT_EQ(checked->nr->stack().back().behaviors().count("Pilot:Loiter"), 1u);
  // From here on the local name hides the helper function `mission`, which therefore cannot be
  // called in the rest of this test.
  const auto& mission = ast::as<ast::MissionType>(checked->top->missionElem);
  const auto& behavior = ast::as<ast::MATypeChoiceBehavior>(mission->choices.front())->behavior;
  // Fatal because the next line dereferences the pointer. The resolved behavior is set on the node
  // before the entries are checked, which is why it is there after a failure.
  ASSERT_TRUE(behavior->resolvedBehavior);
  EXPECT_EQ(behavior->resolvedBehavior->behaviorId(), "Pilot:Loiter");
  // The annotation for the behavior as a whole is missing after a failure, so finding one means
  // that the check went through to its end.
  for (const SmartPtr& smart : checked->source->smarts()) {
    EXPECT_NE(smart->kind(), Smart::Kind::Behavior);
  }
}

// Annotations made before an error stay, and the name of a symbol with a
// faulty index still carries its definition annotation.
TEST_F(ValidateChecksB, AnnotationsBeforeErrorStay) {
  // The array ends at 3, so the index 4 is the only fault. The name L itself resolves, which is
  // why its link to the definition is expected in spite of the error.
  const std::string text =
      mission("arguments {\n L [1 .. 3] = [1 m, 2 m, 3 m]\n}\nassign in parallel L[4] = 1 m");
  std::optional<CheckedText> checked = check(text);
  ASSERT_TRUE(checked);
  ASSERT_TRUE(std::holds_alternative<FailureAstValidationResult>(checked->result));
  // The use is written without a space before the bracket and the definition with one, so this
  // finds the assignment and not the declaration.
  const int32_t use = static_cast<int32_t>(text.find("L[4]"));
  bool withDefinition = false;
  for (const SmartPtr& smart : checked->source->smarts()) {
    if (smart->kind() == Smart::Kind::WithDefinition && smart->sir().index == use) {
      withDefinition = true;
    }
  }
  EXPECT_TRUE(withDefinition);
}

// The macro state and aggregate scopes are restored when a macro's aggregate fails.
TEST_F(ValidateChecksB, MacroStateRestoredAfterFailure) {
  std::optional<CheckedText> checked =
      check(mission(" macro $i = 1 .. 3 {\n  aggregate A$i {\n   run in parallel\n"
                    "   assign in parallel Nope = 1 m\n  }\n }"));
  ASSERT_TRUE(checked);
  ASSERT_TRUE(std::holds_alternative<FailureAstValidationResult>(checked->result));
  // If the macro state stayed set, an aggregate checked later would be treated as if it stood
  // inside the macro `$i`.
  EXPECT_FALSE(checked->nr->macroInfo);
  // Both the aggregate's scope and whatever was opened for the macro are closed, which leaves the
  // mission as the innermost element.
  EXPECT_EQ(checked->nr->currentNamespaceElem().what, "mission");
}

// The insertion record: a guard enters a name for its lifetime only, and a
// name already in progress further out stays when an inner guard ends.
TEST(Insertions, GuardsNestAndFullCompileEmpties) {
  // The record is a single shared instance, so entries left by another test would be visible here.
  Insertions& record = Insertions::instance();
  // Starts from an empty record; the count of 2 below depends on it.
  prepareForFullCompile();
  {
    Insertions::Guard outer(record, "a", MissionElemInserter{"M", 3, std::nullopt});
    {
      // Guards are destroyed in reverse order of their creation: `again` ends first, then `inner`,
      // both at the next closing brace.
      Insertions::Guard inner(record, "b", MissionElemInserter{"M", 9, std::nullopt});
      // The name "a" is already in progress, so this guard adds nothing and does not overwrite the
      // entry. The record holds 2 names and not 3, and "a" keeps the index 3 of the outer guard
      // instead of the 1 given here.
      Insertions::Guard again(record, "a", MissionElemInserter{"X", 1, std::nullopt});
      EXPECT_EQ(record.entries().size(), 2u);
      // Fatal because the next line dereferences what `find` returns, which is null for an unknown
      // name.
      ASSERT_NE(record.find("a"), nullptr);
      EXPECT_EQ(std::get<MissionElemInserter>(*record.find("a")).index, 3);
    }
    // `again` has ended, but it had not entered "a" itself and so must not remove it. "b" was
    // entered by `inner` and goes away with it.
    EXPECT_NE(record.find("a"), nullptr);
    EXPECT_EQ(record.find("b"), nullptr);
    // Empties the record while `outer` is still alive. Its destructor then runs on a record that
    // no longer holds "a" and has to cope with that.
    prepareForFullCompile();
    EXPECT_TRUE(record.entries().empty());
  }
  // Checked once more after `outer` has ended, since its destructor must not bring an entry back.
  EXPECT_TRUE(record.entries().empty());
}

}  // namespace
}  // namespace orvalin::dsl
