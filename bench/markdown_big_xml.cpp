// Whole-process time and peak memory of `orvalin markdown --gen-missions-xml`
// on one large mission XML (20 MB by default): what `orvalin compile` makes of
// the generated survey mission, converted back to source and compiled again
// for its page. The compile of the survey source is measured beside it, as
// the memory a source of that size takes on its own.
// Usage: bench_markdown_big_xml [megabytes-of-XML [orvalin-binary]]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "SurveyMission.h"

namespace {

namespace fs = std::filesystem;
using orvalin::bench::medianRun;
using orvalin::bench::readFile;
using orvalin::bench::Run;
using orvalin::bench::runChild;
using orvalin::bench::writeFile;

constexpr int kRuns = 3;

// The XML `orvalin compile` writes for a survey mission of `sourceBytes`;
// empty when the compile failed.
std::string compileSurvey(const std::string& binary, const fs::path& dir, size_t sourceBytes,
                          std::string& source, Run& run) {
  source = orvalin::bench::surveyMission(sourceBytes);
  writeFile(dir / "src" / "Survey.orvalin", source);
  fs::remove(dir / "src" / "Survey.ox");
  run = runChild({binary, "compile", "--mission-dir", (dir / "src").string(), "Survey.orvalin"}, dir / "src");
  if (run.status != 0 || !fs::exists(dir / "src" / "Survey.ox")) return {};
  return readFile(dir / "src" / "Survey.ox");
}

}  // namespace

int main(int argc, char** argv) {
  orvalin::bench::startLauncher();  // while this process is small
  const double xmlMb = argc > 1 ? std::atof(argv[1]) : 20.0;
  const std::string binary = argc > 2 ? argv[2] : ORVALIN_BINARY;
  unsetenv("SKARVO_APP_DIR");
  unsetenv("STRICT_XML_VALIDATION");

  char tmpl[] = "/tmp/orvalin-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir(tmpl);
  fs::create_directories(dir / "src");

  // The source size that gives the XML size asked for, from a small sample.
  std::string source;
  Run compile;
  const size_t sample = 256 * 1024;
  std::string xml = compileSurvey(binary, dir, sample, source, compile);
  if (xml.empty()) {
    std::printf("the survey mission did not compile\n");
    fs::remove_all(dir);
    return 1;
  }
  const double perSourceByte = static_cast<double>(xml.size()) / static_cast<double>(source.size());
  const auto wanted = static_cast<size_t>(xmlMb * 1024 * 1024 / perSourceByte);
  xml = compileSurvey(binary, dir, wanted, source, compile);
  if (xml.empty()) {
    std::printf("the survey mission of %zu bytes did not compile\n", wanted);
    fs::remove_all(dir);
    return 1;
  }
  writeFile(dir / "x" / "Survey.xml", xml);

  const Run md =
      medianRun({binary, "markdown", "--mission-dir", "x", "--markdown-dir", "out", "--gen-missions-xml"},
                dir, dir / "out", kRuns);
  const std::string report = readFile(dir / "out.txt");
  const bool ok = md.status == 0 && report.find("    1 OK") != std::string::npos;
  fs::remove_all(dir);
  if (!ok) {
    std::printf("markdown --gen-missions-xml failed (status %d):\n%s\n", md.status,
                report.substr(0, 2000).c_str());
    return 1;
  }

  const double mb = 1024.0 * 1024.0;
  const double xmlSize = static_cast<double>(xml.size());
  std::printf("survey mission: source %.2f MB, its XML %.2f MB\n", static_cast<double>(source.size()) / mb,
              xmlSize / mb);
  std::printf("compile of the source:       %.3f s (CPU %.3f s), peak RSS %.1f MB = %.1f x the source\n",
              compile.seconds, compile.cpu, static_cast<double>(compile.maxRssKb) / 1024,
              static_cast<double>(compile.maxRssKb) * 1024 / static_cast<double>(source.size()));
  std::printf(
      "markdown --gen-missions-xml: %.3f s (median of %d; CPU %.3f s), peak RSS %.1f MB = %.1f x the XML "
      "(goal <= 15 x)\n",
      md.seconds, kRuns, md.cpu, static_cast<double>(md.maxRssKb) / 1024,
      static_cast<double>(md.maxRssKb) * 1024 / xmlSize);
  return 0;
}
