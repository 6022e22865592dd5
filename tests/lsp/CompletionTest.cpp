#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "core/OrvalinCore.h"
#include "core/dsl/DocLinks.h"
#include "core/dsl/OrvalinSource.h"
#include "core/result/CompileResult.h"
#include "core/session/BaseResources.h"
#include "lsp/server/Completions.h"

namespace orvalin::lsp {
namespace {

namespace fs = std::filesystem;
using List = std::vector<std::string>;

std::shared_ptr<core::OrvalinCore> appFacade() {
  static auto facade = std::make_shared<core::OrvalinCore>(
      std::make_shared<core::BaseResourcesDir>(ORVALIN_SOURCE_DIR "/testdata/skarvo-app"));
  return facade;
}

Completions engineOver(std::shared_ptr<core::OrvalinCore> facade, std::string missionDir = "/nonexistent") {
  return Completions(Completions::Context{[facade] { return facade; }, [missionDir] { return missionDir; }});
}

List labels(const std::vector<Json>& items) {
  List out;
  for (const Json& ci : items) out.push_back(ci.at("label").get<std::string>());
  return out;
}

List sortTexts(const std::vector<Json>& items) {
  List out;
  for (const Json& ci : items) out.push_back(ci.value("sortText", std::string("-")));
  return out;
}

List sorts(int from, int to) {
  List out;
  for (int i = from; i <= to; ++i) out.push_back(fmt::format("_sort{:07d}", i));
  return out;
}

Json params(int line, int character) {
  return Json{{"textDocument", {{"uri", "file:///ws/m.orvalin"}}},
              {"position", {{"line", line}, {"character", character}}}};
}

/// A stored syntax failure at (line, col) with `expected`.
OVCompileResult storedFailure(int line, int col, List expected) {
  auto source = dsl::makeSource("stored", "m.orvalin");
  auto failure = std::make_shared<core::CompileResultFailure>(
      "", source, true, core::Position(line, col), "", "", "", "", std::move(expected), nullptr, nullptr);
  return OVCompileResult{source, failure};
}

TEST(CompletionDispatchTest, ExpectedListToLabelsAndSortTexts) {
  Completions engine = engineOver(appFacade());
  struct Case {
    List expected;
    List labels;
    List sortTexts;
  };
  const Case cases[] = {
      {{"<:severity", "service"},
       {"critical", "debug", "error", "fault", "important", "info", "none", "service=bulk", "service=count",
        "service=courier", "service=direct", "service=express", "service=multi", "service=normal",
        "service=priority"},
       sorts(0, 14)},
      // Without a service label in the rest only the severities come.
      {{"<:severity", "{"},
       {"critical", "debug", "error", "fault", "important", "info", "none"},
       sorts(0, 6)},
      {{"strategy", "id"},
       {"id", "strategy=\"AllDevices\"", "strategy=\"MaxFrequency\"", "strategy=\"MinError\"",
        "strategy=\"MinLatency\"", "strategy=\"MinPower\""},
       sorts(0, 5)},
      {{"strategy"},
       {"strategy=\"AllDevices\"", "strategy=\"MaxFrequency\"", "strategy=\"MinError\"",
        "strategy=\"MinLatency\"", "strategy=\"MinPower\""},
       sorts(0, 4)},
      {{"<:strategyName"},
       {"\"AllDevices\"", "\"MaxFrequency\"", "\"MinError\"", "\"MinLatency\"", "\"MinPower\""},
       sorts(0, 4)},
      {{"<:serviceName", "}"},
       {"bulk", "count", "courier", "direct", "express", "multi", "normal", "priority"},
       sorts(0, 7)},
      {{"{", "mission", "[identifier]", "$"}, {"{", "mission", "Universal"}, sorts(0, 2)},
      // Both delimiters lead to the description snippet; the word itself is a plain item.
      {{"'''", "\"\"\"", "description"}, {"description", "description", "description"}, sorts(0, 2)},
      {{"<:duration"}, {"P5M", "P15M", "P1H", "P1H30M", "P3H"}, sorts(0, 4)},
      {{"%", "1", "\"", "$", "<:outputArgIdentifier", "Speed"},
       {"<:outputArgIdentifier", "Speed"},
       sorts(0, 1)},
      {{"<:settingIdentifier:Nowhere:Nothing"}, {}, {}},
      {{"<:settingIdentifier:Pilot:Ascend"}, {"ascentRate", "pitchLimit", "targetDepth"}, sorts(0, 2)},
      {{"<:outputArgIdentifier", "<:outputArgRhs:Pilot:Ascend"}, {"reachedTarget"}, sorts(0, 0)},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.expected));
    std::vector<Json> items = engine.getCompletionItems(c.expected);
    EXPECT_EQ(labels(items), c.labels);
    EXPECT_EQ(sortTexts(items), c.sortTexts);
  }
}

