// The mission source record: location, equality, the annotation under a
// position, and the ranges and source chunks of the annotations.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "NamesTestSupport.h"
#include "core/dsl/OrvalinSource.h"
#include "core/dsl/Smart.h"

using namespace orvalin;
using namespace orvalin::dsl;
using namespace orvalin::namestest;

namespace {

/// A token for annotations over chosen ranges.
ast::Terminal sourceToken(int32_t index, std::string text) {
  // The index is an offset into the source text counted in UTF-16 units. Nothing ties it to the
  // given text, so a test may place a token outside the source or give it a lexeme the source does
  // not contain.
  return ast::Terminal("", index, std::move(text), "");
}

TEST(SourceLocation, RelativePathsBelowTheRoot) {
  struct Case {
    std::string root, source, relative;
  };
  // The root is cut off as plain text and then the first run of slashes is removed. For
  // /w/mx/a.orvalin under /w/m the rest is x/a.orvalin, and dropping its slash gives xa.orvalin.
  // For the doubled slash both go at once, and a source equal to its root leaves an empty path.
  const std::vector<Case> cases = {
      {"/w/missions", "/w/missions/sub/a.orvalin", "sub/a.orvalin"},
      {"/w/missions", "/w/missions//a.orvalin", "a.orvalin"},
      // A plain text prefix: the first run of slashes goes wherever it stands.
      {"/w/m", "/w/mx/a.orvalin", "xa.orvalin"},
      {"/w/m", "/w/m", ""},
  };
  for (const Case& c : cases) {
    const RootUriAndSourceUri r(c.root, c.source);
    EXPECT_EQ(r.relativeUri(), c.relative) << c.source;
  }
}

TEST(SourceLocation, ASourceOutsideTheRootIsRefused) {
  // Must be in place before the constructor runs, since that is where the line is logged. The
  // former logger comes back when this goes out of scope.
  CaptureDebugLog log;
  try {
    RootUriAndSourceUri("/w/missions", "/other/a.orvalin");
    FAIL() << "accepted a source outside its root";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "requirement failed: rootUri=/w/missions not a prefix of sourceUri=/other/a.orvalin");
  }
  // Logged before the check, with its outcome.
  EXPECT_EQ(log.str(), "\n   rootUri=/w/missions\n sourceUri=/other/a.orvalin\n        ok=false\n\n");
}

TEST(SourceLocation, WithAndWithoutLocation) {
  const auto adhoc = makeSource("mission M { }", "M.orvalin");
  // Without a location, a fixed root stands in and the file name serves as both the source URI and
  // the relative one.
  EXPECT_EQ(adhoc->rootUri(), "file:/ADHOC_ROOT_URI");
  EXPECT_EQ(adhoc->sourceUri(), "M.orvalin");
  EXPECT_EQ(adhoc->relativeUri(), "M.orvalin");

  const auto located = makeSource("mission M { }", "M", RootUriAndSourceUri("/w", "/w/lib/M.orvalin"));
  // With a location, all three URIs come from it, and the file name M plays no part in them.
  EXPECT_EQ(located->rootUri(), "/w");
  EXPECT_EQ(located->sourceUri(), "/w/lib/M.orvalin");
  EXPECT_EQ(located->relativeUri(), "lib/M.orvalin");
}

TEST(SourceLocation, EqualityIgnoresAnnotations) {
  const auto a = makeSource("mission M { }", "M");
  const auto b = makeSource("mission M { }", "M");
  // Only one of the two equal sources gets an annotation, so the checks below show that neither
  // equality nor the hash takes annotations into account.
  a->addSmartKeyword(sourceToken(0, "mission"));
  EXPECT_TRUE(*a == *b);
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_EQ(a->toString(), "OrvalinSource(mission M { },M,None)");
  EXPECT_EQ(makeSource("x", "M", RootUriAndSourceUri("/w", "/w/M"))->toString(),
            "OrvalinSource(x,M,Some(RootUriAndSourceUri(/w,/w/M)))");
  // The file name and the location do count: each of these two sources differs from the first in
  // just one of them.
  EXPECT_FALSE(*a == *makeSource("mission M { }", "N"));
  EXPECT_FALSE(*a == *makeSource("mission M { }", "M", RootUriAndSourceUri("/w", "/w/M")));
  // Renaming yields a new source with the same text. The annotation attached above stays with the
  // old one.
  const auto renamed = a->withFilename("N");
  EXPECT_EQ(renamed->filename, "N");
  EXPECT_EQ(renamed->text, a->text);
  EXPECT_TRUE(renamed->smarts().empty());
}

