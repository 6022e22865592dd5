/*
 * Builds the mission text in memory from a fixed head, numbered lanes and a closing brace. The
 * head declares LineSpeed, SamplesTaken and LineError once and every lane refers to them by name,
 * so head and lanes must change together. Only the lane number varies the text, so equal target
 * sizes give equal missions.
 */
#pragma once
// The generated survey mission of the compile benchmarks: lanes made of the
// statements of our sample missions, repeated up to a size.
#include <cstddef>
#include <string>

namespace orvalin::bench {

/// One survey lane.
inline void appendLane(std::string& out, int i) {
  const std::string n = std::to_string(i);
  out += "  # lane " + n + "\n";
  out += "  aggregate lane" + n + " {\n";
  out += "    '''Lane " + n + " of the survey box.'''\n";
  out += "    run in sequence\n";
  out += "    behavior Helm:TrackLine id = \"line" + n + "\" {\n";
  out += "      run in sequence\n";
  out += "      break if (Universal:battery_charge < 20 %)\n";
  // The remainder is appended as unpadded digits: lane 7 starts at 63.437, lane 42 at 63.4342, and
  // lane 142 there again. No start reaches the end latitude.
  out += "      set startLatitude = 63.43" + std::to_string(i % 100) + " arcdeg\n";
  out += "      set startLongitude = 10.3951 arcdeg\n";
  out += "      set endLatitude = 63.4410 arcdeg\n";
  out += "      set endLongitude = 10.4102 arcdeg\n";
  out += "      set speed = LineSpeed\n";
  out += "      lineName \"lane " + n + "\"\n";
  out += "      outputArg LineError = crossTrackError\n";
  out += "    }\n";
  out += "    readData id = \"ctd" + n + "\" strategy = \"MinLatency\" {\n";
  out += "      while (Universal:depth > 1 m and not Universal:abort_requested)\n";
  out += "      timeout duration = P45M\n";
  out += "      interval (Science:Ctd.temperature 2 s)\n";
  out += "      Science:Ctd.temperature\n";
  out += "      Science:Ctd.salinity Science:Ctd.soundSpeed\n";
  out += "    }\n";
  out += "    assign when (SamplesTaken < 3 count) SamplesTaken = SamplesTaken + 1 count\n";
  out +=
      "    sendData service = Priority destination = \"shore\" (SamplesTaken ~ count, "
      "Nav:Gps.latitude ~ arcdeg)\n";
  out += "    syslog info \"lane " + n + " done, \" + SamplesTaken ~ count + \" bottles\"\n";
  out += "  }\n\n";
}

/// A survey mission of at least `targetBytes`.
inline std::string surveyMission(size_t targetBytes) {
  std::string out;
  // The last lane can pass the target by nearly its own length, about 1 KB; the margin holds that
  // and the closing brace without a reallocation.
  out.reserve(targetBytes + 4096);
  out += "# Generated survey mission.\nmission Survey {\n";
  out += "  '''A survey of many lanes.'''\n";
  out += "  arguments {\n    LineSpeed = 1.5 m/s\n  }\n";
  out += "  output {\n    SamplesTaken = 0 count\n    LineError = 0 m\n  }\n";
  // The size is tested before a lane is added, so a target smaller than the head gives no lanes.
  for (int i = 0; out.size() < targetBytes; ++i) appendLane(out, i);
  out += "}\n";
  return out;
}

}  // namespace orvalin::bench