TEST(CompletionDispatchTest, ItemMembers) {
  Completions engine = engineOver(appFacade());
  std::vector<Json> items = engine.getCompletionItems(List{"{", "<:severity"});
  // The severity priority wins; a plain fallback item is never made here.
  EXPECT_EQ(items.front(), (Json{{"label", "critical"}, {"kind", 21}, {"sortText", "_sort0000000"}}));

  items = engine.getCompletionItems(List{"{", "mission"});
  EXPECT_EQ(items[0], (Json{{"label", "{"}, {"sortText", "_sort0000000"}}));
  EXPECT_EQ(items[1].at("kind"), 15);
  EXPECT_EQ(items[1].at("insertTextFormat"), 2);
  EXPECT_EQ(items[1].at("detail"), "Insert a mission snippet");
  EXPECT_EQ(items[1].at("documentation"),
            (Json{{"kind", "markdown"}, {"value", "<" + dsl::docBase() + "/kelvane/kw/#mission>"}}));

  items = engine.getCompletionItems(List{"<:settingIdentifier:Pilot:Ascend"});
  EXPECT_EQ(items[0], (Json{{"label", "ascentRate"},
                            {"kind", 21},
                            {"detail", "SettingURI (METER_PER_SECOND)"},
                            {"documentation", "Vertical speed while rising."},
                            {"sortText", "_sort0000000"}}));
  EXPECT_FALSE(items[1].contains("documentation")) << items[1].dump();

  items = engine.getCompletionItems(List{"<:duration"});
  EXPECT_EQ(items[0], (Json{{"label", "P5M"},
                            {"kind", 21},
                            {"detail", "(example of duration)"},
                            {"sortText", "_sort0000000"}}));
}

TEST(CompletionDispatchTest, SnippetTableItemsNeverCarryASortText) {
  Completions engine = engineOver(appFacade());
  std::vector<Json> first = engine.getCompletionItems(List{"strategy", "id"});
  std::vector<Json> second = engine.getCompletionItems(List{"{", "id"});
  EXPECT_EQ(first[0].at("sortText"), "_sort0000000");
  EXPECT_EQ(second[1].at("label"), "id");
  EXPECT_EQ(second[1].at("sortText"), "_sort0000001");
  for (const Json& s : engine.snippets().items) EXPECT_FALSE(s.contains("sortText")) << s.dump();
  for (const auto& [key, s] : engine.snippets().byKeyword) EXPECT_FALSE(s.contains("sortText")) << key;
}

TEST(CompletionDistinctTest, FirstLabelWinsAndSortTextsKeepTheirGaps) {
  std::vector<Json> items;
  for (const char* l : {"m", "m", "meter", "bar", "bar", "x"}) Completions::addCi(Json{{"label", l}}, items);
  items[1]["detail"] = "other";
  std::vector<Json> kept = Completions::distinctCompletionItems(items);
  EXPECT_EQ(labels(kept), (List{"m", "meter", "bar", "x"}));
  EXPECT_EQ(sortTexts(kept), (List{"_sort0000000", "_sort0000002", "_sort0000003", "_sort0000005"}));
  EXPECT_FALSE(kept[0].contains("detail"));
}

TEST(CompletionUnitsTest, NamesAndAbbreviationsByLabelNameFirst) {
  Completions engine = engineOver(appFacade());
  std::vector<Json> items = Completions::distinctCompletionItems(engine.getUnitCompletions());
  auto find = [&](const std::string& label) -> const Json* {
    for (const Json& ci : items)
      if (ci.at("label") == label) return &ci;
    return nullptr;
  };
  List got = labels(items);
  auto pos = [&](const std::string& l) { return std::find(got.begin(), got.end(), l) - got.begin(); };
  EXPECT_LT(pos("m"), pos("m/s"));
  EXPECT_LT(pos("m/s"), pos("mV"));
  EXPECT_LT(pos("mV"), pos("meter"));
  EXPECT_LT(pos("K"), pos("bar")) << "upper case first";
  ASSERT_TRUE(find("m") && find("km") && find("arcdeg") && find("bar"));
  EXPECT_EQ(*find("m"), (Json{{"label", "m"}, {"kind", 11}, {"detail", "meter"}}));
  EXPECT_EQ(find("km")->at("documentation"), (Json{{"kind", "markdown"}, {"value", "Base unit: `meter`"}}));
  EXPECT_EQ(find("arcdeg")->at("detail"), "angular_degree");
  EXPECT_EQ(*find("bar"), (Json{{"label", "bar"}, {"kind", 11}}));
  EXPECT_EQ(std::count(got.begin(), got.end(), "arcdeg"), 1);
}

