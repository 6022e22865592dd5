/*
 * Checks a JSON-RPC endpoint and its helpers by feeding them input and comparing the exact output.
 * Most endpoint tests pass one unframed body at a time to handleBody, then read the replies back
 * from a sink that collects the framed bytes. With the inline executor a test can check the
 * replies as soon as handleBody returns; the cancellation test uses a one-worker pool and has to
 * drain it first. The pipe test runs the real listen loop instead. The rest covers the trace file,
 * the nesting check and the shortening of printed values.
 */
#include "lsp/Endpoint.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "lsp/server/AsyncReply.h"

namespace orvalin::lsp {
namespace {

class CaptureSink final : public ByteSink {
 public:
  bool write(std::string_view data) override {
    // A pool worker and the test thread may both answer, so appends are serialized to keep one
    // frame's bytes from mixing with another's.
    std::lock_guard lock(mutex);
    bytes += data;
    return true;
  }
  // Parses everything written so far from the start, so a second call returns the earlier messages
  // again. Reading stops at the first result that is not a message, be it the end of the bytes or
  // a broken frame, so tests check the count too.
  std::vector<Json> messages() {
    std::vector<Json> out;
    StringSource source(bytes);
    FrameReader reader(source);
    for (auto f = reader.next(); f.kind == FrameReader::Kind::Message; f = reader.next())
      out.push_back(Json::parse(f.body));
    return out;
  }
  std::mutex mutex;
  std::string bytes;
};

// Member order matters: the endpoint is built from the three members above it, so they must be
// declared first. Messages go in through handleBody, not through the source.
struct Fixture {
  StringSource in{""};
  CaptureSink out;
  InlineExecutor executor;
  Endpoint endpoint{in, out, executor, nullptr};
};

TEST(Endpoint, RequestHandlersAnswerOnceWhateverTheyDo) {
  Fixture f;
  f.endpoint.onRequest("twice", [](const Json&, const ResponderPtr& r) {
    r->result(1);
    r->result(2);
    r->error(rpc::kInternalError, "late");
  });
  // Neither answers nor keeps the responder, so the request would stay open in the client; the
  // endpoint is expected to send an internal error in its place.
  f.endpoint.onRequest("never", [](const Json&, const ResponderPtr&) {});
  f.endpoint.onRequest("throws", [](const Json&, const ResponderPtr&) { throw std::runtime_error("boom"); });
  f.endpoint.onRequest("bad", [](const Json&, const ResponderPtr&) { throw InvalidParams("no uri"); });
  f.endpoint.onRequest("answersThenThrows", [](const Json&, const ResponderPtr& r) {
    r->result("ok");
    throw std::runtime_error("after");
  });
  // Each id equals its method name, and the replies are expected in the order of the calls, so
  // msgs[i] belongs to the i-th name.
  for (const char* m : {"twice", "never", "throws", "bad", "answersThenThrows"})
    f.endpoint.handleBody(Json{{"jsonrpc", "2.0"}, {"id", m}, {"method", m}}.dump());
  auto msgs = f.out.messages();
  ASSERT_EQ(msgs.size(), 5u);
  EXPECT_EQ(msgs[0], (Json{{"jsonrpc", "2.0"}, {"id", "twice"}, {"result", 1}}));
  EXPECT_EQ(msgs[1]["error"]["code"], rpc::kInternalError);
  // An ordinary exception also puts its text in data, while InvalidParams maps to its own code and
  // carries the message alone.
  EXPECT_EQ(msgs[2]["error"], (Json{{"code", rpc::kInternalError}, {"message", "boom"}, {"data", "boom"}}));
  EXPECT_EQ(msgs[3]["error"], (Json{{"code", rpc::kInvalidParams}, {"message", "no uri"}}));
  EXPECT_EQ(msgs[4]["result"], "ok");
}

TEST(Endpoint, CancelAnswersAPendingRequestOnce) {
  Fixture f;
  ResponderPtr held;
  // Keeping a copy of the responder leaves the request pending after the handler returns, so that
  // the cancel finds something to answer.
  f.endpoint.onRequest("slow", [&](const Json&, const ResponderPtr& r) { held = r; });
  f.endpoint.handleBody(R"({"jsonrpc":"2.0","id":7,"method":"slow"})");
  f.endpoint.handleBody(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":7}})");
  held->result("too late");
  // The id is no longer pending here, so a repeated cancel must add no second reply.
  f.endpoint.handleBody(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":7}})");
  auto msgs = f.out.messages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0]["id"], 7);
  EXPECT_EQ(msgs[0]["error"]["code"], rpc::kRequestCancelled);
}

