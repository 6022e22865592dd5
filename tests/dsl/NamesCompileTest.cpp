// Annotations as a real compile leaves them: the definition of an inserted
// mission's argument stays readable from the including source after the
// inner compile is gone, and hover finds the innermost annotation.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/OrvalinCore.h"
#include "core/dsl/Smart.h"
#include "core/dsl/Symbols.h"
#include "core/session/Missions.h"

using namespace orvalin;
using namespace orvalin::dsl;

namespace {

std::string readMission(const std::string& name) {
  std::ifstream in(std::string(ORVALIN_SOURCE_DIR) + "/testdata/missions/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

class CompiledAnnotations : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    core::OrvalinCore::setBaseResources(
        std::make_shared<core::BaseResourcesDir>(std::string(ORVALIN_SOURCE_DIR) + "/testdata/skarvo-app"));
    core::Missions::createInstance(std::string(ORVALIN_SOURCE_DIR) + "/testdata/missions", true);
  }
};

TEST_F(CompiledAnnotations, RedefinitionsShowTheInsertedMissionsDefinition) {
  const auto source = makeSource(readMission("CtdTransect.orvalin"), "CtdTransect");
  const core::CompileResultPtr result = core::OrvalinCore::create()->compile(source, false);
  ASSERT_TRUE(result->asCompileSuccess()) << result->toString();

  const AstValidationInfo& info = *result->asCompileSuccess()->info;
  EXPECT_EQ(info.id, "CtdTransect");
  ASSERT_EQ(info.symbols->inserts.count("fixAtEnd"), 1u);
  EXPECT_EQ(info.symbols->inserts.at("fixAtEnd").first, "lib/SurfaceFix.orvalin");
  EXPECT_EQ(info.symbols->inserts.at("fixAtEnd").second->settings.count("FixWait"), 1u);

  // "    redefineArg FixWait = 10 min": line 107, the name from column 16 (0-based).
  const SmartPtr onName = source->findSmartByIndex(106, 16);
  ASSERT_TRUE(onName);
  ASSERT_EQ(onName->kind(), Smart::Kind::WithDefinition);
  EXPECT_EQ(onName->getSourceChunk(source->sourceText()), "FixWait");
  EXPECT_EQ(onName->getMarkdown(),
            "- Argument in mission `SurfaceFix`\n- File: `lib/SurfaceFix.orvalin`\n\n---\n\n"
            "```orvalin\nFixWait = 5 min\n```\n---\n\nLongest wait for the fix.");

  // The keyword of the statement is its own, shorter annotation.
  const SmartPtr onKeyword = source->findSmartByIndex(106, 5);
  ASSERT_TRUE(onKeyword);
  EXPECT_EQ(onKeyword->kind(), Smart::Kind::Keyword);
}

// A compile told not to annotate (the command line's) checks and writes
// exactly what an annotating one does, and attaches nothing.
TEST(CompileWithoutAnnotations, SameResultNoAnnotations) {
  core::OrvalinCore::setBaseResources(
      std::make_shared<core::BaseResourcesDir>(std::string(ORVALIN_SOURCE_DIR) + "/testdata/skarvo-app"));
  core::Missions::createInstance(std::string(ORVALIN_SOURCE_DIR) + "/testdata/missions", true);
  for (const char* name : {"CtdTransect", "DepthProfile", "StationKeeping"}) {
    const std::string text = readMission(std::string(name) + ".orvalin");
    ASSERT_FALSE(text.empty()) << name;
    const auto annotated = makeSource(text, name);
    const auto plain = makeSource(text, name);
    plain->setAnnotates(false);
    const core::CompileResultPtr a = core::OrvalinCore::create()->compile(annotated, false);
    const core::CompileResultPtr p = core::OrvalinCore::create()->compile(plain, false);
    ASSERT_TRUE(a->asCompileSuccess()) << a->toString();
    ASSERT_TRUE(p->asCompileSuccess()) << p->toString();
    EXPECT_EQ(p->asCompileSuccess()->xml, a->asCompileSuccess()->xml) << name;
    EXPECT_FALSE(annotated->smarts().empty()) << name;
    EXPECT_TRUE(plain->smarts().empty()) << name;
  }
}

}  // namespace
