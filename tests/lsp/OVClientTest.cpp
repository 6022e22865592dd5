/*
 * Drives the OVClient singleton against an in-memory editor and checks which messages it sends and
 * when. FakeEditor logs requests and keeps their continuations until a test answers them, oldest
 * first, so the test decides when a step of a file write finishes. The fixture resets the
 * singleton before and after a test, since its state would otherwise carry over. File writes
 * appear as delete, create and text edits, progress as a token request followed by begin and end
 * notifications.
 */
#include "lsp/server/OVClient.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace orvalin::lsp {
namespace {

/// An editor that records what it gets and answers when told to.
class FakeEditor final : public ClientProxy {
 public:
  void notify(const std::string& method, Json params) override {
    notes.push_back({method, std::move(params)});
  }
  void request(const std::string& method, Json params, std::function<void(ClientAnswer)> then) override {
    // The log keeps growing while waiting shrinks with the answers, so an index into requests is
    // not an index into waiting.
    requests.push_back({method, std::move(params)});
    waiting.push_back(std::move(then));
  }
  std::string describe() const override { return "FakeEditor"; }
  /// Answers the oldest request waiting.
  void answer(ClientAnswer a) {
    // Taken off the queue before it runs, because the continuation may send the next request and
    // so append to waiting. A request must be waiting: front() of an empty deque is undefined.
    auto then = std::move(waiting.front());
    waiting.pop_front();
    then(std::move(a));
  }
  void apply(bool applied) {
    answer({true, {{"applied", applied}, {"failureReason", "read-only"}}, nullptr});
  }

  struct Message {
    std::string method;
    Json params;
  };
  std::vector<Message> notes;
  std::vector<Message> requests;
  std::deque<std::function<void(ClientAnswer)>> waiting;
};

class OVClientTest : public ::testing::Test {
 protected:
  // Also called by hand between the cases of one test, so an editor from the previous case may
  // still be here; on the first call the pointer is null.
  void SetUp() override {
    // Continuations waiting in an editor hold that editor.
    if (editor) editor->waiting.clear();
    OVClient::instance().reset();
    editor = std::make_shared<FakeEditor>();
    OVClient::instance().setClient(editor);
  }
  void TearDown() override {
    editor->waiting.clear();
    OVClient::instance().reset();
  }

  /// The kind of each workspace edit sent: delete, create or the text.
  std::vector<std::string> steps() const {
    std::vector<std::string> out;
    for (auto& r : editor->requests) {
      // Reads just the first change of an edit, which is the whole step in the edits sent here. A
      // text edit has no "kind" and is told apart by that. Other requests, such as the one for
      // progress, do not have this shape, so call this only when the log holds workspace edits.
      const Json& change = r.params["edit"]["documentChanges"][0];
      out.push_back(change.contains("kind")
                        ? change["kind"].get<std::string>() + " " + change["uri"].get<std::string>()
                        : "text " + change["edits"][0]["newText"].get<std::string>());
    }
    return out;
  }
  std::shared_ptr<FakeEditor> editor;
};

TEST_F(OVClientTest, CreateFileSendsItsThreeStepsEachAfterTheLast) {
  OVClient::instance().createFile("file:///m/a.ox", "<x/>");
  ASSERT_EQ(editor->requests.size(), 1u);
  EXPECT_EQ(editor->requests[0].params,
            (Json::parse(R"({"edit":{"documentChanges":[{"kind":"delete","uri":"file:///m/a.ox",
              "options":{"recursive":false,"ignoreIfNotExists":true}}]}})")));
  editor->apply(true);
  // The answer sends the next step from inside apply(), so requests[1] exists as soon as that call
  // returns.
  EXPECT_EQ(editor->requests[1].params,
            (Json::parse(R"({"edit":{"documentChanges":[{"kind":"create","uri":"file:///m/a.ox",
              "options":{"overwrite":true,"ignoreIfExists":false}}]}})")));
  editor->apply(true);
  // The range is empty and at the start of the document, so the text is inserted into the file
  // that the previous step created.
  EXPECT_EQ(editor->requests[2].params, (Json::parse(R"({"edit":{"documentChanges":[{
      "textDocument":{"uri":"file:///m/a.ox","version":1},
      "edits":[{"range":{"start":{"line":0,"character":0},"end":{"line":0,"character":0}},"newText":"<x/>"}]}]}})")));
  editor->apply(true);
  EXPECT_TRUE(editor->waiting.empty());
}