TEST(FindSmart, TheShortestRangeWinsAndTheFirstAttachedOnTies) {
  //                  0         1
  //                  0123456789012345
  const auto src = makeSource("abcdefgh\nijklmnop", "t");
  // The ranges are 0 to 7 for wide, 2 to 3 for narrow, 10 to 11 for both ties and 7 to 8 for
  // newline. The line break sits at 8, so the second line starts at 9 and its column 1 is offset
  // 10.
  const std::shared_ptr<Smart> wide = std::make_shared<SmartBase>(sourceToken(0, "abcdefgh"), "wide");
  const std::shared_ptr<Smart> narrow = std::make_shared<SmartBase>(sourceToken(2, "cd"), "narrow");
  const std::shared_ptr<Smart> tieFirst = std::make_shared<SmartBase>(sourceToken(10, "kl"), "tie1");
  const std::shared_ptr<Smart> tieSecond = std::make_shared<SmartTerminal>(sourceToken(10, "kl"), "tie2");
  const std::shared_ptr<Smart> newline = std::make_shared<SmartBase>(sourceToken(7, "h\n"), "newline");
  // The order of attaching decides between the two ties, so this list must keep tieFirst before
  // tieSecond.
  for (const auto& s : {wide, narrow, tieFirst, tieSecond, newline}) src->addSmart(s);

  struct Case {
    int32_t line, column;
    std::shared_ptr<Smart> expected;  // null: none
  };
  const std::vector<Case> cases = {
      {0, 0, wide},
      {0, 2, narrow},
      {0, 3, narrow},
      {0, 4, wide},
      {1, 1, tieFirst},
      {1, 2, tieFirst},
      {1, 3, nullptr},
      // A column past the line's end points at its line break.
      {0, 99, newline},
      {0, 8, newline},
      {1, 99, nullptr},
      {2, 0, nullptr},
      {-1, 0, nullptr},
  };
  for (const Case& c : cases) {
    const SmartPtr found = src->findSmartByIndex(c.line, c.column);
    EXPECT_EQ(found, c.expected) << c.line << ":" << c.column;
  }
  EXPECT_EQ(makeSource("abc", "t")->findSmartByIndex(0, 0), nullptr);
}

TEST(FindSmart, ColumnsCountUtf16UnitsPastCharactersOutsideTheBmp) {
  // "\xF0\x9F\x90\x9F" (one fish) takes two UTF-16 units and four bytes.
  const std::string text =
      "a\xF0\x9F\x90\x9F"
      "x = y\n\xF0\x9F\x90\x9F"
      "z";
  const auto src = makeSource(text, "t");
  // The a takes offset 0 and the fish 1 and 2, so x is at 3, where a count in bytes would give 5.
  // The line break is at 8 and the second fish at 9 and 10, which puts z at 11.
  const std::shared_ptr<Smart> x = std::make_shared<SmartBase>(sourceToken(3, "x"), "x");
  const std::shared_ptr<Smart> z = std::make_shared<SmartBase>(sourceToken(11, "z"), "z");
  src->addSmart(x);
  src->addSmart(z);
  EXPECT_EQ(src->findSmartByIndex(0, 3), x);
  EXPECT_EQ(src->findSmartByIndex(0, 4), nullptr);  // just after the one-character name
  EXPECT_EQ(src->findSmartByIndex(1, 2), z);
  EXPECT_EQ(src->findSmartByIndex(1, 1), nullptr);  // between the two halves of the fish
  // Cutting the chunk has to use the same UTF-16 offsets as the lookup, or it would return the
  // wrong characters after a fish.
  EXPECT_EQ(x->getSourceChunk(src->sourceText()), "x");
  EXPECT_EQ(z->getSourceChunk(src->sourceText()), "z");
}