TEST(CompletionSnippetsTest, Table) {
  Snippets t = Snippets::build({"A:x", "B:y"}, {"Depth", "Heading"});
  ASSERT_EQ(t.items.size(), 17u);
  ASSERT_EQ(t.byKeyword.size(), 17u);
  List rows;
  for (const Json& s : t.items) rows.push_back(s.at("label"));
  EXPECT_EQ(rows, (List{"aggregate", "arguments", "behavior", "description", "id", "destination", "insert",
                        "mission", "output", "readData", "readDatum", "run", "sendData", "set", "test_code",
                        "timeout", "Universal"}));
  EXPECT_EQ(t.find("'''")->at("label"), "description");
  EXPECT_EQ(t.find("\"\"\"")->at("label"), "description");
  EXPECT_EQ(t.find("description"), nullptr);
  EXPECT_EQ(t.find("Universal"), nullptr);
  EXPECT_EQ(t.find("behavior")->at("insertText"), "behavior ${1|A:x,B:y|} {\n  $0\n}\n");
  EXPECT_EQ(t.find("run")->at("insertText"),
            "run ${1|in sequence,in parallel,in progression,while ( ,when ( |}");
  EXPECT_EQ(t.universal.at("insertText"), "${1|Universal:Depth,Universal:Heading|}");
  EXPECT_EQ(t.find("mission")->at("insertText"),
            "mission ${1:name} {\n  arguments {\n    ${2:name} = ${3:value} ${4:unit}\n  }\n  output {\n"
            "    ${5:name} = ${6:value} ${7:unit}\n  }\n  $0\n}\n");
  EXPECT_EQ(t.find("id")->at("insertText"), "id=\"${1:theID}\" $0");
  EXPECT_EQ(t.find("test_code")->at("insertText"), "test_code${1| , valgrind |}{{{\n  $0\n}}}\n");
  EXPECT_EQ(*t.find("timeout"),
            (Json{{"label", "timeout"},
                  {"kind", 15},
                  {"detail", "Insert a timeout snippet"},
                  {"documentation",
                   {{"kind", "markdown"}, {"value", "<" + dsl::docBase() + "/kelvane/kw/#timeout>"}}},
                  {"insertText", "timeout duration=${1:name}"},
                  {"insertTextFormat", 2}}));
  Snippets empty = Snippets::build({}, {});
  EXPECT_EQ(empty.find("behavior")->at("insertText"), "behavior ${1||} {\n  $0\n}\n");
  EXPECT_EQ(empty.universal.at("insertText"), "${1||}");
}

TEST(CompletionSnippetsTest, BuiltOnceFromTheKnowledgeBaseOfTheFirstUse) {
  Completions engine = engineOver(appFacade());
  std::string behavior = engine.snippets().find("behavior")->at("insertText");
  EXPECT_NE(behavior.find("Pilot:Ascend"), std::string::npos) << behavior;
  EXPECT_EQ(&engine.snippets(), &engine.snippets());
}