TEST_F(OVClientTest, WritesToOneTargetNeverInterleaveAndTheNewestWaitingTextWins) {
  OVClient& client = OVClient::instance();
  client.createFile("file:///a.ox", "one");
  client.createFile("file:///a.ox", "two");    // waits
  client.createFile("file:///a.ox", "three");  // replaces "two"
  client.createFile("file:///b.ox", "other");  // another target runs at once
  EXPECT_EQ(steps(), (std::vector<std::string>{"delete file:///a.ox", "delete file:///b.ox"}));
  // Answers go to the oldest request, so the two targets take turns: the create of a.ox queues
  // behind the delete of b.ox.
  editor->apply(true);  // a: delete
  editor->apply(true);  // b: delete
  editor->apply(true);  // a: create
  editor->apply(true);  // b: create
  // Ending the first write of a.ox sends the delete for "three". The text of b.ox went out
  // earlier, when its create was answered, so "text other" stands before that delete in the list
  // below.
  editor->apply(true);  // a: text "one" -> then "three" starts
  editor->apply(true);  // b: text
  while (!editor->waiting.empty()) editor->apply(true);
  EXPECT_EQ(steps(),
            (std::vector<std::string>{"delete file:///a.ox", "delete file:///b.ox", "create file:///a.ox",
                                      "create file:///b.ox", "text one", "text other", "delete file:///a.ox",
                                      "create file:///a.ox", "text three"}));
}

TEST_F(OVClientTest, ARefusedOrFailedStepEndsTheSequenceAndFreesTheTarget) {
  struct Case {
    const char* name;
    std::function<void(FakeEditor&)> firstAnswer;
  } cases[] = {
      {"refused", [](FakeEditor& e) { e.apply(false); }},
      {"error",
       [](FakeEditor& e) {
         e.answer({false, nullptr, {{"code", -1}, {"message", "no"}}});
       }},
      {"answer without applied",
       [](FakeEditor& e) {
         e.answer({true, Json::object(), nullptr});
       }},
  };
  for (const Case& c : cases) {
    // The framework runs SetUp once per test, not per round; without this call the request counts
    // of 1 and 2 would include earlier cases.
    SetUp();
    OVClient::instance().createFile("file:///a.ox", "x");
    c.firstAnswer(*editor);
    EXPECT_TRUE(editor->waiting.empty()) << c.name;
    EXPECT_EQ(editor->requests.size(), 1u) << c.name;
    OVClient::instance().createFile("file:///a.ox", "y");
    // The second request is the delete for "y". A target still marked busy would hold that write
    // back and leave the count at 1.
    EXPECT_EQ(editor->requests.size(), 2u) << c.name << ": the target is free again";
  }
}

TEST_F(OVClientTest, NothingIsSentWithoutAnEditor) {
  // Takes away the editor that SetUp installed. The fixture still owns the object, so its logs can
  // be checked at the end.
  OVClient::instance().reset();
  OVClient& client = OVClient::instance();
  client.createFile("file:///a.ox", "x");
  client.showInfo("hi");
  client.publishDiagnostic("file:///a", 1);
  InlineExecutor now;
  std::optional<ProgressOutcome> outcome;
  client.createProgress("T", now, [&](ProgressOutcome o) { outcome = std::move(o); });
  // The callback runs even with no editor, carrying neither a progress object nor an error, so a
  // caller waiting for the outcome is not left hanging.
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->progress);
  EXPECT_FALSE(outcome->error);
  EXPECT_TRUE(editor->requests.empty());
  EXPECT_TRUE(editor->notes.empty());
}

TEST_F(OVClientTest, DiagnosticsAndProgressShapes) {
  OVClient& client = OVClient::instance();
  client.publishDiagnostic("file:///a", 4);
  client.publishDiagnostic("file:///a", 5, Json{{"message", "m"}});
  EXPECT_EQ(editor->notes[0].params,
            (Json{{"uri", "file:///a"}, {"version", 4}, {"diagnostics", Json::array()}}));
  EXPECT_EQ(editor->notes[1].params["diagnostics"], Json::array({Json{{"message", "m"}}}));

  InlineExecutor now;
  std::optional<ProgressOutcome> outcome;
  client.createProgress("Title", now, [&](ProgressOutcome o) { outcome = std::move(o); });
  ASSERT_EQ(editor->requests.size(), 1u);
  std::string token = editor->requests[0].params["token"];
  // The test does not fix the token's value, only its form: eight lower-case hexadecimal digits.
  EXPECT_EQ(token.size(), 8u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  editor->answer({true, nullptr, nullptr});
  ASSERT_TRUE(outcome && outcome->progress);
  outcome->progress->beginProgress();
  outcome->progress->endProgress("done");
  // Notes 0 and 1 are the two diagnostics above, so progress starts at index 2. The outer
  // parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(
      editor->notes[2].params,
      (Json{{"token", token},
            {"value", {{"kind", "begin"}, {"title", "Title"}, {"percentage", 0}, {"cancellable", false}}}}));
  EXPECT_EQ(editor->notes[3].params,
            (Json{{"token", token}, {"value", {{"kind", "end"}, {"message", "done"}}}}));
}

}  // namespace
}  // namespace orvalin::lsp