TEST(AnnotationRanges, ComputedRangesCoverHeadersAndNamesOnly) {
  const std::string text = R"(mission M {
  aggregate {
    run in sequence
    behavior Helm:GoToWaypoint {
      run in sequence
      Helm:GoToWaypoint.speed[1] "fast"
    }
  }
})";
  // The tree is parsed separately from the source, but both use the same text, so the token
  // offsets agree.
  const auto src = makeSource(text, "t");
  const auto top = parseOk(text);
  const auto m = ast::as<ast::MissionType>(top->missionElem);
  const auto agg = ast::as<ast::MATypeChoiceAggregate>(m->choices.at(0))->aggregateType;
  const auto b = ast::as<ast::MATypeChoiceBehavior>(agg->choices.at(0))->behavior;
  // This node covers the setting's reference with its index but not the quoted value after it, as
  // the expected chunk below shows.
  const auto setting = ast::as<ast::SettingTypeChoice2>(b->block->settings.at(0))->id;

  struct Case {
    std::shared_ptr<Smart> smart;
    std::string chunk;
  };
  // A range ends with the header: the braces and the block stay out. An aggregate without a name
  // is left with its keyword alone.
  const std::vector<Case> cases = {
      {std::make_shared<SmartMissionElem>(m), "mission M"},
      {std::make_shared<SmartMissionElem>(agg), "aggregate"},
      {std::make_shared<SmartBehavior>(b), "behavior Helm:GoToWaypoint"},
      {std::make_shared<SmartBehaviorSetting>(b, setting), "Helm:GoToWaypoint.speed[1]"},
      {std::make_shared<SmartKeyword>(b->kw), "behavior"},
  };
  for (const Case& c : cases) {
    // Attaching here also prepares the position lookups after the loop, which search all five
    // annotations together.
    src->addSmart(c.smart);
    EXPECT_EQ(c.smart->getSourceChunk(src->sourceText()), c.chunk) << c.smart->kindName();
  }
  // Inside the block, below the behavior's header: the setting, not the behavior.
  const auto at = [&](int32_t line, int32_t col) { return src->findSmartByIndex(line, col); };
  EXPECT_EQ(at(5, 12)->kind(), Smart::Kind::BehaviorSetting);
  // Falls on "run in sequence" inside the behavior's block. If the behavior's range covered its
  // block, it would be found here.
  EXPECT_EQ(at(4, 8), nullptr);
  // Columns 4 to 11 of this line are covered by both the keyword and the behavior, and the keyword
  // wins as the shorter range. Column 15 lies in the name, where only the behavior reaches.
  EXPECT_EQ(at(3, 5)->kind(), Smart::Kind::Keyword);  // keyword inside the behavior's range
  EXPECT_EQ(at(3, 15)->kind(), Smart::Kind::Behavior);
}

