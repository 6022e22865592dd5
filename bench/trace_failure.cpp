// The syntax-failure road of a compile: a generated mission of about 2,000
// lines whose last line holds a syntax error, parsed quietly and then traced
// for its expected items, as the facade does for every failing compile.
// Prints the median of each step, beside a parse and a trace without
// shortcuts (the trace must find the same). Usage:
// bench_trace_failure [lines] [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/parsing/grammar/Parser.h"

namespace {

// Generates a mission whose only flawed statement comes last, then parses and traces it repeatedly
// in two ways and reports the median of each step. One shared source text serves all the runs, so
// both ways work on identical input. In each run the two traces are compared before the times are
// stored, and a difference ends the program with status 1 and no timings. A mission that parses
// ends it the same way, since there would be no failure to trace.
void appendLane(std::string& out, int i) {
  const std::string n = std::to_string(i);
  out += "  aggregate lane" + n + " {\n";
  out += "    '''Lane " + n + " of the survey box.'''\n";
  out += "    arguments {\n";
  out += "      depth = " + std::to_string(10 + i % 30) + ".5 meter '''target depth'''\n";
  out += "      speed = $cruise m/s\n";
  out += "      heading [0 .. 3] = [0 deg, 90 deg, nav:bearing[" + std::to_string(i % 4) + "], 270 deg]\n";
  out += "    }\n";
  out += "    output { reached" + n + " = false }\n";
  out += "    run in sequence repeat = 3\n";
  out += "    break if (nav:depth >= 40 m or not (isNaN nav:alt) and elapsed t" + n + " > 300 s)\n";
  out += "    aggregate {\n";
  out += "      run when (elapsed_ > 20 second and abs(nav:roll - 2 deg) < 5 deg)\n";
  out += "      timeout duration = laneTime\n";
  out += "    }\n";
  out += "  }\n";
}

double ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts its own copy, so the caller's values keep their order. The middle element is taken
// directly: index 15 for 31 runs, and the upper of the two middle values for an even number.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 31;
  std::string text = "mission Survey {\n  arguments { cruise = 1.5 m/s }\n";
  // The newlines are recounted before each lane, and a lane adds 15. For 2000 lines the loop goes
  // on while the count is below 1998: 133 lanes give 1997, so one more is added and it stops at
  // 2012.
  for (int i = 0; static_cast<int>(std::count(text.begin(), text.end(), '\n')) < lines - 2; ++i)
    appendLane(text, i);
  // Being last, this line is reached only after the parser has worked through every lane.
  text += "  aggregate broken { run in sequence repeat = = 3 }\n";  // the error
  // Counted here because the next statement moves the text away.
  const size_t n = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  auto source = std::make_shared<const orvalin::core::SourceText>(std::move(text));
  // Called before the loop so that building the rules doesn't fall into the first timed parse.
  orvalin::parser::grammar();

  std::vector<double> quiet, composed, traced, traceComposed;
  std::string msg;
  size_t expected = 0;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    auto res = orvalin::parser::parse(source);
    const auto t1 = std::chrono::steady_clock::now();
    if (res.ok()) {
      std::printf("the mission parsed: no failure to trace\n");
      return 1;
    }
    const auto t = res.failure().trace();
    const auto t2 = std::chrono::steady_clock::now();
    // The second argument switches the shortcuts off, giving the slower reference that the quiet
    // parse is checked against.
    auto plain = orvalin::parser::parse(source, false);
    const auto t3 = std::chrono::steady_clock::now();
    const auto full = plain.failure().trace();
    const auto t4 = std::chrono::steady_clock::now();
    // Runs after the last clock reading, so building these strings isn't in any of the four times.
    if (full.toString() != t.toString() || full.failure.stackMsg() != t.failure.stackMsg()) {
      std::printf("the traces differ:\n%s\n%s\n", t.toString().c_str(), full.toString().c_str());
      return 1;
    }
    quiet.push_back(ms(t1 - t0));
    traced.push_back(ms(t2 - t1));
    composed.push_back(ms(t3 - t2));
    traceComposed.push_back(ms(t4 - t3));
    // Overwritten in each run, so the summary shows the failure of the last one.
    msg = t.failure.msg();
    expected = t.terminals.size();
  }
  std::printf("source: %zu lines, %zu bytes; failure: %s (%zu expected items)\n", n, source->byteSize(),
              msg.c_str(), expected);
  std::printf("quiet parse: %.3f ms median of %d\n", median(quiet), runs);
  std::printf("trace:       %.3f ms median of %d\n", median(traced), runs);
  std::printf("parse without shortcuts: %.3f ms median of %d\n", median(composed), runs);
  std::printf("trace without shortcuts (every rule composed): %.3f ms median of %d\n", median(traceComposed),
              runs);
  return 0;
}
