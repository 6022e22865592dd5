// The XML validity check: its two modes, what it refuses to load, the
// problem text and the once-per-process notice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "core/xml/XmlValidator.h"

namespace orvalin::xml {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A small schema of our own: a root "Doc" holding at most one "A" (an
// integer) and any number of "B".
constexpr const char* kSchema = R"(<?xml version="1.0"?>
<xs:schema xmlns:xs="http://www.w3.org/2001/XMLSchema" targetNamespace="urn:t" xmlns="urn:t"
           elementFormDefault="qualified">
  <xs:element name="Doc">
    <xs:complexType>
      <xs:sequence>
        <xs:element name="A" type="xs:integer" minOccurs="0"/>
        <xs:element name="B" type="xs:string" minOccurs="0" maxOccurs="unbounded"/>
      </xs:sequence>
    </xs:complexType>
  </xs:element>
</xs:schema>
)";

class XmlValidatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ov-xmlval-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    schemaPath_ = (dir_ / "t.xsd").string();
    std::ofstream(schemaPath_) << kSchema;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string doc(const std::string& body, const std::string& location) const {
    return "<?xml version=\"1.0\"?>\n<Doc xmlns=\"urn:t\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
           "     xsi:schemaLocation=\"urn:t " +
           location + "\">" + body + "</Doc>";
  }
  std::string doc(const std::string& body) const { return doc(body, schemaPath_); }

  fs::path dir_;
  std::string schemaPath_;
};

std::string problemOf(std::string_view xml, std::optional<bool> strict) {
  try {
    return XmlValidator::validateScript(xml, strict);
  } catch (const XmlProblem& p) {
    return (p.hasPosition() ? std::to_string(p.line()) + ":" + std::to_string(p.column()) : "-") + " " +
           p.what();
  }
}

TEST_F(XmlValidatorTest, ModesAgainstDocuments) {
  struct Case {
    const char* name;
    std::string xml;
    bool strict;
    bool ok;
  };
  const Case cases[] = {
      {"well-formed, schema ignored", doc("<A>x</A><A>y</A>"), false, true},
      {"valid against its schema", doc("<A>4</A><B>b</B><B/>"), true, true},
      {"schema violation", doc("<A>x</A>"), true, false},
      {"unknown element", doc("<C/>"), true, false},
      {"not well-formed in either mode", "<a><b></a>", false, false},
      {"not well-formed, strict", "<a><b></a>", true, false},
      {"prefix undeclared: fine without namespaces", "<p:a/>", false, true},
      {"prefix undeclared: refused with namespaces", doc("<p:a/>"), true, false},
      {"empty text", "", false, false},
  };
  for (const Case& c : cases) {
    std::string r = problemOf(c.xml, c.strict);
    EXPECT_EQ(r == "ok", c.ok) << c.name << ": " << r;
  }
}

// A document type name that the parser takes but a document tree does not:
// the check fails it, with the tree's message and no position.
TEST_F(XmlValidatorTest, ADocumentTypeTheTreeRefusesFails) {
  std::string r = problemOf("<!DOCTYPE a:b:c>\n<a:b:c/>\n", false);
  EXPECT_EQ(r,
            "- attempt is made to create or change an object in a way which is incorrect with respect to "
            "namespaces");
}

// The check keeps its parser between documents: nothing of one document
// (its problem, its refusal, its entities) may reach the next.
TEST_F(XmlValidatorTest, NothingCarriesOverToTheNextDocument) {
  const std::string bad = "<?xml version=\"1.0\"?>\n<a>\n  <b>\n</a>";
  const std::string outside = "<!DOCTYPE r [<!ENTITY e SYSTEM \"/etc/hostname\">]><r>&e;</r>";
  for (bool strict : {false, true}) {
    const std::string good = strict ? doc("<A>4</A><B>&amp;</B>") : "<r><x>&amp;</x></r>";
    const std::string badProblem = problemOf(bad, strict);
    const std::string outsideProblem = problemOf(outside, strict);
    ASSERT_NE(badProblem, "ok");
    ASSERT_NE(outsideProblem, "ok");
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(problemOf(good, strict), "ok") << strict;
      EXPECT_EQ(problemOf(bad, strict), badProblem) << strict;
      EXPECT_EQ(problemOf(good, strict), "ok") << strict;
      EXPECT_EQ(problemOf(outside, strict), outsideProblem) << strict;
    }
  }
  EXPECT_EQ(XmlValidator::namespaceProblem(doc("<A>4</A>")), std::nullopt);
  EXPECT_NE(XmlValidator::namespaceProblem(bad), std::nullopt);
  EXPECT_EQ(XmlValidator::namespaceProblem(doc("<A>4</A>")), std::nullopt);
}

