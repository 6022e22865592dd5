// Throughput of the parser engine on its own: a small statement grammar (tokens
// with leading whitespace, keywords, a choice with commit points, nested lists
// with separators, named rules, values built per token) over a generated text
// of at least 10 MB. Prints MB/s of the quiet run, the cost of a failure and
// its verbose re-run near the end of the text, and the peak memory.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/parsing/peg/Peg.h"

using namespace orvalin::peg;

namespace {

// A parsed argument. A List fills items and leaves text empty; the other kinds do the reverse. The
// index is taken after leading whitespace, at the token's first character, but for a List it is
// the position just after the opening bracket.
struct Value {
  enum Kind { Number, Name, Text, List } kind;
  int32_t index;
  std::string text;
  std::vector<std::shared_ptr<const Value>> items;
};
using VPtr = std::shared_ptr<const Value>;

// One statement of the text. A set or wait carries exactly one argument, and a wait has an empty
// target.
struct Stmt {
  std::string keyword;
  std::string target;
  std::vector<VPtr> args;
};
using SPtr = std::shared_ptr<const Stmt>;

// Reached by the statement actions through the parse context, so each parse must be given one as
// its user value.
struct Counts {
  size_t statements = 0;
};

struct Grammar {
  // Members are initialized in declaration order, so ws and idChar must stay ahead of the parsers
  // built from them. With a minimum of 0, ws also matches nothing, which lets tokens touch.
  P<Unit> ws = charsWhileIn(" \t\r\n", 0);
  P<Unit> idChar = charIn("a-zA-Z0-9_");

  // The lookahead stops a keyword from matching the start of a longer word, such as set in settle.
  // Punctuation needs no such check, since a name may follow it directly.
  P<Unit> kw(std::string_view w) const { return seq(ws, lit(w), notAhead(idChar)); }
  P<Unit> punct(std::string_view s) const { return seq(ws, lit(s)); }

  P<std::string> name =
      opaque(seq(ws, capture(seq(charIn("a-zA-Z_"), charsWhileIn("a-zA-Z0-9_", 0)))), "<:name");
  // The capture keeps sign and fraction as written, so -2 and 4.25 stay text and no numeric
  // conversion enters the timing.
  P<VPtr> number = map(
      seq(ws, index(), capture(seq(opt(lit("-")), charsWhileIn("0-9"), opt(seq(".", charsWhileIn("0-9")))))),
      [](int32_t at, std::string&& t) {
        return std::make_shared<const Value>(Value{Value::Number, at, std::move(t), {}});
      });
  // After the opening quote the cut commits the choice in value, so an unclosed string fails here
  // instead of trying the later alternatives. Excluding the newline makes it fail at the end of
  // its line, not at a quote further down.
  P<VPtr> text = map(
      seq(ws, index(), "\"", cut(),
          capture(charsWhile([](char32_t ch) { return ch != U'"' && ch != U'\n'; }, 0, "[^\"\\n]")), "\""),
      [](int32_t at, std::string&& t) {
        return std::make_shared<const Value>(Value{Value::Text, at, std::move(t), {}});
      });
  P<VPtr> nameValue = map(seq(ws, index(), capture(seq(charIn("a-zA-Z_"), charsWhileIn("a-zA-Z0-9_", 0)))),
                          [](int32_t at, std::string&& t) {
                            return std::make_shared<const Value>(Value{Value::Name, at, std::move(t), {}});
                          });
  // Declared empty and assigned in the constructor, because a list contains values and a value may
  // be a list.
  Rule<VPtr> value{"value"};
  Rule<SPtr> statement{"statement"};
  Rule<std::vector<SPtr>> program{"program"};

