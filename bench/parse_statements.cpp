// Parses a generated mission of several megabytes made of every statement
// kind (assign, touch, aggregate, behavior, call, insert, readData, readDatum,
// sendData, syslog, macro, test code) and prints the speed of a successful
// parse and its peak memory relative to the source size.
// Usage: bench_parse_statements [megabytes]
#include <cstdlib>
#include <string>

#include "ParseBench.h"

namespace {

/// One survey leg written with every statement of the language.
void appendLeg(std::string& out, int i) {
  const std::string n = std::to_string(i);
  // The remainder keeps four digits after the point: leg 1234 gets 63.4234, and the values repeat
  // after 1000 legs.
  const std::string lat = "63." + std::to_string(4000 + i % 1000);
  out += "  # leg " + n + "\n";
  out += "  aggregate leg" + n + " {\n";
  // In the generated text a backslash stands before the inner closing braces, so that the test
  // code runs on to the last }}} of the line.
  out += "    test_code {{{ check_leg(" + n + "); expect(\"\\}}}\"); }}}\n";
  out += "    '''Leg " + n + ": follow the line, sample, report.'''\n";
  out += "    run in sequence\n";
  out += "    behavior Helm:TrackLine id = \"line" + n + "\" {\n";
  out += "      run in parallel\n";
  out += "      break if (battery_charge < 20 % or abort_requested)\n";
  out += "      set startLatitude = " + lat + " arcdeg\n";
  // Appending the digit 5 puts the end just above the start: 63.4234 becomes 63.42345.
  out += "      set endLatitude = " + lat + "5 arcdeg\n";
  out += "      set Helm:speed = LegSpeed\n";
  out += "      lineName \"leg " + n + "\"\n";
  out += "      outputArg LineError = crossTrackError\n";
  out += "    }\n";
  out += "    assign id = \"a" + n + "\" in progression {\n";
  out += "      Samples = Samples + 1 count\n";
  out += "      Depths = [2 m, 4 m, Nav:DepthSensor.depth]\n";
  out += "    }\n";
  out += "    assign when (Samples > 2 count) customUri \"Science/Ctd/pump\" = false\n";
  // The braced form of touch, with two targets; the macro below uses the form without braces.
  out += "    touch in parallel { Samples Depths[1] }\n";
  out += "    call refId = \"surface\" id = \"c" + n + "\" priorityHere = true '''come up'''\n";
  out += "    insert lib/SurfaceFix.orvalin id = \"fix" + n + "\" {\n";
  // The wait runs from 5 to 14 minutes, so neighbouring legs differ in their text.
  out += "      redefineArg FixWait = " + std::to_string(5 + i % 10) + " min '''shorter wait'''\n";
  out += "    }\n";
  out += "    readData id = \"ctd" + n + "\" strategy = \"MinLatency\" {\n";
  out += "      while (depth > 1 m)\n";
  out += "      timeout duration = PT30M\n";
  out += "      interval (Science:Ctd.temperature 2 s)\n";
  out += "      Science:Ctd.temperature Science:Ctd.salinity\n";
  out += "    }\n";
  out += "    readDatum id = \"fix" + n + "\" repeat = 3 { Nav:Gps.latitude }\n";
  out +=
      "    sendData service = priority destination = \"shore\" (Samples ~ count, "
      "Nav:Gps.latitude ~ arcdeg)\n";
  out += "    syslog info service = normal \"leg " + n + " done at \" + depth ~ m + \" m\"\n";
  out += "    macro repeatLeg" + n + " = 1 .. 2 {\n";
  out += "      aggregate { run while (Samples < 3 count) touch in parallel Samples }\n";
  out += "    }\n";
  out += "  }\n";
}

// Adds whole legs until the target is reached, so the text always closes properly and can exceed
// the target by up to a leg and the final brace. The extra 4096 bytes reserved leave room for
// that. A target of zero still gives a mission, with its header and no legs.
std::string generate(size_t targetBytes) {
  std::string out;
  out.reserve(targetBytes + 4096);
  out += "# Generated transect mission.\nmission Transect {\n";
  out += "  arguments { LegSpeed = 1.5 m/s  Depths [0 .. 2] = [1 m, 2 m, 3 m] }\n";
  out += "  output { Samples = 0 count  LineError = 0 m }\n";
  out += "  timeout duration = P2H {\n    aggregate surface { run in parallel }\n  }\n";
  for (int i = 0; out.size() < targetBytes; ++i) appendLeg(out, i);
  out += "}\n";
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const double mb = argc > 1 ? std::atof(argv[1]) : 6.0;
  // Fractions of a megabyte work, as the product is cut to whole bytes only at the end: 0.5 gives
  // 524288. The lambda takes its count from the parsed tree, not from the generator, so it
  // reflects what the parser built.
  return bench::runParseBench(generate(static_cast<size_t>(mb * 1024 * 1024)),
                              [](const orvalin::ast::OrvalinTopLevel& root) {
                                return ", " + std::to_string(root.insertTypes.size()) + " insert statements";
                              });
}
