// Mission XML back into Orvalin source: what each element becomes, the
// helpers the renderings stand on, and the failure for unreadable XML.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/xml/simple/Xml2Orvalin.h"

using namespace orvalin;
using namespace orvalin::xml::simple;

namespace {

// The leading space lets this go straight after "<Mission" in inMission, so a table fragment can
// use these prefixes without declaring them. A fragment with another prefix has to bring its own
// declaration, as the fallback case does for Other, and the whole documents further down, which do
// not use this string, declare Units themselves.
const std::string kNs =
    " xmlns:Units=\"urn:u\" xmlns:Pilot=\"urn:p\" xmlns:Nav=\"urn:n\" xmlns:Guidance=\"urn:g\""
    " xmlns:BehaviorScripts=\"urn:b\"";

// Builds a new converter on each call, so nothing one conversion leaves behind can reach the next.
// It knows two definitions, one behavior and one data URI. No Guidance name is listed, so what the
// tests expect of Guidance elements cannot come from these definitions.
Xml2Orvalin converter() {
  return Xml2Orvalin(std::vector<info::KelvaneDef>{
      info::KelvaneDef({"Pilot", "Loiter"}, "Kelvane:BehaviorType"),
      info::KelvaneDef({"Nav", "DepthSensor.pressure"}, "Kelvane:DataUriType")});
}

/// The text of `body` converted inside a mission, without the frame.
std::string inMission(const std::string& body) {
  // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and so does not
  // compile in a function that returns a string. The code below therefore also has to cope with
  // the text of a failed conversion.
  auto r = converter().apply("<Mission" + kNs + " Id=\"m\">" + body + "</Mission>");
  EXPECT_TRUE(r.ok) << r.text;
  const std::string head = "mission m {\n";
  const std::string tail = "\n}\n";
  // Only the head is compared; the tail is cut off by its length. With 12 characters of head and 3
  // of tail, a text under 15 characters has no body, and without the size test the unsigned
  // subtraction below would wrap. The "FRAME? " result equals no expected text, so the case fails
  // and shows what came back.
  if (r.text.rfind(head, 0) != 0 || r.text.size() < head.size() + tail.size()) return "FRAME? " + r.text;
  std::string inner = r.text.substr(head.size(), r.text.size() - head.size() - tail.size());
  // Take the mission body's indentation away again.
  std::string out;
  // Walks the body line by line and rebuilds it with its newlines as they were. A body ending in a
  // newline gives a last, empty line, so that newline is kept as well: "a\n" is taken as "a" and
  // "".
  size_t start = 0;
  for (;;) {
    size_t nl = inner.find('\n', start);
    std::string line = inner.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // Takes off one level of two spaces and no more, so deeper nesting stays visible: "
    // elapsed" becomes "  elapsed". A line with fewer than two leading spaces, such as an empty
    // one, is left as it is.
    if (line.rfind("  ", 0) == 0) line = line.substr(2);
    out += line;
    // The last line has no newline after it. Leaving before one is added keeps the end of the text
    // exact, which matters since some expected texts end in newlines and others do not.
    if (nl == std::string::npos) break;
    out += "\n";
    start = nl + 1;
  }
  return out;
}

// One row of the table: a fragment to put inside a mission and the text expected once the frame
// and its indentation are gone. The name becomes part of the test's name, so GoogleTest needs it
// to be unique and made of letters and digits only.
struct Case {
  const char* name;
  std::string xml;
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a parameter would be printed as a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Needs no state of its own: each row makes its own converter through inMission.
class Table : public ::testing::TestWithParam<Case> {};

// The fragment is added to the failure message, since the comparison itself shows only the two
// texts.
TEST_P(Table, Converts) { EXPECT_EQ(inMission(GetParam().xml), GetParam().text) << GetParam().xml; }

// Texts are compared exactly, double spaces and final newlines included. In an assignment the
// first Arg is the target and a unit goes with the value after it: y, meter, 1 and an Add holding
// x give "y = 1 meter + x". Sibling operators chain from the left, so Add then Sub gives "a + b -
// c", while a Sub inside a Sub is grouped as "a - ( b - c )". The function at the end names each
// test after its row instead of its index.
INSTANTIATE_TEST_SUITE_P(
    Elements, Table,
    ::testing::Values(
        Case{"sequenceRepeat", "<Sequence Repeat=\"3\"/>", "run in sequence repeat=3"},
        Case{"sequence", "<Sequence/>", "run in sequence"},
        Case{"parallel", "<Parallel/>", "run in parallel"},
        Case{"syslog", "<Syslog Severity=\"INFO\">hi</Syslog>", "syslog info \"hi\""},
        Case{"syslogEmpty", "<Syslog Severity=\"Debug\"/>", "syslog debug \"\""},
        Case{"syslogCommentOnly", "<Syslog><!-- c --></Syslog>", "# c\n\nsyslog \"\""},
        Case{"syslogService", "<Syslog Service=\"bulk\">a\"b\n\tc</Syslog>",
             "syslog service=bulk \"a\\\"b\\n\\tc\""},
        // A backslash is escaped, or it would start an escape of its own.
        Case{"syslogBackslash", "<Syslog>dir C:\\logs\\new\\</Syslog>",
             "syslog \"dir C:\\\\logs\\\\new\\\\\""},
        Case{"syslogArgUnit", "<Syslog>at <Arg Name=\"x\"/><Units:meter/></Syslog>",
             "syslog \"at \" + x~meter"},
        Case{"assign", "<Assign><Sequence/><Arg Name=\"x\"/><Units:meter/><Value>5</Value></Assign>",
             "assign in sequence  x = 5 meter"},
        Case{"touch", "<Assign Id=\"t 1\"><Parallel/><Nav:DepthSensor.pressure/></Assign>",
             "touch id=\"t_1\" in parallel Nav:DepthSensor.pressure"},
        // A text split at its references is still one string.
        Case{"stringWithReference", "<String>a&lt;b</String>", "\"a<b\""},
        Case{"stringWithReferences", "<String> a &amp; b &#x263A; </String>", "\"a & b \u263A\""},
        Case{"stringQuote", "<String>say &quot;x&quot;</String>", "\"say \\\"x\\\"\""},
        Case{"stringBackslashAndLines", "<String>a\\b\nc\td</String>", "\"a\\\\b\\nc\td\""},
        Case{"cdata", "<String><![CDATA[<raw>]]></String>", "\"<raw>\""},
        // So is a number written with a reference or a CDATA section in it.
        Case{"valueWithReference",
             "<Assign><Sequence/><Arg Name=\"x\"/><Units:meter/><Value>1&#48;</Value></Assign>",
             "assign in sequence  x = 10 meter"},
        Case{"valueWithCdata", "<Value>\n  <![CDATA[1]]>.5\n</Value>", "1.5"},
        Case{"nanWithReference", "<Value>N&#x61;N</Value>", "NaN"},
        // A comment or processing instruction inside a number goes before it.
        Case{"valueWithComment",
             "<Assign><Sequence/><Arg Name=\"x\"/><Units:meter/><Value>1<!-- c -->0<?p q?>0</Value></Assign>",
             "assign in sequence  x = # c\n     # p q\n     100 meter"},
        Case{"testCode", "<!--\nTEST_WITH_VALGRIND\nTEST_CODE_START\n  x = 1\n    y = 2\nTEST_CODE_END\n-->",
             "test_code valgrind {{{\nx = 1\n  y = 2\n}}}\n\n"},
        Case{"comment", "\n<!-- one\n\n two -->", "# one\n#\n# two\n"},
        Case{"callBoth", "<Call Id=\"c\" RefId=\"a b\"/>", "call id=\"c\" refId=\"a_b\""},
        // Quoted attribute values are escaped as strings are.
        Case{"quotedAttributes",
             "<SendData Destination=\"say &quot;hi&quot;\"><CustomUri Uri=\"a\\b\"/></SendData>"
             "<Call Id=\"q&quot;id\" RefId=\"r\\s\"/>",
             "sendData  destination=\"say \\\"hi\\\"\" (\n  customUri \"a\\\\b\"\n)\n\n"
             "call id=\"q\\\"id\" refId=\"r\\\\s\""},
        Case{"callPriorityAndDescription",
             "<Call RefId=\"r\" PriorityHere=\"true\">\n<Description>why</Description>\n</Call>",
             "call refId=\"r\" priorityHere=true '''\nwhy\n'''"},
        // An aggregate in a timeout block keeps its "run", also where the
        // timeout ends a behavior or a read.
        Case{"aggregateInBehaviorTimeout",
             "<Pilot:Loiter><Parallel/><Timeout Duration=\"P1M\"><Aggregate Id=\"a\"><Sequence/>"
             "<Syslog>x</Syslog></Aggregate></Timeout></Pilot:Loiter>",
             "behavior Pilot:Loiter  {\n\n  run in parallel\n  timeout duration=P1M {\n    aggregate a {\n"
             "      run in sequence\n      syslog \"x\"\n    }\n\n  }\n\n}\n\n"},
        Case{"aggregateInReadTimeout",
             "<ReadDatum><Timeout Duration=\"P1M\"><Aggregate><Parallel/></Aggregate></Timeout>"
             "<Nav:DepthSensor.pressure/></ReadDatum>",
             "readDatum {\n  timeout duration=P1M {\n    aggregate {\n      run in parallel\n    }\n\n  }\n\n"
             "  Nav:DepthSensor.pressure\n}\n"},
        Case{"elapsedEmpty", "<Timeout Duration=\"P1H\"><Elapsed> </Elapsed></Timeout>",
             "timeout duration=P1H {\n  elapsed_\n}\n"},
        Case{"unitBesideValue",
             "<Assign><Sequence/><Arg Name=\"y\"/><Units:meter/><Value>1</Value>"
             "<Add><Arg Name=\"x\"/></Add></Assign>",
             "assign in sequence  y = 1 meter + x"},
        Case{"groupedSum",
             "<Assign><Sequence/><Arg Name=\"y\"/><Arg Name=\"a\"/><Add><Arg Name=\"b\"/></Add>"
             "<Mult><Units:meter/><Value>2</Value></Mult></Assign>",
             "assign in sequence  y = ( a + b ) * 2 meter"},
        Case{"chainStays",
             "<Assign><Sequence/><Arg Name=\"y\"/><Arg Name=\"a\"/><Add><Arg Name=\"b\"/></Add>"
             "<Sub><Arg Name=\"c\"/></Sub></Assign>",
             "assign in sequence  y = a + b - c"},
        Case{"groupedRight",
             "<Assign><Sequence/><Arg Name=\"y\"/><Arg Name=\"a\"/><Sub><Arg Name=\"b\"/>"
             "<Sub><Arg Name=\"c\"/></Sub></Sub></Assign>",
             "assign in sequence  y = a - ( b - c )"},
        Case{"precedenceKept",
             "<Assign><Sequence/><Arg Name=\"y\"/><Arg Name=\"a\"/><Add><Arg Name=\"b\"/>"
             "<Mult><Arg Name=\"c\"/></Mult></Add></Assign>",
             "assign in sequence  y = a + b * c"},
        Case{"unaryOperator", "<Value><Sub><Value>5</Value></Sub></Value>", "- 5"},
        Case{"behaviorScripts", "<BehaviorScripts:X>lost</BehaviorScripts:X>",
             "# NOTE: BehaviorScripts NOT HANDLED BY ORVALIN"},
        Case{"defineBehavior", "<DefineBehavior><x/></DefineBehavior>",
             "# NOTE: DefineBehavior NOT HANDLED BY ORVALIN"},
        Case{"nonBehaviorPrefix", "<Value><Nav:Anything A=\"1\">t</Nav:Anything></Value>", "Nav:Anything"},
        Case{"fallback", "<Other:Thing xmlns:Other=\"urn:o\">  some text \n</Other:Thing>",
             "Other:Thing some text"},
        Case{"insert",
             "<Insert Filename=\"lib/a.xml\" Id=\"i\">\n<RedefineArg Name=\"w\"><Value>3</Value>"
             "</RedefineArg>\n</Insert>",
             "insert lib/a id=\"i\" {\n\n  redefineArg w = 3\n\n}\n\n"},
        Case{"insertKeepsUpperXml", "<Insert Filename=\"a.XML\"/>", "insert a.XML\n"},
        Case{"readData", "<ReadData><Nav:DepthSensor.pressure/></ReadData>",
             "readData  {\n  Nav:DepthSensor.pressure\n}"},
        Case{"sendData",
             "<SendData Service=\"multi\"><Arg Name=\"a\"/><Units:meter/><Arg Name=\"b\"/></SendData>",
             "sendData service=multi  (\n  a~meter,\n  b\n)\n"},
        Case{"behavior",
             "<Pilot:Loiter Id=\"two words\"><Description>d</Description><When><True/></When>"
             "<Setting><Pilot:Loiter.radius/><Units:meter/><Value>4</Value></Setting></Pilot:Loiter>",
             "behavior Pilot:Loiter id=\"two_words\"  {\n    '''\n  d\n  '''\n  run when ( true )\n"
             "  set Pilot:Loiter.radius = 4 meter\n}\n\n"},
        Case{"behaviorBare", "<Guidance:Hold><Parallel/></Guidance:Hold>",
             "behavior Guidance:Hold  {\n  run in parallel\n}\n"},
        // A comment or processing instruction among operands, fragments or
        // arguments ends its line; what follows is on the next one.
        Case{"piInSyslog", "<Syslog>a<?note here?>b</Syslog>", "syslog \"a\" # note here\n + \"b\""},
        Case{"commentAmongOperands",
             "<Assign><Sequence/><Arg Name=\"y\"/><Not><Arg Name=\"a\"/><!-- c --></Not></Assign>",
             "assign in sequence  y = not ( a # c\n   )"},
        Case{"commentAmongArguments", "<SendData><Arg Name=\"a\"/><!-- c --><Arg Name=\"b\"/></SendData>",
             "sendData   (\n  a # c\n  ,\n  b\n)\n"},
        Case{"piInString", "<String>a<?p q?>b<!-- c --></String>", "# p q\n \"ab\" # c\n"},
        Case{"commentInAssign", "<Assign><Sequence/><!-- why --><Arg Name=\"y\"/><Value>1</Value></Assign>",
             "# why\nassign in sequence  y = 1"},
        // A behavior's output is the operand as it renders.
        Case{"behaviorOutput",
             "<Pilot:Loiter><Sequence/><OutputArg Name=\"o\"><Pilot:Loiter.laps/></OutputArg></Pilot:Loiter>",
             "behavior Pilot:Loiter  {\n\n  run in sequence\n  outputArg o = Pilot:Loiter.laps\n}\n\n"},
        Case{"whileClause", "<Preemptive><False/></Preemptive><While><Not><Arg Name=\"a\"/></Not></While>",
             "preemptive ( false )\nrun while ( not ( a )\n)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlike the table, this compares the complete output, with the frame and its indentation, and
// also covers roots other than Mission.
TEST(Convert, WholeDocuments) {
  struct Doc {
    std::string xml;
    std::string text;
  };
  const std::vector<Doc> docs = {
      {"<Mission Id=\"My Mission\"></Mission>", "mission My_Mission {\n\n}\n"},
      {"<Aggregate Id=\"a\"/>", "aggregate a\n"},
      {"<Aggregate Id=\"a\">\n  <!---->\n</Aggregate>", "aggregate a\n"},
      {"<Mission>\n</Mission>", "mission {\n\n}\n"},
      // The declaration, the document type and what lies outside the root go.
      {"<?xml version=\"1.0\"?>\n<!-- before -->\n<Aggregate Id=\"a\"><?pi x?></Aggregate>\n<!-- after -->",
       "aggregate a {\n  # pi x\n}\n"},
      {"<Mission Id=\"m\"><Description>  Top\n  line two</Description>\n"
       "<DefineArg Name=\"a\"><Units:meter" +
           std::string(" xmlns:Units=\"u\"") +
           "/><Value>1</Value><Description>about a</Description></DefineArg>\n"
           "<DefineArg Name=\"b\"><Value>2</Value></DefineArg>\n"
           "<DefineOutput Name=\"o\"><Value>3</Value></DefineOutput>\n<Sequence/>\n</Mission>",
       "mission m {\n  '''\n  Top\n  line two\n  '''  arguments {\n    a = 1 meter\n    '''\n    about a\n"
       "    '''\n\n    b = 2\n\n\n  }\n\n  output {\n    o = 3\n\n\n  }\n\n  run in sequence\n}\n"},
      // A definition's value keeps its units beside their numbers.
      {"<Mission Id=\"m\" xmlns:Units=\"u\"><DefineArg Name=\"a\"><Units:meter/><Value>1</Value>"
       "<Add><Units:meter/><Value>2</Value></Add></DefineArg></Mission>",
       "mission m {\n  arguments {\n    a = 1 meter + 2 meter\n\n\n  }\n\n}\n"},
      // Outputs before the arguments: the arguments still come first, as the
      // source must have them.
      {"<Mission Id=\"m\"><DefineOutput Name=\"o\"><Value>3</Value></DefineOutput>"
       "<DefineArg Name=\"a\"><Value>1</Value></DefineArg><Sequence/></Mission>",
       "mission m {\n  arguments {\n    a = 1\n\n\n  }\n\n  output {\n    o = 3\n\n\n  }\n\n  run in "
       "sequence\n}\n"},
      // A comment after a definition's value ends its own line.
      {"<Mission Id=\"m\"><DefineArg Name=\"b\"><Value>1</Value><!-- c2 --></DefineArg>"
       "<DefineArg Name=\"d\"><Value>2</Value></DefineArg></Mission>",
       "mission m {\n  arguments {\n    b = 1 # c2\n\n\n\n    d = 2\n\n\n  }\n\n}\n"},
      // A value of several lines: its later lines indented by the value and
      // the two blocks around it only.
      {"<Mission Id=\"m\"><DefineArg Name=\"w\"><Value><While><Arg Name=\"x\"/></While></Value>"
       "</DefineArg></Mission>",
       "mission m {\n  arguments {\n    w = while ( x\n      )\n\n\n  }\n\n}\n"},
      // A description line starting with "|" keeps it.
      {"<Mission Id=\"m\"><Description>a\n| b</Description></Mission>",
       "mission m {\n  '''\n  a\n  | b\n  '''\n}\n"},
      // Three apostrophes in a row would end a description between them.
      {"<Mission Id=\"m\"><Description>say '''x'''</Description></Mission>",
       "mission m {\n  \"\"\"\n  say '''x'''\n  \"\"\"\n}\n"},
      {"<Mission Id=\"m\"><Description>''' and \"\"\"</Description></Mission>",
       "mission m {\n  '''\n  ''' and \"\"\"\n  '''\n}\n"},
      {"<Other>x</Other>", "Other x"},
  };
  for (const auto& d : docs) {
    auto r = converter().apply(d.xml);
    // A document that does not convert ends the whole test here, whereas a wrong text below is
    // only recorded and the remaining documents are still tried.
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, d.text) << d.xml;
    // Looks at the character before each newline, so that no line ended by one may finish in a
    // space or tab. As the text was just compared with the expected one, this also catches a
    // trailing blank written into an expected text by mistake. The p > 0 test keeps a newline at
    // the very start from reading before the string.
    for (size_t p = r.text.find('\n'); p != std::string::npos; p = r.text.find('\n', p + 1))
      EXPECT_FALSE(p > 0 && (r.text[p - 1] == ' ' || r.text[p - 1] == '\t')) << r.text;
  }
}

TEST(Convert, MalformedXmlIsAFailureWithPosition) {
  // An element left open, a wrong end tag, an empty input, text without an element and a reference
  // to an undeclared entity.
  const std::vector<std::string> bad = {"<Mission>", "<Mission><a></b></Mission>", "", "text",
                                        "<Mission>&undefined;</Mission>"};
  for (const auto& x : bad) {
    auto r = converter().apply(x);
    EXPECT_FALSE(r.ok) << x;
    // Searching backwards from offset 0 can match only at the start, so this is a prefix test. The
    // parser's own wording after the position is left open.
    EXPECT_EQ(r.text.rfind("Position: ", 0), 0u) << r.text;
  }
  auto r = converter().apply("<Mission>\n  <a>\n</Mission>");
  ASSERT_FALSE(r.ok);
  EXPECT_EQ(r.text.rfind("Position: 3:", 0), 0u) << r.text;
}

TEST(Convert, EntityDeclarationsAreRefused) {
  // Compared whole below, without a position in front, so that an ordinary parse error cannot pass
  // for the refusal.
  const std::string refused = "entity declarations are not supported";
  // The declaration alone is enough for a refusal: the second sample declares a parameter entity
  // that nothing refers to, after a comment and an element declaration.
  const std::vector<std::string> declaring = {
      "<!DOCTYPE Mission [<!ENTITY int \"inner\">]>\n<Mission Id=\"m\"><Syslog>&int;</Syslog></Mission>",
      "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE Mission [\n<!ELEMENT Mission ANY>\n"
      "<!ENTITY % p \"x\">\n]><Mission/>",
      // A few nested entities would expand to gigabytes.
      "<!DOCTYPE a [<!ENTITY a0 \"xxxxxxxxxx\"><!ENTITY a1 \"&a0;&a0;&a0;&a0;&a0;&a0;\">]><a>&a1;</a>",
      // The same in UTF-16, which the parser would read as well.
      std::string("<\0!\0D\0O\0C\0T\0Y\0P\0E\0 \0a\0[\0<\0!\0E\0N\0T\0I\0T\0Y\0 \0e\0 \0\"\0x\0\"\0>"
                  "\0]\0>\0<\0a\0/\0>\0",
                  48),
  };
  for (const auto& x : declaring) {
    auto r = converter().apply(x);
    EXPECT_FALSE(r.ok) << x;
    EXPECT_EQ(r.text, refused) << x;
  }
  // A document type that declares no entity is read; its declarations, and
  // what a comment or a literal in it says, change nothing.
  const std::vector<std::string> reading = {
      "<!DOCTYPE Mission>\n<Mission Id=\"m\"/>",
      "<!DOCTYPE Mission SYSTEM \"<!ENTITY.dtd\">\n<Mission Id=\"m\"/>",
      "<!DOCTYPE Mission [<!-- no <!ENTITY here --><!NOTATION n SYSTEM \"<!ENTITY\">]>\n"
      "<Mission Id=\"m\"/>",
      "<Mission Id=\"m\"><!-- <!DOCTYPE a [<!ENTITY x \"y\">]> --></Mission>",
  };
  // These samples hold the characters "<!ENTITY" in a system identifier, in comments and in a
  // notation's literal, so a plain search for them would refuse documents that declare nothing.
  // Only success is checked; the text is there for the failure message.
  for (const auto& x : reading) {
    auto r = converter().apply(x);
    EXPECT_TRUE(r.ok) << x << "\n" << r.text;
  }
}

TEST(Convert, ExternalEntityIsNeverRead) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time from sharing, and removing, one
  // another's file.
  const fs::path secret = fs::temp_directory_path() / ("ov-convert-entity-" + std::to_string(::getpid()));
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file. The marker is therefore on disk before the conversion starts.
  std::ofstream(secret) << "SECRET-CONTENT";
  const std::string xml = "<!DOCTYPE Mission [<!ENTITY e SYSTEM \"file://" + secret.string() +
                          "\">]>\n<Mission Id=\"m\"><String>&e;</String></Mission>";
  auto r = converter().apply(xml);
  // Removed as soon as the conversion returns and before the checks, so a failing check leaves no
  // file behind.
  fs::remove(secret);
  EXPECT_FALSE(r.ok);
  // On failure the text is the error message, so a refusal alone would not be enough: the message
  // must not carry the file's content either.
  EXPECT_EQ(r.text.find("SECRET-CONTENT"), std::string::npos) << r.text;
}

// Calls the reader directly, because the converted text would not show how the character data was
// divided into nodes.
TEST(Convert, ReaderKeepsReferencesApart) {
  ReadResult r = readXml("<a x=\"1&amp;2&#10;\">t&lt;u&#x41;<!--c--><![CDATA[&lt;]]>\r\n</a>");
  // Has to stop the test on failure, since the lines below dereference the root.
  ASSERT_TRUE(r.root) << r.problem;
  ASSERT_EQ(r.root->attrs.size(), 1u);
  // An attribute is one joined value, references resolved. The newline survives because it is
  // written as a character reference; XML turns a literal line break in an attribute into a space.
  EXPECT_EQ(r.root->attrs[0].second, "1&2\n");
  // Each child is flattened to "label:value", so one comparison covers kind, order and content.
  // The text splits at both references, the comment has its own label, the "&lt;" in the CDATA
  // section stays four characters, and "\r\n" arrives as one newline, as XML line-end handling
  // requires.
  std::vector<std::string> parts;
  for (const XNode& c : r.root->children) parts.push_back(std::string(c.label) + ":" + std::string(c.value));
  EXPECT_EQ(parts, (std::vector<std::string>{"#PCDATA:t", "#PCDATA:<", "#PCDATA:u", "#PCDATA:A", "#REM:c",
                                             "#PCDATA:&lt;", "#PCDATA:\n"}));
  // Joins the character data in order and leaves the comment out: t, <, u, A, the four characters
  // "&lt;" and the newline.
  EXPECT_EQ(r.root->text(), "t<uA&lt;\n");
}

TEST(Convert, DeepNestingStaysCheap) {
  // Operators nested inside one another, as deep as the reader takes them
  // (the mission, the value and 197 operators, each holding a value): each
  // level is rendered once, and every one of them is written.
  const int subs = kMaxXmlDepth - 3;
  std::string xml = "<Value>";
  // Each round puts a 1 beside a Sub and leaves the Sub open, so the next round lands inside it.
  // Two rounds and the closing 2 would render as "1 - ( 1 - 2 )".
  for (int i = 0; i < subs; ++i) xml += "<Value>1</Value><Sub>";
  xml += "<Value>2</Value>";
  for (int i = 0; i < subs; ++i) xml += "</Sub>";
  xml += "</Value>";
  const std::string text = inMission(xml);
  // The opening shows that each right-hand side is grouped. Only the first 80 characters go into
  // the message, as the whole text is long.
  EXPECT_EQ(text.rfind("1 - ( 1 - ( 1 - ", 0), 0u) << text.substr(0, 80);
  // There is no time limit here. Rendering each level twice would double the work 197 times over
  // and not finish, so reaching this line already says much; the count then shows that no level
  // was lost or repeated.
  size_t ones = 0;
  for (size_t p = text.find("1 - "); p != std::string::npos; p = text.find("1 - ", p + 1)) ++ones;
  EXPECT_EQ(ones, static_cast<size_t>(subs));
  // The innermost right-hand side is a bare 2 and needs no parentheses, so one fewer closes than
  // there are operators, which is why the loop starts at 1.
  std::string end = "1 - 2";
  for (int i = 1; i < subs; ++i) end += " )";
  EXPECT_EQ(text.substr(text.size() - end.size()), end) << text.substr(text.size() - 80);
}

// Nesting deeper than the reader takes is refused whole, never cut.
TEST(Convert, NestingBeyondTheLimitIsRefused) {
  // One shape of nesting: open and close are repeated around a single inner element. The Sequence
  // in the second shape is a sibling of what follows it, so it adds no level.
  struct Deep {
    const char* name;
    std::string open, inner, close;
    int levels;  // around the inner element
  };
  const std::vector<Deep> cases = {
      {"not", "<Not>", "<Arg Name=\"x\"/>", "</Not>", 250},
      {"aggregates", "<Aggregate Id=\"a\"><Sequence/>", "<Syslog>hi</Syslog>", "</Aggregate>", 210},
  };
  for (const Deep& d : cases) {
    std::string xml = "<Mission Id=\"m\">";
    for (int i = 0; i < d.levels; ++i) xml += d.open;
    xml += d.inner;
    for (int i = 0; i < d.levels; ++i) xml += d.close;
    xml += "</Mission>";
    auto r = converter().apply(xml);
    EXPECT_FALSE(r.ok) << d.name;
    // The two extra levels are the mission and the inner element, so 250 gives 252 and 210 gives
    // 212. The message names the document's full depth, not the level at which the limit was
    // passed. The 200 is written out here while the loops below use kMaxXmlDepth, so a change of
    // the limit touches both.
    EXPECT_EQ(r.text,
              "elements nested " + std::to_string(d.levels + 2) + " levels deep; at most 200 are supported")
        << d.name;
  }
  // At the limit every level is written.
  std::string xml = "<Mission Id=\"m\">";
  // The mission and the Arg take one level each, which leaves 198 for the operators and brings the
  // document to exactly 200, the deepest that is accepted.
  for (int i = 0; i < kMaxXmlDepth - 2; ++i) xml += "<Not>";
  xml += "<Arg Name=\"x\"/>";
  for (int i = 0; i < kMaxXmlDepth - 2; ++i) xml += "</Not>";
  xml += "</Mission>";
  auto r = converter().apply(xml);
  ASSERT_TRUE(r.ok) << r.text;
  // Counts the operators written. Together with the innermost "not ( x )" below, this shows that
  // nothing was dropped at the limit.
  size_t nots = 0;
  for (size_t p = r.text.find("not ( "); p != std::string::npos; p = r.text.find("not ( ", p + 1)) ++nots;
  EXPECT_EQ(nots, static_cast<size_t>(kMaxXmlDepth - 2));
  EXPECT_NE(r.text.find("not ( x )"), std::string::npos);
}

TEST(Convert, Helpers) {
  // Each space becomes its own underscore, so two in a row give two, and a tab is left alone.
  EXPECT_EQ(Items::fixId("a  b\tc"), "a__b\tc");
  // The first line stays where it is and later lines move in by two spaces, keeping their own: " b
  // " becomes "   b", its trailing space gone. Empty lines get no indentation.
  EXPECT_EQ(RichString("a\n b \n\n").indent(), "a\n   b\n\n");
  // Here the first line is moved as well, so " x" gets three spaces in all. An empty text stays
  // empty instead of turning into bare indentation.
  EXPECT_EQ(RichString(" x\ny").preIndent(), "   x\n  y");
  EXPECT_EQ(RichString("").preIndent(), "");
  Xml2Orvalin c = converter();
  // The prefix is compared with its case. A Guidance name counts as a behavior without a
  // definition, but not once it contains a dot, and a name without a prefix does not count at all.
  EXPECT_TRUE(c.isBehavior(std::string("Pilot"), "Loiter"));
  EXPECT_FALSE(c.isBehavior(std::string("pilot"), "Loiter"));
  EXPECT_TRUE(c.isBehavior(std::string("Guidance"), "Anything"));
  EXPECT_FALSE(c.isBehavior(std::string("Guidance"), "A.b"));
  EXPECT_FALSE(c.isBehavior(std::nullopt, "Loiter"));
  ReadResult r = readXml("<a/>");
  // Made directly from an element with no attributes, to show what absence gives: a visible
  // placeholder for the name but an empty string for the id. Asking this item for its text throws,
  // where apply reports its failures in the result.
  auto item = c.createItem({}, *r.root);
  EXPECT_EQ(item->nameStr(), "[no Name!]");
  EXPECT_EQ(item->idStr(), "");
  EXPECT_THROW(item->toString(), std::runtime_error);
}

}  // namespace