// A cancel reaches the work in flight: a running request sees it and ends
// within 100 ms; one still waiting for a worker is not worked out at all,
// unless it changes state (a shutdown, a command), which happens anyway.
TEST(Endpoint, CancelStopsTheWorkOfTheRequest) {
  using Clock = std::chrono::steady_clock;
  StringSource in{""};
  CaptureSink out;
  // A single worker makes the order certain: while "long" occupies it, requests 2 to 4 can only
  // queue.
  WorkerPool pool(1);
  Endpoint endpoint{in, out, pool, nullptr};
  std::atomic<bool> started{false};
  // Stays at -1 if the loop never finishes, which the check for at least 0 below would catch.
  std::atomic<long long> ranFor{-1};  // ms the running request went on after its cancel
  std::atomic<Clock::rep> cancelledAt{0};
  std::atomic<int> computed{0};
  endpoint.onRequest("long", [&](const Json&, const ResponderPtr& r) {
    AsyncReply::asReply(pool, r, [&]() -> Json {
      started = true;
      // The limit lets the test fail rather than hang if the cancel does not reach the running
      // work.
      const auto limit = Clock::now() + std::chrono::seconds(10);
      while (!RequestScope::ended() && Clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ranFor = std::chrono::duration_cast<std::chrono::milliseconds>(
                   Clock::now() - Clock::time_point(Clock::duration(cancelledAt.load())))
                   .count();
      return "finished";
    });
  });
  endpoint.onRequest("question", [&](const Json&, const ResponderPtr& r) {
    AsyncReply::asReply(pool, r, [&]() -> Json { return ++computed; });
  });
  endpoint.onRequest("change", [&](const Json&, const ResponderPtr& r) {
    AsyncReply::asReply(pool, r, AsyncReply::IfAnswered::RunAnyway, [&]() -> Json { return computed += 10; });
  });
  endpoint.handleBody(R"({"jsonrpc":"2.0","id":1,"method":"long"})");
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Sent only once "long" is running; otherwise the cancels could not tell running work from
  // queued work.
  endpoint.handleBody(R"({"jsonrpc":"2.0","id":2,"method":"question"})");
  endpoint.handleBody(R"({"jsonrpc":"2.0","id":3,"method":"change"})");
  endpoint.handleBody(R"({"jsonrpc":"2.0","id":4,"method":"question"})");
  endpoint.handleBody(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":2}})");
  endpoint.handleBody(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":3}})");
  // Stored before the cancel is sent, because the worker may read it as soon as its scope ends; a
  // later store could leave it subtracting 0.
  cancelledAt = Clock::now().time_since_epoch().count();
  endpoint.handleBody(R"({"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":1}})");
  // The counters and the sink are checked only after the worker has finished the queue.
  pool.drainAndStop();
  EXPECT_GE(ranFor.load(), 0);
  EXPECT_LT(ranFor.load(), 100);
  EXPECT_EQ(computed.load(), 11);  // the change and the last question, not the cancelled one
  std::map<int, Json> answers;
  for (const Json& m : out.messages()) EXPECT_TRUE(answers.emplace(m["id"].get<int>(), m).second) << m;
  ASSERT_EQ(answers.size(), 4u);
  for (int id : {1, 2, 3}) EXPECT_EQ(answers[id]["error"]["code"], rpc::kRequestCancelled) << id;
  // Request 3 adds 10 although it was already answered as cancelled, then request 4 increments to
  // 11. Had request 2 run as well, the total would be 12.
  EXPECT_EQ(answers[4]["result"], 11);
}

TEST(Endpoint, AnswersFromTheEditorReachTheirContinuation) {
  Fixture f;
  std::vector<ClientAnswer> answers;
  f.endpoint.sendRequest("a", Json::object(), [&](ClientAnswer a) { answers.push_back(a); });
  f.endpoint.sendRequest("b", Json::object(), [&](ClientAnswer a) { answers.push_back(a); });
  auto sent = f.out.messages();
  ASSERT_EQ(sent.size(), 2u);
  // The endpoint picks the ids, so they are read from the sent messages. The answers then come
  // back in reverse order, which shows that they are matched by id and not by position.
  Json idA = sent[0]["id"];
  Json idB = sent[1]["id"];
  EXPECT_NE(idA, idB);
  f.endpoint.handleBody(
      Json{{"jsonrpc", "2.0"}, {"id", idB}, {"error", {{"code", 1}, {"message", "no"}}}}.dump());
  f.endpoint.handleBody(Json{{"jsonrpc", "2.0"}, {"id", idA}, {"result", {{"applied", true}}}}.dump());
  f.endpoint.handleBody(Json{{"jsonrpc", "2.0"}, {"id", idA}, {"result", 2}}.dump());  // answered already
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[0].error["message"], "no");
  EXPECT_TRUE(answers[1].ok);
  EXPECT_EQ(answers[1].result["applied"], true);
  EXPECT_EQ(f.out.messages().size(), 2u);  // nothing answered back
}