TEST(AnnotationRanges, SourceChunksAreCutAtTheTextsBounds) {
  const core::SourceText text(std::string("abc"));
  struct Case {
    int32_t index;
    std::string lexeme;
    std::string chunk;
  };
  // The range is clipped at both ends and the characters come from the source, not the lexeme.
  // Index -2 with four units runs up to offset 2, which leaves "ab", although the lexeme has "cd"
  // at that place. A range that starts at the end of the text gives an empty chunk.
  const std::vector<Case> cases = {
      {1, "bcdef", "bc"},
      {0, "", ""},
      {3, "x", ""},
      {-2, "abcd", "ab"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SmartBase(sourceToken(c.index, c.lexeme), std::nullopt).getSourceChunk(text), c.chunk)
        << c.index << " " << c.lexeme;
}

TEST(AnnotationRanges, InsertedFileNames) {
  struct Case {
    std::string written;
    std::optional<RootUriAndSourceUri> where;
    std::string relUri, sourceUri;
  };
  // Surrounding quotes are dropped and the extension is added only where it is absent. The source
  // URI then puts the root in front, which is the fixed ad hoc root when the source has no
  // location.
  const std::vector<Case> cases = {
      {"\"sub/Foo\"", RootUriAndSourceUri("/w/missions", "/w/missions/M.orvalin"), "sub/Foo.orvalin",
       "/w/missions/sub/Foo.orvalin"},
      {"Foo.orvalin", RootUriAndSourceUri("/w/missions", "/w/missions/M.orvalin"), "Foo.orvalin",
       "/w/missions/Foo.orvalin"},
      {"lib/Fix", std::nullopt, "lib/Fix.orvalin", "file:/ADHOC_ROOT_URI/lib/Fix.orvalin"},
  };
  for (const Case& c : cases) {
    const auto src = makeSource("insert x", "M", c.where);
    const auto insert = std::make_shared<SmartInsert>(sourceToken(7, c.written));
    // The annotation is built from a token alone, so it can learn the root only from the source it
    // is attached to. Attach it before asking for its URIs.
    src->addSmart(insert);
    EXPECT_EQ(insert->relUri(), c.relUri);
    EXPECT_EQ(insert->sourceUri(), c.sourceUri);
    EXPECT_EQ(insert->getMarkdown(), "File: `" + c.relUri + "`");
  }
}

TEST(AnnotationRanges, EqualFieldsMakeEqualAnnotationsWhateverTheirSource) {
  const auto a = std::make_shared<SmartKeyword>(sourceToken(0, "mission"));
  const auto b = std::make_shared<SmartKeyword>(sourceToken(0, "mission"));
  // The two annotations go to sources with different names, and they must still compare equal and
  // hash alike.
  makeSource("mission", "a")->addSmart(a);
  makeSource("mission", "b")->addSmart(b);
  EXPECT_TRUE(*a == *b);
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(*a == SmartKeyword(sourceToken(1, "mission")));
  // The fields are identical, so only the class differs. Equality has to compare the kind as well.
  EXPECT_FALSE(SmartBase(sourceToken(0, "x"), std::nullopt) ==
               SmartTerminal(sourceToken(0, "x"), std::nullopt));
}

TEST(AnnotationRanges, PrintedFormsListTheDeclaredFieldsInOrder) {
  const units::UnitInfo meter("meter", std::nullopt, "m");
  struct Case {
    std::shared_ptr<Smart> annotation;
    std::string text;
  } cases[] = {
      {std::make_shared<SmartKeyword>(sourceToken(0, "mission")), "SmartKeyword(Terminal(,0,mission,))"},
      {std::make_shared<SmartBase>(sourceToken(2, "x"), "pre"), "SmartBase(Terminal(,2,x,),Some(pre))"},
      {std::make_shared<SmartTerminal>(sourceToken(2, "x"), std::nullopt),
       "SmartTerminal(Terminal(,2,x,),None)"},
      {std::make_shared<SmartInsert>(sourceToken(7, "\"x\"")), "SmartInsert(Terminal(,7,\"x\",))"},
      {std::make_shared<SmartUnit>(sourceToken(4, "m"), meter),
       "SmartUnit(Terminal(,4,m,),UnitInfo(meter,None,Some(m),None))"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.annotation->toString(), c.text);
  // Every declared field takes part in equality.
  const SmartUnit unit(sourceToken(4, "m"), meter);
  EXPECT_TRUE(unit == SmartUnit(sourceToken(4, "m"), meter));
  EXPECT_EQ(unit.hash(), SmartUnit(sourceToken(4, "m"), meter).hash());
  EXPECT_FALSE(unit == SmartUnit(sourceToken(5, "m"), meter));
  // Both units are named meter, but this one lacks the third field "m". The whole unit record is
  // compared, not just its name.
  EXPECT_FALSE(unit == SmartUnit(sourceToken(4, "m"), units::UnitInfo("meter")));
  EXPECT_FALSE(SmartBase(sourceToken(2, "x"), "pre") == SmartBase(sourceToken(2, "x"), std::nullopt));
}

}  // namespace
