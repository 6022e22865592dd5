// Scans a generated Source tree of a few hundred interface headers (modules
// with nested directories, element declarations of every form, skipped C++
// text and shared includes) and a generated unit table, and prints the time
// per scan.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/info/skarvo/ElementUriInfoParser.h"
#include "core/info/skarvo/units/UnitsCppParser.h"

using namespace orvalin;
namespace fs = std::filesystem;

namespace {

// Writes generated inputs under one temporary directory and times the two scanners on them, first
// on many small headers and a table of 1,000 units, then on single long inputs. The small cases
// keep the fastest of five runs and the long ones run once per size. Each timed lambda constructs
// its own parser and sets its counter afresh, so a printed count belongs to one scan and not to
// the sum of the runs. The counts of the header scans also decide the exit status: zero elements
// in the small tree or in the last long header gives 1.
constexpr int kModules = 12;
constexpr int kHeadersPerDir = 12;  // 12 modules x 2 directories x 12 = 288 headers
// A multiple of four, so each of the four declaration forms in header() appears five times per
// file.
constexpr int kElementsPerHeader = 20;

// Creates the parent directories first, so callers can name nested paths directly. An existing
// file is replaced, which the long-header loop relies on.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string header(const std::string& name) {
  std::string s = "// " + name + ": generated component.\n#ifndef " + name + "_IF_H\n#define " + name +
                  "_IF_H\n\n#include \"data/ElementURI.h\"\n\nnamespace " + name +
                  "IF {\n  static const Str NAME(\"" + name +
                  "\");\n\n  enum Mode { OFF = 0, ON = 1 };\n  static const int kLimits[] = { 1, 2, 3 };\n";
  for (int i = 0; i < kElementsPerHeader; ++i) {
    const std::string id = "E" + std::to_string(i);
    // The forms rotate with the index: E0, E4 and E8 are ConfigURI, E1, E5 and E9 are DataURI, and
    // so on.
    switch (i % 4) {
      case 0:
        // The description is split into two adjacent literals across a line break, which C++ joins
        // into one string.
        s += "  static const ConfigURI " + id + "(\"e" + std::to_string(i) +
             "\", \"A configured \"\n    \"value.\", Units::METER);\n";
        break;
      case 1:
        s += "  static const DataURI " + id + "(NAME, StdDataNames::VALUE_" + std::to_string(i) +
             ", Units::NONE);\n";
        break;
      case 2:
        s += "  static const SettingURI " + id + "(\"e" + std::to_string(i) +
             "\", \"A setting.\", Units::SECOND, 0, 10.5);\n";
        break;
      default:
        // A block comment stands before the declaration on the same line, so the declaration
        // doesn't begin its line.
        s += "  /* a string setting */ static const StringSettingURI " + id + "(\"e" + std::to_string(i) +
             "\");\n";
        break;
    }
  }
  // This include sits inside the namespace, after the declarations, and names the one file that
  // main writes under common. The function declaration after it is plain C++ text, and the first
  // brace closes the namespace.
  s += "#include \"common/Shared.h\"\n  void reset(int level);\n}\n\n#endif\n";
  return s;
}

// Every third entry is a BaseUnit, so the names run B0, U1, U2, B3. Index 0 always yields B0,
// which all the Unit lines refer to. For n = 1000 that makes 334 base units and 666 others.
std::string unitsSource(int n) {
  std::string s = "#include \"units/Units.h\"\n\n";
  for (int i = 0; i < n; ++i) {
    if (i % 3 == 0)
      s += "const BaseUnit Units::B" + std::to_string(i) + "(\"b" + std::to_string(i) + "\", \"b\");\n";
    else
      s += "const Unit Units::U" + std::to_string(i) + "(\"u" + std::to_string(i) + "\", \"u\", B0, 1.5);\n";
  }
  return s;
}