TEST(Endpoint, NotificationsFailingOrUnknownAreDropped) {
  Fixture f;
  int seen = 0;
  f.endpoint.onNotification("n", [&](const Json& p) {
    // Counted before the throw, so the failing call without params is included: two calls in all,
    // and the unknown method adds none.
    ++seen;
    if (p.is_null()) throw std::runtime_error("no params");
  });
  f.endpoint.handleBody(R"({"jsonrpc":"2.0","method":"n"})");
  f.endpoint.handleBody(R"({"jsonrpc":"2.0","method":"n","params":{}})");
  f.endpoint.handleBody(R"({"jsonrpc":"2.0","method":"unknown","params":{}})");
  EXPECT_EQ(seen, 2);
  EXPECT_TRUE(f.out.bytes.empty());
}

TEST(Endpoint, InvalidUtf8IsReplacedOnTheWayInAndOut) {
  Fixture f;
  f.endpoint.onRequest("echo", [](const Json& p, const ResponderPtr& r) { r->result(p); });
  f.endpoint.handleBody("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"echo\",\"params\":[\"a\xff\"]}");
  auto msgs = f.out.messages();
  ASSERT_EQ(msgs.size(), 1u);
  // The bytes EF BF BD are U+FFFD, the replacement character. It stands in for a stray FF on the
  // way in and, below, for a two-byte sequence cut after C3 on the way out.
  EXPECT_EQ(msgs[0]["result"][0], "a\xef\xbf\xbd");
  EXPECT_EQ(dumpJson(Json("b\xc3")), "\"b\xef\xbf\xbd\"");
}

// The hook after each message learns whether the next one is at hand: here
// the first message is longer than the reader's buffer, so the second is
// still in the pipe, not in what the reader holds.
TEST(Endpoint, AfterEachMessageTellsWhetherMoreInputWaits) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Both messages, over 100000 bytes, are written before anything reads the pipe. At the usual 64
  // KiB capacity that write would block forever, so at least 256 KiB is required; fcntl returns
  // the size actually set.
  ASSERT_GE(::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20), 1 << 18);
  const std::string big =
      frame(R"({"jsonrpc":"2.0","method":"n","params":{"t":")" + std::string(100000, 'x') + "\"}}");
  const std::string small = frame(R"({"jsonrpc":"2.0","method":"n"})");
  FdSource in(fds[0]);
  CaptureSink out;
  InlineExecutor executor;
  Endpoint endpoint(in, out, executor, nullptr);
  std::vector<bool> seen;
  endpoint.onNotification("n", [](const Json&) {});
  endpoint.onAfterMessage([&](bool waiting) {
    seen.push_back(waiting);
    // Closing the write end after the second message gives the reader its end of input, so listen
    // returns. Closing it earlier could change what the hook is told.
    if (seen.size() == 2) ::close(fds[1]);
  });
  ASSERT_TRUE(FdSink(fds[1]).write(big + small));
  endpoint.listen();
  ::close(fds[0]);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(TraceWriter, RecordsEachMessageOnALineInOrder) {
  char dir[] = "/tmp/orvalin-trace-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/tracy.txt";
  const std::string big(200000, 'x');  // longer than a pipe or page, written from where it lies
  {
    TraceWriter trace(path);
    trace.received(R"({"a":1})");
    // This body has no quotes, so nothing in it counts as a string to shorten and it is expected
    // back whole.
    trace.sent(big);
    trace.received("");
  }
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ::unlink(path.c_str());
  ::rmdir(dir);
  ASSERT_EQ(lines.size(), 3u);
  // "YYYY-MM-DD HH:MM:SS.mmm " before the arrow.
  for (const auto& line : lines) EXPECT_EQ(line.find(' ', 11), 23u) << line.substr(0, 40);
  // The date, a space and the time fill positions 0 to 22 and the space at 23 ends the stamp, so
  // the record itself starts at 24.
  EXPECT_EQ(lines[0].substr(24), R"(<-- {"a":1})");
  EXPECT_EQ(lines[1].substr(24), "--> " + big);
  EXPECT_EQ(lines[2].substr(24), "<-- ");
}