TEST_F(XmlValidatorTest, FatalErrorCarriesItsPosition) {
  std::string r = problemOf("<?xml version=\"1.0\"?>\n<a>\n  <b>\n</a>", false);
  EXPECT_THAT(r, StartsWith("4:")) << r;
}

TEST_F(XmlValidatorTest, TheLastOfSeveralProblemsWins) {
  // Both A's are bad; the second sits on line 3.
  std::string xml = doc("\n<A>x</A>\n<B/><A>y</A>");
  std::string r = problemOf(xml, true);
  EXPECT_THAT(r, StartsWith("5:")) << r;
}

TEST_F(XmlValidatorTest, NothingIsLoadedFromOutside) {
  std::string secret = (dir_ / "secret.txt").string();
  std::ofstream(secret) << "SECRET";
  struct Case {
    const char* name;
    std::string xml;
    bool strict;
    const char* expected;
  };
  const Case cases[] = {
      {"external entity", "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + secret + "\">]><a>&e;</a>", false,
       "External entity not read"},
      {"external entity, strict", "<!DOCTYPE a [<!ENTITY e SYSTEM \"" + secret + "\">]><a>&e;</a>", true,
       "External entity not read"},
      {"remote schema", doc("<A>1</A>", "http://127.0.0.1:9/t.xsd"), true, "is not a local file"},
      {"remote file URL", doc("<A>1</A>", "file://otherhost/t.xsd"), true, "is not a local file"},
  };
  for (const Case& c : cases) {
    std::string r = problemOf(c.xml, c.strict);
    EXPECT_THAT(r, HasSubstr(c.expected)) << c.name;
    EXPECT_THAT(r, ::testing::Not(HasSubstr("SECRET"))) << c.name;
  }
  // An external DTD is simply not read: the document stays well-formed.
  EXPECT_EQ(problemOf("<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\"><a/>", false), "ok");
  // A file URL of this host names a local schema.
  EXPECT_EQ(problemOf(doc("<A>1</A>", "file://" + schemaPath_), true), "ok");
}

// A schema location that names a FIFO, a device or a directory is refused:
// a FIFO would otherwise block the check for good.
TEST_F(XmlValidatorTest, OnlyARegularFileIsReadAsASchema) {
  const std::string fifo = (dir_ / "fifo.xsd").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<const char*, std::string> cases[] = {
      {"FIFO", fifo}, {"device", "/dev/zero"}, {"directory", dir_.string()}};
  for (const auto& [name, location] : cases) {
    const std::string xml = doc("<A>1</A>", location);
    auto problem = std::async(std::launch::async, [&xml] { return problemOf(xml, true); });
    if (problem.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
      ADD_FAILURE() << name << ": the check did not end";
      // A writer that comes and goes ends the blocked read.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    EXPECT_THAT(problem.get(), HasSubstr("' is not a regular file")) << name;
  }
}

TEST_F(XmlValidatorTest, EntityExpansionIsBounded) {
  std::string xml = "<!DOCTYPE a [<!ENTITY e0 \"xxxxxxxxxx\">";
  for (int i = 1; i < 10; ++i) {
    std::string prev = "&e" + std::to_string(i - 1) + ";";
    std::string v;
    for (int k = 0; k < 10; ++k) v += prev;
    xml += "<!ENTITY e" + std::to_string(i) + " \"" + v + "\">";
  }
  xml += "]><a>&e9;</a>";
  EXPECT_NE(problemOf(xml, false), "ok");
}

TEST_F(XmlValidatorTest, ProblemText) {
  EXPECT_EQ(validateXml::validateString("<a/>", false), std::nullopt);
  std::optional<std::string> p = validateXml::validateString("<a>\n<b>", false);
  ASSERT_TRUE(p);
  EXPECT_THAT(*p, StartsWith("Position: 2:"));
  EXPECT_THAT(*p, ::testing::MatchesRegex("Position: 2:[0-9]+:\n.+"));
  // A problem without position is its message alone, with no empty
  // position in front.
  ::setenv("STRICT_XML_VALIDATION", "y", 1);
  p = validateXml::validateString(doc("<A>1</A>", "http://127.0.0.1:9/t.xsd"), false);
  ASSERT_TRUE(p);
  EXPECT_THAT(*p, StartsWith("Schema not read: 'http://127.0.0.1:9/t.xsd'"));
  ::unsetenv("STRICT_XML_VALIDATION");
  const std::string secret = (dir_ / "absent.txt").string();
  p = validateXml::validateString("<!DOCTYPE a [<!ENTITY e SYSTEM \"" + secret + "\">]><a>&e;</a>", false);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, "External entity not read: '" + secret + "'");
}