struct TempDir {
  fs::path root =
      fs::temp_directory_path() / ("ov-compl-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
  TempDir() { fs::create_directories(root); }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void file(const std::string& rel) {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << "mission x {\n}\n";
  }
  static inline int n = 0;
};

TEST(CompletionInsertFilesTest, SubdirectoriesFirstOnlyMissionFiles) {
  TempDir d;
  d.file("a.orvalin");
  d.file("b.txt");
  d.file("sub/c.orvalin");
  Completions engine = engineOver(appFacade(), d.root.string());
  std::vector<Json> items = engine.getInsertFileCompletions();
  EXPECT_EQ(labels(items), (List{"sub/c", "a"}));
  EXPECT_EQ(items[0], (Json{{"label", "sub/c"}, {"kind", 21}}));
  EXPECT_TRUE(engineOver(appFacade(), (d.root / "missing").string()).getInsertFileCompletions().empty());
}

// Two links from each level to the next: every mission is offered once, under
// the first name that reaches it, however many paths the links make.
TEST(CompletionInsertFilesTest, LinkTreeOffersEachMissionOnce) {
  constexpr int kLevels = 10;
  TempDir d;
  for (int i = 0; i <= kLevels; ++i) d.file("l" + std::to_string(i) + "/m.orvalin");
  for (int i = 0; i < kLevels; ++i)
    for (const char* link : {"a", "b"})
      fs::create_directory_symlink("../l" + std::to_string(i + 1), d.root / ("l" + std::to_string(i)) / link);
  List expected;
  std::string chain = "l0/";
  for (int i = 0; i <= kLevels; ++i, chain += "a/") expected.insert(expected.begin(), chain + "m");
  EXPECT_EQ(labels(engineOver(appFacade(), d.root.string()).getInsertFileCompletions()), expected);
}

class NoSink final : public ByteSink {
 public:
  bool write(std::string_view) override { return true; }
};

// The walk ends early, answering what it found by then, once the request it
// works for has its answer (the editor cancelled it) or its time is up.
TEST(CompletionInsertFilesTest, WalkEndsWithItsRequestOrBudget) {
  TempDir d;
  d.file("a.orvalin");
  d.file("sub/c.orvalin");
  struct Case {
    const char* name;
    bool inRequest;
    bool cancelled;
    std::chrono::milliseconds budget;
    List expected;
  };
  const std::vector<Case> cases = {
      {"no request", false, false, Completions::kInsertWalkBudget, {"sub/c", "a"}},
      {"request going on", true, false, Completions::kInsertWalkBudget, {"sub/c", "a"}},
      {"request cancelled", true, true, Completions::kInsertWalkBudget, {}},
      {"budget spent", false, false, std::chrono::milliseconds(0), {}},
  };
  NoSink sink;
  auto out = std::make_shared<MessageWriter>(sink, nullptr);
  for (const Case& c : cases) {
    std::string dir = d.root.string();
    Completions engine(Completions::Context{[] { return appFacade(); }, [dir] { return dir; }, c.budget});
    Responder reply(out, 1, nullptr);
    if (c.cancelled) reply.error(rpc::kRequestCancelled, "request cancelled");
    std::optional<RequestScope> scope;
    if (c.inRequest) scope.emplace(reply);
    EXPECT_EQ(labels(engine.getInsertFileCompletions()), c.expected) << c.name;
    scope.reset();
    reply.result(nullptr);
  }
}

const std::string kMission =
    "mission m {\n"    // line 1
    "  arguments {\n"  // line 2
    "    d = 5 m\n"    // line 3
    "  }\n"            // line 4
    "}\n";

TEST(CompletionRequestTest, StoredFailureOrTruncatedCompile) {
  Completions engine = engineOver(appFacade());
  const List units = labels(Completions::distinctCompletionItems(engine.getUnitCompletions()));
  struct Case {
    const char* name;
    std::string text;
    std::optional<OVCompileResult> last;
    int line, character;  // protocol, from 0
    List labels;
  };
  const Case cases[] = {
      {"stored failure on the cursor's line serves, at any column",
       kMission,
       storedFailure(5, 2, {"<:duration"}),
       4,
       40,
       {"P5M", "P15M", "P1H", "P1H30M", "P3H"}},
      {"stored failure on another line: the cut text fails after the number", kMission,
       storedFailure(2, 1, {"<:duration"}), 2, 9, units},
      {"stored failure without expected items: compiled", kMission, storedFailure(3, 9, {}), 2, 9, units},
      {"no result yet: compiled", kMission, std::nullopt, 2, 9, units},
      {"character 0 of a later line compiles the empty text: nothing", kMission, std::nullopt, 2, 0, {}},
      {"character 0 of line 1: the start of a source",
       kMission,
       std::nullopt,
       0,
       0,
       {"mission", "aggregate"}},
      {"a cursor beyond its line's end cuts at the end", "mission m {\n  arguments {\n    d = 5\n",
       std::nullopt, 2, 400, units},
      {"a cursor below the last line compiles the empty text", kMission, std::nullopt, 40, 3, {}},
      {"the text before the cursor is a valid mission", kMission, std::nullopt, 4, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Json> items = engine.getCompletionItems(params(c.line, c.character), c.text, c.last);
    EXPECT_EQ(labels(items), c.labels);
  }
}

TEST(CompletionRequestTest, NoFacadeIsAnError) {
  Completions engine = engineOver(nullptr);
  EXPECT_THROW(engine.getCompletionItems(params(0, 0), "", std::nullopt), std::runtime_error);
}

TEST(CompletionRequestTest, Utf16Columns) {
  Completions engine = engineOver(appFacade());
  // The fish is two code units: character 25 stands before the final "m"
  // only when counted so.
  std::string text = "mission m {\n  arguments {\n    x = 5 m\n  }\n  syslog info \"🐟\" + x ~ m\n";
  std::vector<Json> items = engine.getCompletionItems(params(4, 25), text, std::nullopt);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].at("kind"), 11);
}

TEST(CompletionEscapeTest, LineFeedsAndTabs) { EXPECT_EQ(Completions::escape("a\nb\tc\r"), "a\\nb\\tc\r"); }

}  // namespace
}  // namespace orvalin::lsp