TEST(TraceWriter, ShortensLongStrings) {
  const std::string k4(4, 'k');
  struct C {
    std::string body;
    std::string recorded;
  } cases[] = {
      {R"({"a":"abcd"})", R"({"a":"abcd"})"},  // at the bound: whole
      {R"({"a":"abcde","b":"xy"})", "{\"a\":\"ab\xe2\x80\xa6 (3 more bytes)\",\"b\":\"xy\"}"},
      // An escape sequence or a UTF-8 sequence is never split.
      {R"(["a\"bcde"])", "[\"a\xe2\x80\xa6 (6 more bytes)\"]"},
      {R"(["\u00e9abc"])", "[\"\xe2\x80\xa6 (9 more bytes)\"]"},
      {"[\"a\xc3\xa9xyz\"]", "[\"a\xe2\x80\xa6 (5 more bytes)\"]"},
      // Quotes inside a cut string do not end it; text outside strings stays.
      {R"({"t":"\"\"\"\"\"\"","n":12345678})", "{\"t\":\"\\\"\xe2\x80\xa6 (10 more bytes)\",\"n\":12345678}"},
      {"(broken frame: no header)", "(broken frame: no header)"},
      {"\"unterminated and long", "\"un\xe2\x80\xa6 (19 more bytes)"},
  };
  // Strings over 4 bytes keep at most 2, counted as written in the body. In a\"bcde, 7 bytes, the
  // second byte would split the escape, so 1 is kept and 6 are reported.
  for (const C& c : cases) EXPECT_EQ(shortenLongStrings(c.body, 4, 2), c.recorded) << c.body;
}

TEST(TraceWriter, BoundsEachRecordAndRotatesPastTheLimit) {
  char dir[] = "/tmp/orvalin-trace-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/tracy.txt";
  const std::string rotated = std::string(dir) + "/tracy.1.txt";
  // Reads the file afresh while the writer is still open, so each record must have reached the
  // file by the time the call returns.
  auto lines = [](const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> all;
    for (std::string line; std::getline(in, line);) all.push_back(line.substr(24));
    return all;
  };
  const std::string text(100000, 'x');
  {
    // The shortened record takes 1086 bytes with stamp and newline, and each small one 36. The
    // sums are 1086, 1122 and 1158, so the third passes 1150 and is still in the file that moves
    // aside.
    TraceWriter trace(path, 1150);
    trace.received(R"({"text":")" + text + "\"}");  // 1 KB kept: one record stays below the bound
    EXPECT_EQ(lines(path), std::vector<std::string>{"<-- {\"text\":\"" + std::string(1024, 'x') +
                                                    "\xe2\x80\xa6 (98976 more bytes)\"}"});
    trace.sent(R"({"n":1})");
    trace.sent(R"({"n":2})");  // the third record passes 1150 bytes: the file moves aside
    trace.received(R"({"n":3})");
    EXPECT_EQ(lines(rotated).size(), 3u);
    EXPECT_EQ(lines(rotated)[2], R"(--> {"n":2})");
    EXPECT_EQ(lines(path), std::vector<std::string>{R"(<-- {"n":3})"});
    // The new file holds 36 bytes; the long records bring it to 1122 and then 2208, which rotates
    // it with three lines. The last one starts another file.
    for (int i = 0; i < 3; ++i) trace.received(R"({"text":")" + text + "\"}");
    EXPECT_EQ(lines(rotated).size(), 3u);  // an older rotated file is replaced
    EXPECT_EQ(lines(rotated)[0], R"(<-- {"n":3})");
    EXPECT_EQ(lines(path).size(), 1u);
  }
  ::unlink(path.c_str());
  ::unlink(rotated.c_str());
  ::rmdir(dir);
}

TEST(NestedDeeperThan, CountsOnlyOutsideStrings) {
  struct C {
    std::string text;
    bool tooDeep;
  } cases[] = {
      {"[[[]]]", false},
      {"[[[[]]]]", true},
      {R"(["[[[[[[", "\"[[[[", "\\", [[]]])", false},
      {R"(["a long string without brackets \" [[[[", [[[]]]])", true},
      {R"({"a":{"b":{"c":{}}}})", true},
      {"\"unterminated [[[[", false},
  };
  // With a limit of 3, three open brackets pass and a fourth is too deep. Braces count like square
  // brackets, and an escaped quote does not end a string.
  for (const C& c : cases) EXPECT_EQ(nestedDeeperThan(c.text, 3), c.tooDeep) << c.text;
}

TEST(Printable, CutsLongValuesAtACharacterBoundary) {
  Json v = std::string(10, 'a') + "\xc3\xa9";
  // The limit applies to the dumped text, 14 bytes with its quotes. Cutting at 12 would split the
  // two-byte character, so 11 are kept and 3 reported.
  EXPECT_EQ(printable(v, 12), "\"aaaaaaaaaa...(3 more bytes)");
  EXPECT_EQ(printable(Json{{"k", 1}}), R"({"k":1})");
}

}  // namespace
}  // namespace orvalin::lsp