// Documents whose only report is a warning: the check fails on them, with
// the warning's position and message.
TEST_F(XmlValidatorTest, AWarningFailsTheCheck) {
  struct Case {
    const char* name;
    std::string xml;
    bool strict;
    const char* position;
    const char* message;
  };
  const Case cases[] = {
      {"attribute declared twice",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a x CDATA #IMPLIED><!ATTLIST a x CDATA "
       "#IMPLIED>]><a/>",
       false, "Position: 1:74:\n", "already been declared"},
      {"attribute declared twice, strict",
       "<!DOCTYPE a [<!ELEMENT a EMPTY><!ATTLIST a x CDATA #IMPLIED><!ATTLIST a x CDATA "
       "#IMPLIED>]><a/>",
       true, "Position: 1:74:\n", "already been declared"},
      {"declared encoding contradicts the bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", false,
       "Position: 1:40:\n", "contradicts"},
  };
  for (const Case& c : cases) {
    if (c.strict) ::setenv("STRICT_XML_VALIDATION", "y", 1);
    else ::unsetenv("STRICT_XML_VALIDATION");
    ::testing::internal::CaptureStderr();
    std::optional<std::string> p = validateXml::validateString(c.xml, false);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(p) << c.name;
    EXPECT_THAT(*p, StartsWith(c.position)) << c.name;
    EXPECT_THAT(*p, HasSubstr(c.message)) << c.name;
  }
  ::unsetenv("STRICT_XML_VALIDATION");
}

TEST_F(XmlValidatorTest, PrintedProblemGoesToBothStreams) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  std::optional<std::string> p = validateXml::validateString("<a>", true);
  std::string out = ::testing::internal::GetCapturedStdout();
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(p);
  EXPECT_THAT(out, StartsWith("\x1b[31m\n1:"));
  EXPECT_THAT(err, HasSubstr("XmlProblem"));
}

// The environment decides on every check; only the exact value "y" is strict.
TEST_F(XmlValidatorTest, StrictOnlyForExactlyY) {
  std::string invalid = doc("<A>x</A>");
  struct Case {
    const char* value;  // null: unset
    bool strict;
  };
  const Case cases[] = {{nullptr, false}, {"Y", false}, {"yes", false}, {" y", false},
                        {"y ", false},    {"", false},  {"y", true}};
  for (const Case& c : cases) {
    if (c.value) ::setenv("STRICT_XML_VALIDATION", c.value, 1);
    else ::unsetenv("STRICT_XML_VALIDATION");
    EXPECT_EQ(XmlValidator::strictFromEnvironment(), c.strict) << (c.value ? c.value : "unset");
    ::testing::internal::CaptureStderr();
    bool ok = validateXml::validateString(invalid, false) == std::nullopt;
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(ok, !c.strict) << (c.value ? c.value : "unset");
  }
  ::unsetenv("STRICT_XML_VALIDATION");
}

// The notice is printed by the first check of a process only, and only for
// the strict mode; each case runs in a fresh child process.
TEST(XmlValidatorNotice, OncePerProcessWithTheModeOfTheFirstCheck) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [](const char* value) {
    if (value) ::setenv("STRICT_XML_VALIDATION", value, 1);
    else ::unsetenv("STRICT_XML_VALIDATION");
    validateXml::validateString("<a/>", false);
    ::setenv("STRICT_XML_VALIDATION", "y", 1);
    validateXml::validateString("<a/>", false);
    std::fputs("END", stderr);
    std::fflush(stderr);
    std::_Exit(0);
  };
  EXPECT_EXIT(run(nullptr), ::testing::ExitedWithCode(0), "^END$");
  EXPECT_EXIT(run("Y"), ::testing::ExitedWithCode(0), "^END$");
  EXPECT_EXIT(run("y"), ::testing::ExitedWithCode(0),
              "^\n\\*\\*\\*\\* XmlValidator: strictValidation=true \\*\\*\\*\\*\n\nEND$");
  ::unsetenv("STRICT_XML_VALIDATION");
}

}  // namespace
}  // namespace orvalin::xml
