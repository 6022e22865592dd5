// Opening the XML check library: the executable's own one opens and checks,
// and a file that is missing or no such library gives one clear line instead
// of a check that passes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/xml/XmlCheckLoader.h"

namespace orvalin::xml {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A load that succeeds returns "loaded", which matches no expected message, so a file accepted by
// mistake fails the test. Other exception types are not caught and fail it as well.
std::string failureOf(const std::string& path) {
  try {
    loadXmlCheck(path);
    return "loaded";
  } catch (const XmlCheckUnavailable& e) {
    return e.what();
  }
}

TEST(XmlCheckLoader, TheExecutablesOwnLibraryLoadsAndChecks) {
  OrvalinXmlCheckFn check = builtInXmlCheck();
  // The pointer is called below, so a null one has to end the test here.
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(builtInXmlCheck(), check);  // loaded once
  struct Case {
    const char* xml;
    int status;
  };
  const Case cases[] = {
      {"<a/>", ORVALIN_XML_PASSES},
      {"<a>", ORVALIN_XML_PROBLEM},
      {"", ORVALIN_XML_PROBLEM},
  };
  for (const Case& c : cases) {
    // The outcome starts zeroed, so a null message after a passing check does not depend on
    // leftover memory.
    OrvalinXmlCheckOutcome out{};
    const std::string xml = c.xml;
    check(xml.data(), xml.size(), ORVALIN_XML_WELL_FORMED, &out);
    EXPECT_EQ(out.status, c.status) << c.xml;
    EXPECT_EQ(out.message != nullptr, c.status != ORVALIN_XML_PASSES) << c.xml;
    // The message belongs to the caller and is released with free, which accepts the null of a
    // passing check.
    std::free(out.message);
  }
}

TEST(XmlCheckLoader, FilesThatAreNoCheckLibraryFailInOneLine) {
  std::ifstream in(builtInXmlCheckPath(), std::ios::binary);
  const std::string library((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The cut copies below are truncated only if the library is longer than the 4096 bytes kept.
  ASSERT_GT(library.size(), 4096u);
  const fs::path dir = fs::temp_directory_path() / ("ov-xmlcheck-loader-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The stream closes within its statement, so the bytes are on disk before the path is returned
  // and loaded.
  auto file = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return (dir / name).string();
  };
  // The C library: a shared library, but not ours.
  Dl_info libc{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::close), &libc), 0);
  struct Case {
    std::string path;
    const char* why;
  };
  // The cases pass one check after another: 21 bytes of text are too short, 64 bytes are long
  // enough but are no library, and the library's own first 64 bytes get past that test and fail as
  // cut short.
  const std::vector<Case> cases = {
      {(dir / "missing.so").string(), "No such file or directory"},
      {dir.string(), "not a regular file"},
      {file("empty.so", ""), "too short"},
      {file("text.so", "not a shared library\n"), "too short"},
      {file("text64.so", std::string(64, 'x')), "not a shared library of this machine"},
      {file("page.so", library.substr(0, 4096)), "cut short"},
      {file("head.so", library.substr(0, 64)), "cut short"},
      {libc.dli_fname, "no XML check entry point"},
  };
  for (const Case& c : cases) {
    const std::string why = failureOf(c.path);
    EXPECT_THAT(why, StartsWith("the XML check cannot be loaded: " + c.path)) << c.path;
    EXPECT_THAT(why, HasSubstr(c.why)) << c.path;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace orvalin::xml