// Returns milliseconds. With one run it is simply the time of that run.
template <class F> double bestOf(int runs, F f) {
  double best = 1e300;
  for (int r = 0; r < runs; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  std::random_device rd;
  // The random suffix keeps runs at the same time from sharing a directory.
  const fs::path root = fs::temp_directory_path() / ("ov-bench-scan-" + std::to_string(rd()));
  const fs::path source = root / "Source";
  write(source / "common/Shared.h", "static const DataURI SHARED(NAME, \"shared\", Units::NONE);\n");
  int headers = 0;
  for (int m = 0; m < kModules; ++m) {
    const std::string module = "m" + std::to_string(m) + "Module";
    for (const std::string& dir : {module, module + "/sub"}) {
      for (int h = 0; h < kHeadersPerDir; ++h) {
        // The trailing s keeps names apart between a module and its sub directory: module 3,
        // header 5 gives C3x5IF.h and C3x5sIF.h, with guards and namespaces to match.
        const std::string name =
            "C" + std::to_string(m) + "x" + std::to_string(h) + (dir == module ? "" : "s");
        write(source / dir / (name + "IF.h"), header(name));
        ++headers;
      }
    }
  }

  size_t elements = 0;
  const double headerMs = bestOf(5, [&] {
    info::ElementUriInfoParser scanner(source.string());
    elements = 0;
    // Walking the results to count elements is part of the timed work. The kind test must come
    // before the static_cast, which checks nothing at run time.
    for (const auto& [key, results] : scanner.extractAll())
      for (const auto& r : results)
        if (r->kind() == info::HeaderTopLevel::Kind::NamespaceSeq)
          for (const auto& ns : static_cast<const info::NamespaceSeq&>(*r).seq)
            elements += ns.elementUris.size();
  });
  std::printf("scan_headers: %d headers, %zu elements: %.1f ms per scan (%.3f ms per header), best of 5\n",
              headers, elements, headerMs, headerMs / headers);

  const std::string units = unitsSource(1000);
  size_t unitCount = 0;
  const double unitsMs = bestOf(5, [&] {
    const auto parsed = info::UnitsCppParser(units).parseUnits();
    // A parse without a result is counted as zero units and the benchmark goes on.
    unitCount = parsed ? parsed->size() : 0;
  });
  std::printf("scan_units: %zu units: %.2f ms per scan, best of 5\n", unitCount, unitsMs);

  // Long inputs: a scan must stay linear in the length of one file. Each
  // size is scanned once; the time per MB should not grow with the size.
  size_t bigElements = 0;
  for (const int mb : {1, 10, 50}) {
    std::string big = "namespace BigIF {\n  static const Str NAME(\"Big\");\n";
    // The shift turns megabytes into bytes, so 10 becomes 10,485,760. The text ends less than one
    // declaration past that, plus the closing brace.
    for (int i = 0; big.size() < static_cast<size_t>(mb) << 20; ++i)
      big +=
          "  static const DataURI E" + std::to_string(i) + "(NAME, \"e\", \"An element.\", Units::METER);\n";
    big += "}\n";
    // Each size overwrites the same file, so the directory holds a single header and a scan sees
    // only the current size. Writing stays outside the timed lambda.
    write(root / "Big" / "BigIF.h", big);
    const double ms = bestOf(1, [&] {
      info::ElementUriInfoParser scanner((root / "Big").string());
      bigElements = 0;
      for (const auto& [key, results] : scanner.extractAll())
        for (const auto& r : results)
          if (r->kind() == info::HeaderTopLevel::Kind::NamespaceSeq)
            for (const auto& ns : static_cast<const info::NamespaceSeq&>(*r).seq)
              bigElements += ns.elementUris.size();
    });
    std::printf("scan_long_header: %d MB, %zu elements: %.0f ms (%.1f ms per MB)\n", mb, bigElements, ms,
                ms / mb);
  }
  // Unlike the headers, the table goes to the parser straight from memory, so no file access is in
  // this time.
  for (const int mb : {1, 10}) {
    std::string table = "#include \"units/Units.h\"\n";
    for (int i = 0; table.size() < static_cast<size_t>(mb) << 20; ++i)
      table += i % 3 == 0 ? "const BaseUnit Units::B" + std::to_string(i) + "(\"b" + std::to_string(i) +
                                "\", \"b\");\n"
                          : "const Unit Units::U" + std::to_string(i) + "(\"u" + std::to_string(i) +
                                "\", \"u\", B0, 1.5);\n";
    size_t count = 0;
    const double ms = bestOf(1, [&] {
      const auto parsed = info::UnitsCppParser(table).parseUnits();
      count = parsed ? parsed->size() : 0;
    });
    std::printf("scan_long_units: %d MB, %zu units: %.0f ms (%.1f ms per MB)\n", mb, count, ms, ms / mb);
  }

  std::error_code ec;
  // The error_code overload doesn't throw, so a failed clean-up can't change the result.
  fs::remove_all(root, ec);
  return elements == 0 || bigElements == 0 ? 1 : 0;
}
