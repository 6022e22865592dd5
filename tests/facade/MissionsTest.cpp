// The mission registry: references to paths, paths to texts, one registry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/OrvalinCore.h"
#include "core/dsl/InsertReadError.h"
#include "core/session/BaseResources.h"
#include "core/session/Missions.h"

using orvalin::core::Missions;
using orvalin::core::MissionScript;
namespace fs = std::filesystem;

namespace {

// The path is plain text: directory, slash, reference, and the suffix unless the reference already
// ends in it. The suffix test minds case, so a.ORVALIN gets a second ending, and doubled slashes
// and ".." stay as they are. An empty directory still gets its slash, which makes the path
// absolute.
TEST(MissionsPath, JoinsDirectoryAndReferenceWithoutNormalising) {
  struct Case {
    std::string dir, reference, path;
  };
  const std::vector<Case> cases = {
      {"/m", "a", "/m/a.orvalin"},
      {"/m", "a.orvalin", "/m/a.orvalin"},
      {"/m", "a.ORVALIN", "/m/a.ORVALIN.orvalin"},
      {"/m", "sub/b", "/m/sub/b.orvalin"},
      {"/m", "/abs", "/m//abs.orvalin"},
      {"m/", "a", "m//a.orvalin"},
      {"", "a", "/a.orvalin"},
      {"rel/dir", "../x", "rel/dir/../x.orvalin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir + " + " + c.reference);
    EXPECT_EQ(Missions(c.dir).resolveMissionPath(c.reference), c.path);
  }
}

class MissionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name keep test processes that run side by side out of each
    // other's files, since TearDown removes the whole directory.
    dir_ = fs::temp_directory_path() / ("orvalin-missions-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "sub");
    // The reference adir resolves to this directory, a path that exists but cannot be read as a
    // file.
    fs::create_directories(dir_ / "adir.orvalin");
    write("a.orvalin", "\n\n  mission a {}\n\n");
    write("blank.orvalin", "  \n\t\n ");
    write("sub/b.orvalin", "mission b {}");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Binary mode writes the bytes as given, which the exact texts and byte offsets below rely on.
  // The temporary stream closes at the end of the statement, so the file is complete before
  // anything reads it.
  void write(const std::string& rel, const std::string& text) {
    std::ofstream(dir_ / rel, std::ios::binary) << text;
  }
  fs::path dir_;
};

TEST_F(MissionFiles, SourceIsTrimmedTextOrNone) {
  Missions m(dir_.string());
  struct Case {
    std::string reference;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {"a", "mission a {}"},     {"a.orvalin", "mission a {}"},
      {"sub/b", "mission b {}"}, {"blank", ""},  // present, only empty
      {"missing", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(m.resolveMissionSource(c.reference), c.text);
  }
  // A directory named like a mission file is there: its cause is told.
  EXPECT_THROW(m.resolveMissionSource("adir"), orvalin::cutil::FileError);
}

TEST_F(MissionFiles, TextKeepsWhatTheTrimmingRemovedAtTheStart) {
  Missions m(dir_.string());
  struct Case {
    std::string reference;
    orvalin::cutil::TrimmedSource loaded;
  };
  // Just the part cut from the front is kept: the line breaks behind mission a {} appear nowhere.
  // In a file of nothing but white space all of it counts as the front.
  const std::vector<Case> cases = {
      {"a", {"mission a {}", "\n\n  "}},
      {"sub/b", {"mission b {}", ""}},
      {"blank", {"", "  \n\t\n "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(m.resolveMissionText(c.reference), c.loaded);
  }
  EXPECT_EQ(m.resolveMissionText("missing"), std::nullopt);
}

// The front ends report the file's own error; the language server needs the
// place of the insert in the text it compiles, also when the file that cannot
// be read is inserted further down.
TEST_F(MissionFiles, AnInsertedFileThatCannotBeReadIsPlacedAtTheOutermostInsert) {
  // The lone byte E9 opens a three-byte UTF-8 sequence that the quote after it cannot continue. It
  // stands at offset 34: 16 bytes for the first line and 18 up to the end of caf.
  write("sub/latin.orvalin", "mission latin {\n  syslog info \"caf\xe9\"\n}\n");
  write("sub/via.orvalin", "mission via {\n  insert sub/latin\n}\n");
  Missions::createInstance(dir_.string(), true);
  orvalin::core::OrvalinCore::setBaseResources(orvalin::core::BaseResourcesPackaged::instance());
  const std::string cause = (dir_ / "sub/latin.orvalin").string() + ": not valid UTF-8 text (byte offset 34)";
  // The first round inserts the unreadable file directly, the second through sub/via. The cause
  // names sub/latin both times, but place and lexeme belong to the insert written in the top text.
  for (const std::string inserted : {"sub/latin", "sub/via"}) {
    SCOPED_TRACE(inserted);
    const std::string text = "mission top {\n  syslog info \"t\"\n  insert " + inserted + "\n}\n";
    try {
      orvalin::core::OrvalinCore::create()->compile(orvalin::dsl::makeSource(text, "top"), false);
      // Unlike FAIL, this does not leave the test, so the second file is still tried.
      ADD_FAILURE() << "compiled";
    } catch (const orvalin::dsl::InsertReadError& e) {
      // The index is that of the inserted name, not of the insert keyword: 14 characters for the
      // first line, 18 for the second and 9 for the indented keyword give 41 in both rounds.
      EXPECT_EQ(e.index(), static_cast<int32_t>(text.find(inserted)));
      EXPECT_EQ(e.lexeme(), inserted);
      EXPECT_EQ(e.kind(), orvalin::cutil::FileError::Kind::InvalidUtf8);
      EXPECT_EQ(e.what(), cause);
    }
  }
}

// One registry object serves both reads, so a text cached inside it would show as the old mission.
TEST_F(MissionFiles, ReadsTheFileAnewEveryTime) {
  Missions m(dir_.string());
  EXPECT_EQ(m.resolveMissionSource("a"), "mission a {}");
  write("a.orvalin", "mission changed {}");
  EXPECT_EQ(m.resolveMissionSource("a"), "mission changed {}");
}

TEST_F(MissionFiles, FacadeScriptKeepsTheNameAsAsked) {
  Missions::createInstance(dir_.string(), true);
  orvalin::core::OrvalinCore core(std::make_shared<orvalin::core::BaseResourcesDir>("/nonexistent"));
  // The script carries the reference as the caller wrote it, with or without the suffix, though
  // both lead to the same file.
  EXPECT_EQ(core.resolveMissionScript("a"), (MissionScript{"a", "mission a {}"}));
  EXPECT_EQ(core.resolveMissionScript("a.orvalin"), (MissionScript{"a.orvalin", "mission a {}"}));
  EXPECT_EQ(core.resolveMissionScript("nope"), std::nullopt);
}

TEST(MissionsRegistry, SecondCreationFailsAndFirstStays) {
  // The registry is one per process and an earlier test may have left one, so the test must ask
  // for replacement here to have a known start.
  Missions::createInstance("/first", true);
  try {
    Missions::createInstance("/second", false);
    FAIL() << "a second registry was accepted";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "requirement failed");
  }
  EXPECT_EQ(Missions::instance().missionsDir(), "/first");
  Missions::createInstance("/third", true);  // replacing is allowed when asked for
  EXPECT_EQ(Missions::instance().missionsDir(), "/third");
}

// A fresh process, so that no registry exists yet.
TEST(MissionsRegistryDeathTest, InstanceBeforeCreationFails) {
  // In this style the child process runs the test binary again from its start, for this test
  // alone. A plain fork would inherit a registry made by earlier tests, and the call would
  // succeed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        try {
          Missions::instance();
        } catch (const std::exception& e) {
          // The parent matches the child's error output, so the message has to be printed there.
          // Exit code 3 tells the exception from a normal return, which ends with 0.
          std::cerr << e.what();
          std::exit(3);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "requirement failed");
}

TEST(OrvalinCoreDeathTest, CreateBeforeAnyProviderFails) {
  // Earlier tests of this process set base resources, so this child has to start afresh too.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        try {
          orvalin::core::OrvalinCore::create();
        } catch (const std::exception& e) {
          std::cerr << e.what();
          std::exit(3);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(3), "requirement failed");
}

}  // namespace
