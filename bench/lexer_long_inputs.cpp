// Reads long comments, strings and blank stretches through the lexical layer
// at doubling sizes: the time per MB stays flat when reading is linear.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "core/parsing/lexer/Lx.h"
#include "core/parsing/lexer/Ws.h"

using namespace orvalin;

namespace {

std::string repeatTo(const std::string& unit, size_t size) {
  std::string s;
  // The loop passes size by less than one unit, so this is enough: a 10-byte unit at 1 MB ends at
  // 1048580 bytes. The unit must not be empty, or the loop would not end.
  s.reserve(size + unit.size());
  while (s.size() < size) s += unit;
  return s;
}

// The text is made before the clock starts and the result is freed after it stops, so the time is
// that of the parse. A failed match is only printed.
template <class T>
void measure(const char* what, const std::function<std::string(size_t)>& make, const peg::P<T>& rule) {
  for (size_t mb : {1, 2, 4, 8, 16}) {
    const std::string text = make(mb << 20);
    const auto t0 = std::chrono::steady_clock::now();
    auto r = peg::parse(text, rule);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%-34s %3zu MB  %8.1f ms  %8.1f MB/s  %s\n", what, mb, s * 1000,
                double(text.size()) / (1 << 20) / s, r.ok() ? "match" : "no match");
  }
}

}  // namespace

int main() {
  const auto tok = ws::terminal(lx::identifier());
  measure(
      "comment before a token", [](size_t n) { return "#" + repeatTo("note text ", n) + "\nx"; }, tok);
  measure(
      "comment lines before a token", [](size_t n) { return repeatTo("  # line\n\n", n) + "x"; }, tok);
  measure(
      "blank lines before a token", [](size_t n) { return std::string(n, '\n') + "x"; }, tok);
  measure(
      "quoted string with escapes", [](size_t n) { return "\"" + repeatTo("depth 12 m\\t", n) + "\""; },
      lx::quotedId());
  measure(
      "long string over many lines",
      [](size_t n) { return "'''" + repeatTo("it's ''here'' \\''' a line\n", n) + "'''"; }, lx::longString());
  // After the opening quotes no three quotes stand in a row, so the search for the closing ones
  // finds none up to the end of the input.
  measure(
      "unterminated long string", [](size_t n) { return "'''" + repeatTo("it's ''here'' a line\n", n); },
      lx::longString());
  // Alternatives are tried in order, so the keyword comes before the identifier that could also
  // take it. The end rule lets only a reading of the whole text count as a match.
  const auto tokens =
      peg::seq(peg::rep(peg::alt(ws::keyword("run"), ws::terminal(lx::number()), ws::terminal(lx::quotedId()),
                                 ws::terminal(lx::identifier()))),
               ws::preWs(), peg::end());
  measure(
      "mixed tokens",
      [](size_t n) { return repeatTo("run leg_1 \"to the buoy\" 12.5 # note\n  depth -3\n", n); }, tokens);
  rusage ru{};
  // The peak is that of the whole process, so the costliest case above sets it.
  getrusage(RUSAGE_SELF, &ru);
  std::printf("peak memory %ld MB\n", ru.ru_maxrss / 1024);
}
