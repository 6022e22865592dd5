#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "core/OrvalinCore.h"
#include "core/info/KelvaneDef.h"
#include "core/result/CompileResult.h"
#include "lsp/server/OVClient.h"
#include "lsp/server/OVCompiler.h"
#include "lsp/server/UriHandler.h"

namespace orvalin::lsp {
namespace {

namespace fs = std::filesystem;

/// A temporary tree, removed afterwards.
struct TempTree {
  fs::path root;
  TempTree() {
    root = fs::temp_directory_path() /
           ("ov-docs-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(root);
  }
  ~TempTree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  std::string dir(const std::string& rel) const {
    fs::create_directories(root / rel);
    return (root / rel).string();
  }
  static inline int counter = 0;
};

std::string providerOf(const DefinitionsChoice& c) { return c.provider->toString(); }

TEST(DefinitionsChoiceTest, FiveRows) {
  TempTree t;
  std::string base = t.root.string();
  std::string ws = t.dir("ws");
  t.dir("ws/Missions");
  std::string plain = t.dir("plain/ws");
  std::string parentRoot = t.dir("src/skarvo-application/Missions");
  std::string sibRoot = t.dir("sib/ws");
  t.dir("sib/skarvo-application");
  std::string sibling = fs::weakly_canonical(base + "/sib/skarvo-application").string();
  struct Case {
    const char* name;
    std::string root;
    std::optional<std::string> env;
    std::string provider;
    std::string missions;
  };
  const Case cases[] = {
      {"root holds Missions", ws, std::nullopt, core::BaseResourcesDir(ws).toString(), ws + "/Missions"},
      {"root holds Missions, env ignored", ws, "/env", core::BaseResourcesDir(ws).toString(),
       ws + "/Missions"},
      {"env, even naming nothing", plain, "/nowhere", core::BaseResourcesDir("/nowhere").toString(), plain},
      {"empty env counts as set", plain, "", core::BaseResourcesDir("").toString(), plain},
      {"env wins over the parent", parentRoot, "/env", core::BaseResourcesDir("/env").toString(), parentRoot},
      {"parent checkout", parentRoot, std::nullopt,
       core::BaseResourcesDir(base + "/src/skarvo-application").toString(), parentRoot},
      {"trailing slash is no parent", parentRoot + "/", std::nullopt, "BaseResourcesPackaged",
       parentRoot + "/"},
      {"sibling checkout", sibRoot, std::nullopt, core::BaseResourcesDir(sibling).toString(), sibRoot},
      {"nothing applies", plain, std::nullopt, "BaseResourcesPackaged", plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DefinitionsChoice got = OVCompiler::determineBaseResources(c.root, c.env);
    EXPECT_EQ(providerOf(got), c.provider);
    EXPECT_EQ(got.missionsDir, c.missions);
  }
}

TEST(OVCompilerUriTest, SchemeAndPaths) {
  EXPECT_EQ(OVCompiler::stripFileScheme("file:///home/op/my%20ws"), "/home/op/my%20ws");
  EXPECT_EQ(OVCompiler::stripFileScheme("file:/home/op/missions/"), "/home/op/missions/");
  EXPECT_EQ(OVCompiler::stripFileScheme("untitled:1"), "untitled:1");

  // The root's directory is read like a document URI; what does not read as
  // a local absolute file URI only loses its scheme.
  EXPECT_EQ(OVCompiler::rootPathOf("file:///home/op/my%20ws"), "/home/op/my ws");
  EXPECT_EQ(OVCompiler::rootPathOf("file:/home/op/missions/"), "/home/op/missions");
  EXPECT_EQ(OVCompiler::rootPathOf("file:///home/op/ws/"), "/home/op/ws");
  EXPECT_EQ(OVCompiler::rootPathOf("file:///home/op/a%zz"), "/home/op/a%zz");
  EXPECT_EQ(OVCompiler::rootPathOf("file:rel/ws"), "rel/ws");
  EXPECT_EQ(OVCompiler::rootPathOf("untitled:1"), "untitled:1");

  EXPECT_EQ(OVCompiler::filePathOfUri("file:///home/op/my%20ws/"), "/home/op/my ws");
  EXPECT_EQ(OVCompiler::filePathOfUri("file:/home/op/a.orvalin"), "/home/op/a.orvalin");
  EXPECT_EQ(OVCompiler::filePathOfUri("file://localhost/a%C3%A9.orvalin"), "/a\xC3\xA9.orvalin");
  for (const char* bad : {"untitled:Untitled-1", "file://server/share/a", "file:rel/a", "file:///a%2",
                          "file:///a%00b", "file:///a%zz"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(OVCompiler::filePathOfUri(bad), std::runtime_error);
  }

  EXPECT_EQ(OVCompiler::relativePath("/home/op/ws", "/home/op/ws/Missions/a/b.orvalin"),
            "Missions/a/b.orvalin");
  EXPECT_EQ(OVCompiler::relativePath("/ws", "/ws2/a"), "../ws2/a");
  EXPECT_TRUE(OVCompiler::isUnder("/ws", "/ws/a"));
  EXPECT_TRUE(OVCompiler::isUnder("/", "/a"));
  EXPECT_FALSE(OVCompiler::isUnder("/ws", "/ws2/a"));
  EXPECT_FALSE(OVCompiler::isUnder("/ws/a", "/ws"));
}

core::CompileResultFailure failure(bool syntax, core::Position pos, std::string expected, std::string found,
                                   std::string lexeme, std::string msg, std::vector<std::string> list,
                                   std::string errCode = "") {
  return core::CompileResultFailure(std::move(errCode), dsl::makeSource("", "a.orvalin"), syntax, pos,
                                    std::move(expected), std::move(found), std::move(lexeme), std::move(msg),
                                    std::move(list), nullptr, nullptr);
}

TEST(CreateDiagnosticTest, MessageAndRange) {
  struct Case {
    const char* name;
    core::CompileResultFailure f;
    std::string message;
    int line, from, to;
  };
  const Case cases[] = {
      {"syntax example", failure(true, {3, 5}, "E", "", "", "", {"a", "b"}),
       "Syntax error: 3:5\nExpected: E\nlexeme=\nExpecting one of the following:\n  a\n  b", 2, 4, 5},
      {"first character", failure(true, {1, 1}, "", "x", "", "", {}),
       "Syntax error: 1:1\nFound: x\nlexeme=\n", 0, 0, 1},
      {"found equal to msg after trim, code unused",
       failure(false, {2, 3}, "", " Unknown name \n", "abc", "Unknown name", {}, "Short title"),
       "Error: 2:3\nlexeme=abc\nmsg = Unknown name\n", 1, 2, 5},
      {"lexeme width in UTF-16 units", failure(false, {1, 2}, "", "", "\xC3\xA9\xF0\x9F\x98\x80", "m", {}),
       "Error: 1:2\nlexeme=\xC3\xA9\xF0\x9F\x98\x80\nmsg = m\n", 0, 1, 4},
      {"empty text: the first character", failure(true, {0, 0}, "", "", "", "", {"mission"}),
       "Syntax error: 0:0\nlexeme=\nExpecting one of the following:\n  mission", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json d = OVCompiler::createDiagnostic(c.f);
    EXPECT_EQ(d["message"], c.message);
    EXPECT_EQ(d["severity"], 1);
    EXPECT_EQ(d["source"], "Orvalin");
    EXPECT_FALSE(d.contains("code"));
    EXPECT_EQ(d["range"]["start"], (Json{{"line", c.line}, {"character", c.from}}));
    EXPECT_EQ(d["range"]["end"], (Json{{"line", c.line}, {"character", c.to}}));
  }
}

Json range(int l1, int c1, int l2, int c2) {
  return {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}};
}

TEST(UriHandlerHelpersTest, RangesAndChunks) {
  EXPECT_EQ(UriHandler::rangeFrom1basedPositions({1, 1}, {1, 4}), range(0, 0, 0, 3));
  // One line past the last, with lines ended as the editor ends them.
  const std::pair<const char*, Json> full[] = {
      {"", range(0, 0, 1, 0)},           {"a\nb", range(0, 0, 2, 0)},         {"a\nb\n", range(0, 0, 3, 0)},
      {"a\r\nb\r\n", range(0, 0, 3, 0)}, {"# a\rb\rc\n}", range(0, 0, 4, 0)}, {"a\r", range(0, 0, 2, 0)},
  };
  for (const auto& [text, want] : full) EXPECT_EQ(UriHandler::getFullRange(text), want) << text;
  EXPECT_EQ(UriHandler::getRange("ab\ncdef", {4, 6}), range(1, 1, 1, 3));
  // The end lies after the last character, also where a line or the text ends.
  const std::tuple<const char*, IndexRange, Json> ranges[] = {
      {"ab\ncd\nx", {3, 5}, range(1, 0, 1, 2)},
      {"ab\r\ncd\r\nx", {4, 6}, range(1, 0, 1, 2)},
      {"ab\rcd\rx", {3, 5}, range(1, 0, 1, 2)},
      {"ab\ncd", {3, 5}, range(1, 0, 1, 2)},
      {"ab", {0, 10}, range(0, 0, 0, 2)},
      {"ab\n\ncd", {4, 6}, range(2, 0, 2, 2)},
      {"\xF0\x9F\x98\x80x\n", {2, 3}, range(0, 2, 0, 3)},
      {"\xC3\xA9x", {1, 2}, range(0, 1, 0, 2)},
      {"\xFFx", {1, 2}, range(0, 1, 0, 2)},
      {"\xC3x\xC3\xA9y", {3, 4}, range(0, 3, 0, 4)},
      {"", {0, 0}, range(0, 0, 0, 0)},
      // Inside a "\r\n" a place stays at the end of its line; between the
      // halves of a surrogate pair it keeps its own column.
      {"ab\r\ncd", {3, 3}, range(0, 2, 0, 2)},
      {"ab\r\n", {0, 9}, range(0, 0, 1, 0)},
      {"\xF0\x9F\x98\x80x", {1, 2}, range(0, 1, 0, 2)},
      {"\xC3\nx", {2, 3}, range(1, 0, 1, 1)},
      {"a\nb", {-2, 1}, range(0, 0, 0, 1)},
  };
  for (const auto& [text, sir, want] : ranges) {
    SCOPED_TRACE(text);
    EXPECT_EQ(UriHandler::getRange(text, sir), want);
  }
  EXPECT_EQ(UriHandler::getChunk("abc", {1, 10}), "bc");
  EXPECT_EQ(UriHandler::getChunk("abc", {2, 2}), "");
  EXPECT_EQ(UriHandler::getChunk("abc", {-3, 1}), "a");
  EXPECT_EQ(UriHandler::getChunk("\xC3\xA9x", {1, 2}), "x");
  EXPECT_EQ(UriHandler::simpleRange(), range(0, 0, 0, 1));
}

TEST(UriHandlerHelpersTest, XmlTarget) {
  const std::pair<const char*, const char*> cases[] = {
      {"file:///m/a.orvalin", "file:///m/a.ox"},     {"file:///m/dir.x/a", "file:///m/dir.x/a.ox"},
      {"file:///m/a.b.orvalin", "file:///m/a.b.ox"}, {"file:///m/", "file:///m/.ox"},
      {"file:///m/.orvalin", "file:///m/.ox"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(UriHandler::xmlTargetUri(in), want) << in;
}

TEST(UriHandlerHelpersTest, AdjustSourceUri) {
  TempTree t;
  std::string base = t.root.string();
  t.dir("w/skarvo-application/Missions/Demo");
  std::ofstream(base + "/w/skarvo-application/Missions/Demo/a.orvalin") << "x";
  t.dir("x/skarvo-application/y/skarvo-application/Missions");
  std::ofstream(base + "/x/skarvo-application/y/skarvo-application/Missions/b.orvalin") << "x";
  std::ofstream(base + "/here.orvalin") << "x";
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {base + "/here.orvalin", "file://" + base + "/here.orvalin"},
      {"file://" + base + "/here.orvalin", "file://" + base + "/here.orvalin"},
      {base + "/w/skarvo-application/Demo/a.orvalin",
       "file://" + base + "/w/skarvo-application/Missions/Demo/a.orvalin"},
      {base + "/x/skarvo-application/y/skarvo-application/b.orvalin",
       "file://" + base + "/x/skarvo-application/y/skarvo-application/Missions/b.orvalin"},
      {"file:///nowhere/a.orvalin", "file:///nowhere/a.orvalin"},
      {"/nowhere/my a.orvalin", "file:///nowhere/my%20a.orvalin"},
  };
  for (const Case& c : cases) EXPECT_EQ(UriHandler::adjustSourceUri(c.in), c.want) << c.in;
}

TEST(UriHandlerOutlineTest, MissionAndAggregate) {
  core::OrvalinCore facade(core::BaseResourcesPackaged::instance());
  struct Case {
    const char* name;
    std::string text;
    Json want;
  };
  const std::string mission =
      "mission M {\n"
      "  arguments {\n    A = 1 m\n    B [1 .. 2] = [1 m, 2 m]\n  }\n"
      "  output {\n    R = 0 m\n  }\n"
      "  behavior X:One {\n    run in sequence\n  }\n"
      "  assign in sequence R = 1 m\n"
      "  behavior X:Two {\n    run in sequence\n  }\n"
      "  aggregate inner {\n    run in sequence\n    behavior X:Deep {\n      run in sequence\n    }\n  }\n"
      "  behavior X:Three {\n    run in sequence\n  }\n"
      "}\n";
  auto run = [&](const std::string& text) {
    auto result = facade.compile(dsl::makeSource(text, "m.orvalin"), true);
    auto top = core::successTopLevel(*result);
    EXPECT_TRUE(top) << result->toString();
    return top ? UriHandler::doGetDocumentSymbol(text, *top) : Json();
  };
  Json root = run(mission);
  EXPECT_EQ(root["name"], "M");
  EXPECT_EQ(root["kind"], 19);
  EXPECT_EQ(root["detail"], "mission");
  EXPECT_EQ(root["selectionRange"], range(0, 8, 0, 9));
  std::vector<std::string> names;
  for (auto& c : root["children"]) names.push_back(c["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"arguments", "output", "X:One", "X:Two", "X:Three"}));
  const Json& args = root["children"][0];
  EXPECT_EQ(args["detail"], "arguments block");
  ASSERT_EQ(args["children"].size(), 2u);
  EXPECT_EQ(args["children"][1]["name"], "B [1 .. 2]");
  EXPECT_EQ(args["children"][1]["range"], range(3, 4, 3, 14));
  EXPECT_EQ(root["children"][1]["children"].size(), 1u);
  EXPECT_EQ(root["children"][2]["kind"], 12);
  EXPECT_EQ(root["children"][2]["detail"], "behavior");

  Json anon = run("aggregate {\n  run in sequence\n}\n");
  EXPECT_EQ(anon["name"], "anonymous");
  EXPECT_EQ(anon["detail"], "aggregate");
  EXPECT_EQ(anon["selectionRange"], range(0, 0, 0, 9));
}

}  // namespace
}  // namespace orvalin::lsp

namespace orvalin::lsp {
namespace {

TEST(DefinitionTargetsTest, SourceTreeAndPackaged) {
  std::string app = fs::absolute(ORVALIN_SOURCE_DIR "/testdata/skarvo-app").lexically_normal().string();
  core::OrvalinCore tree(std::make_shared<core::BaseResourcesDir>(app));
  core::OrvalinCore packaged(core::BaseResourcesPackaged::instance());
  auto at = [](int line, int character) {
    Json p = {{"line", line}, {"character", character}};
    return Json{{"start", p}, {"end", p}};
  };
  auto loc = [&](const std::string& rel, Json range) {
    return Json{{"uri", "file://" + app + "/" + rel}, {"range", std::move(range)}};
  };
  struct Case {
    const char* name;
    std::optional<Json> got;
    std::optional<Json> want;
  };
  const Case cases[] = {
      {"behavior alone", OVCompiler::locationForBehavior(tree, "Pilot:Loiter", std::nullopt),
       loc("Source/pilotModule/LoiterIF.h", at(0, 0))},
      {"behavior setting", OVCompiler::locationForBehavior(tree, "Pilot:Loiter", "radius"),
       loc("Source/pilotModule/LoiterIF.h", at(11, 26))},
      {"setting with prefix", OVCompiler::locationForBehavior(tree, "Pilot:Loiter", "Loiter.radius"),
       loc("Source/pilotModule/LoiterIF.h", at(11, 26))},
      {"unknown setting", OVCompiler::locationForBehavior(tree, "Pilot:Loiter", "nothing"),
       loc("Source/pilotModule/LoiterIF.h", at(0, 0))},
      {"no colon", OVCompiler::locationForBehavior(tree, "Loiter", std::nullopt), std::nullopt},
      {"two colons", OVCompiler::locationForBehavior(tree, "a:b:c", std::nullopt), std::nullopt},
      {"universal", OVCompiler::locationForQID(tree, info::QID("Universal", "depth")),
       loc("Source/data/UniversalURI.cpp", at(8, 1))},
      {"unknown universal", OVCompiler::locationForQID(tree, info::QID("Universal", "nothing")),
       std::nullopt},
      {"element", OVCompiler::locationForQID(tree, info::QID("Nav", "Dvl.bottomLock")),
       loc("Source/navModule/DvlIF.h", at(10, 23))},
      {"component alone", OVCompiler::locationForQID(tree, info::QID("Nav", "Dvl")), std::nullopt},
      {"unit", OVCompiler::locationForUnit(tree, {40, 3}), loc("Source/units/Units.cpp", at(39, 2))},
      {"packaged behavior", OVCompiler::locationForBehavior(packaged, "Pilot:Loiter", "radius"),
       std::nullopt},
      {"packaged universal", OVCompiler::locationForQID(packaged, info::QID("Universal", "depth")),
       std::nullopt},
      {"packaged unit", OVCompiler::locationForUnit(packaged, {40, 3}), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

// The universal table's recorded line gives the line; the character is 1
// whatever the column.
TEST(DefinitionTargetsTest, UniversalAtItsRecordedLine) {
  TempTree t;
  std::string app = t.dir("skarvo-application");
  fs::copy(ORVALIN_SOURCE_DIR "/testdata/skarvo-app", app, fs::copy_options::recursive);
  {
    std::ofstream out(app + "/Source/data/UniversalURI.cpp", std::ios::trunc);
    out << "#include \"data/UniversalURI.h\"\n";
    for (int i = 2; i <= 11; ++i) out << "// line " << i << "\n";
    out << "    const UniversalURI UniversalURI::DEPTH(\"depth\", \"Depth.\", Units::METER);\n";
  }
  core::OrvalinCore tree(std::make_shared<core::BaseResourcesDir>(app));
  Json p = {{"line", 11}, {"character", 1}};
  EXPECT_EQ(OVCompiler::locationForQID(tree, info::QID("Universal", "depth")),
            (Json{{"uri", "file://" + app + "/Source/data/UniversalURI.cpp"},
                  {"range", {{"start", p}, {"end", p}}}}));
}

}  // namespace
}  // namespace orvalin::lsp

namespace orvalin::lsp {
namespace {

class RecordingEditor final : public ClientProxy {
 public:
  void notify(const std::string& method, Json params) override {
    if (method == "textDocument/publishDiagnostics") published.push_back(std::move(params));
  }
  void request(const std::string&, Json, std::function<void(ClientAnswer)>) override {}
  std::string describe() const override { return "RecordingEditor"; }
  std::vector<Json> published;
};

// The one test of this process that creates the facade: the mission
// registry it creates cannot be created twice.
TEST(DocumentCompileTest, PublishOutlineFormatAndSecondInitialize) {
  TempTree t;
  std::string root = t.dir("ws");
  std::string rootUri = "file://" + root;
  OVCompiler& compiler = OVCompiler::instance();
  compiler.createOrvalinCore(rootUri);
  auto editor = std::make_shared<RecordingEditor>();
  OVClient::instance().setClient(editor);

  // A second initialize changes nothing.
  EXPECT_THROW(compiler.createOrvalinCore("file://" + t.dir("other")), std::runtime_error);
  EXPECT_EQ(compiler.workspaceRootUri(), rootUri);
  EXPECT_EQ(compiler.workspaceRoot(), root);
  // Asked of the file system every time.
  EXPECT_EQ(compiler.getMissionDirForInsertFileCompletions(), root);
  t.dir("ws/Missions");
  EXPECT_EQ(compiler.getMissionDirForInsertFileCompletions(), root + "/Missions");

  const std::string valid = "mission M {\n  behavior Pilot:Loiter {\n    run in sequence\n  }\n}\n";
  const std::string broken = "mission M {\n  behavior\n";
  UriHandler h(rootUri + "/Missions/a.orvalin");
  EXPECT_FALSE(h.getDocumentSymbol());
  EXPECT_FALSE(h.formatSource([](auto& s, auto&) { return s.text; }));

  h.compile(valid, 4);
  ASSERT_EQ(editor->published.size(), 1u);
  EXPECT_EQ(editor->published[0], (Json{{"uri", h.uri()}, {"version", 4}, {"diagnostics", Json::array()}}));
  ASSERT_TRUE(h.ovCompileResultOpt());
  EXPECT_EQ(h.ovCompileResultOpt()->orvalinSource->filename, "Missions/a.orvalin");
  ASSERT_TRUE(h.getDocumentSymbol());
  EXPECT_EQ((*h.getDocumentSymbol())["children"].size(), 1u);

  struct Case {
    const char* name;
    Formatter formatter;
    std::optional<std::string> newText;
  };
  const Case cases[] = {
      {"no formatter", nullptr, std::nullopt},
      {"canonical text", [](auto& s, auto&) { return s.text + "\n"; }, valid + "\n"},
      {"a formatted text that does not parse is not sent", [](auto& s, auto&) { return s.text + "}"; },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto edit = h.formatSource(c.formatter);
    ASSERT_EQ(edit.has_value(), c.newText.has_value());
    if (edit) {
      EXPECT_EQ((*edit)["newText"], *c.newText);
      EXPECT_EQ((*edit)["range"], range(0, 0, 6, 0));
    }
  }
  EXPECT_EQ(editor->published.size(), 1u) << "formatting publishes nothing";

  h.compile(broken, 5);
  ASSERT_EQ(editor->published.size(), 2u);
  EXPECT_EQ(editor->published[1]["diagnostics"].size(), 1u);
  EXPECT_FALSE(h.getDocumentSymbol());
  EXPECT_FALSE(h.formatSource([](auto& s, auto&) { return s.text; }));

  // Outside the root by path segments: a warning, no compile, no result.
  UriHandler outside("file://" + root + "2/a.orvalin");
  outside.compile(valid, 1);
  ASSERT_EQ(editor->published.size(), 3u);
  EXPECT_EQ(editor->published[2]["diagnostics"][0]["message"],
            "Not compiled: " + root + "2/a.orvalin is outside the workspace root " + root);
  EXPECT_EQ(editor->published[2]["diagnostics"][0]["severity"], 2);
  EXPECT_FALSE(outside.ovCompileResultOpt());

  // Not a file: nothing is compiled or published, the failure reaches the caller.
  UriHandler untitled("untitled:1");
  EXPECT_THROW(untitled.compile(valid, 1), std::runtime_error);
  EXPECT_EQ(untitled.text(), valid);
  EXPECT_EQ(editor->published.size(), 3u);
  OVClient::instance().reset();
}

}  // namespace
}  // namespace orvalin::lsp