  Grammar() {
    auto list = map(seq(punct("["), index(), cut(), rep(value, {.sep = punct(",")}), punct("]")),
                    [](int32_t at, std::vector<VPtr>&& items) {
                      return std::make_shared<const Value>(Value{Value::List, at, {}, std::move(items)});
                    });
    // The alternatives start with different characters after whitespace (digit or minus, quote,
    // letter or underscore, bracket), so at most one can match and the cuts in text and list lose
    // no valid input.
    value = alt(number, text, nameValue, list);
    auto make = [](std::string k) {
      return [k](std::string&& target, std::vector<VPtr>&& args, Ctx& c) {
        ++c.user<Counts>().statements;
        return std::make_shared<const Stmt>(Stmt{k, std::move(target), std::move(args)});
      };
    };
    // The inner map wraps the single value in a vector, so that set delivers the same target and
    // arguments as call and can share the action from make.
    auto setStmt = map(seq(kw("set"), cut(), name, punct("="),
                           map(value, [](VPtr&& v) { return std::vector<VPtr>{std::move(v)}; })),
                       make("set"));
    auto callStmt = map(seq(kw("call"), cut(), name, punct("("), rep(value, {.sep = punct(",")}), punct(")")),
                        make("call"));
    auto waitStmt =
        map(seq(kw("wait"), cut(), map(number, [](VPtr&& v) { return std::vector<VPtr>{std::move(v)}; })),
            [](std::vector<VPtr>&& args, Ctx& c) {
              ++c.user<Counts>().statements;
              return std::make_shared<const Stmt>(Stmt{"wait", {}, std::move(args)});
            });
    statement = alt<SPtr>(setStmt, callStmt, waitStmt);
    // The repetition ends where no further statement starts; the end check then turns leftover
    // text into a failure rather than a short success.
    program = seq(rep(statement), ws, end());
  }
};

const Grammar& grammar() {
  // Built on the first call. Since run fetches it before starting any clock, construction is not
  // timed.
  static const Grammar g;
  return g;
}

// Mission-like lines; `utf8` puts a few non-ASCII letters into the strings, so
// that offsets need converting to UTF-16.
std::string generate(size_t minBytes, bool utf8) {
  static const char* const lines[] = {
      "set depth_limit = 120.5\n",
      "call survey(leg_12, 300, [north, -2, [1, 2, 3]], \"Boyen nord\")\n",
      "  wait 30\n",
      "set waypoints = [alpha, beta, [gamma_2, 4.25], \"maal\"]\n",
      "call log(\"status ok\", 1)\t\n",
  };
  static const char* const utf8Lines[] = {
      "set depth_limit = 120.5\n",
      "call survey(leg_12, 300, [north, -2, [1, 2, 3]], \"Bøyen nord\")\n",
      "  wait 30\n",
      "set waypoints = [alpha, beta, [gamma_2, 4.25], \"mål\"]\n",
      "call log(\"status ok ✓\", 1)\t\n",
  };
  std::string s;
  s.reserve(minBytes + 128);
  // Cycles through the five lines, so both arrays must keep five entries. Only whole lines are
  // added, and the last may pass minBytes.
  for (size_t k = 0; s.size() < minBytes; ++k) s += (utf8 ? utf8Lines : lines)[k % 5];
  return s;
}

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void run(const char* what, bool utf8) {
  const Grammar& g = grammar();
  const auto text = std::make_shared<const orvalin::core::SourceText>(generate(size_t{12} << 20, utf8));
  const double mb = double(text->byteSize()) / (1 << 20);
  std::printf("%s: %.1f MB, %d UTF-16 units\n", what, mb, text->size16());

  double best = 1e9;
  size_t statements = 0;
  for (int run = 0; run < 3; ++run) {
    Counts counts;
    const auto t0 = std::chrono::steady_clock::now();
    auto r = parse(text, g.program, {.user = UserCtx::of(&counts)});
    // Read while r is still alive, so freeing the parsed tree is left out of the time.
    const double s = seconds(t0);
    if (!r.ok()) {
      std::printf("  unexpected failure: %s\n", r.failure().msg().c_str());
      std::exit(1);
    }
    best = std::min(best, s);
    statements = r.value().size();
  }
  std::printf("  quiet parse:      %8.1f ms  %8.1f MB/s  (%zu statements, best of 3)\n", best * 1000,
              mb / best, statements);

  // A fault on one of the last lines: the quiet run fails, the re-run traces it.
  std::string bad = text->str();
  // Searching back from 100 bytes before the end finds a line break, and the faulty line goes
  // right after it, as a line of its own. It lacks a comma between 1 and 2, and the cut after call
  // keeps the parser from backing out of the statement.
  bad.insert(bad.rfind('\n', bad.size() - 100) + 1, "call oops(1 2)\n");
  const auto badText = std::make_shared<const orvalin::core::SourceText>(std::move(bad));
  Counts counts;
  auto t0 = std::chrono::steady_clock::now();
  auto f = parse(badText, g.program, {.user = UserCtx::of(&counts)});
  const double quiet = seconds(t0);
  if (f.ok()) {
    std::printf("  unexpected success\n");
    std::exit(1);
  }
  t0 = std::chrono::steady_clock::now();
  TracedFailure t = f.failure().trace();
  const double traced = seconds(t0);
  // The speed uses the size of the valid text; the inserted 15 bytes do not matter at this scale.
  std::printf("  failing parse:    %8.1f ms  %8.1f MB/s  %s\n", quiet * 1000, mb / quiet,
              f.failure().msg().c_str());
  std::printf("  verbose re-run:   %8.1f ms  %8.1f MB/s  %s, expected %s\n", traced * 1000, mb / traced,
              t.failure.msg().c_str(), t.terminalsString().c_str());
}

}  // namespace

int main() {
  run("ASCII input", false);
  run("UTF-8 input", true);
  // The peak covers the whole process, so it is the higher of the two inputs' peaks, with source
  // texts and trees included.
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  std::printf("peak memory (maxrss): %ld MB\n", ru.ru_maxrss / 1024);
}
