#pragma once
// Cases that are mostly data: under testdata/cases/<area>/, each case is an
// input (a file or a directory) and the expected run beside it, run against
// the real executable. The format is described in testdata/cases/README.md.
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace orvalin::e2e::cases {

/// How every case of one area is run, read from the area's `cmd` file.
struct AreaCommand {
  /// One entry per "args:" line: the runs of every case, in order, in one
  /// work directory. Each holds the arguments after the program name;
  /// "{input}" (also inside a word) stands for the case's input, "{src}" for
  /// the source directory, the word "{args}" for the case's own arguments,
  /// which go at the end when the word is absent.
  std::vector<std::vector<std::string>> runs;
  /// The name the input gets in the work directory; empty: its own name.
  std::string inputName;
  /// The test tool of the build that the area runs instead of the built
  /// executable, by its file name; empty: the built executable.
  std::string program;
  /// Run in the project's source directory rather than the work directory.
  bool inSourceDir = false;
  /// Entries of the area directory (files or trees) copied into the work
  /// directory of every case; they are no cases themselves.
  std::vector<std::string> shared;
  /// Run as the unprivileged user (uid and gid 65534, no groups), who then
  /// owns the work directory and everything in it ("user: unprivileged").
  bool unprivileged = false;
};

/// One case of an area.
struct Case {
  std::string area;      ///< the area directory, relative to the cases root
  std::string name;      ///< the case name, e.g. "syntax-middle"
  std::string testName;  ///< area and name as a test name: letters, digits, '_'
  std::string areaDir;   ///< absolute
  std::string input;     ///< absolute path of the input file or tree; "" for none
  bool inputIsTree = false;
  std::string argsFile;       ///< absolute path of <name>.args; "" for none
  std::string expected;       ///< absolute path of <name>.expected (may not exist yet)
  std::string problem;        ///< what is wrong with the case's files, if anything
  bool unprivileged = false;  ///< its area runs it as the unprivileged user
};

/// "<area>/<name>", as test output shows a case.
inline std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.area << "/" << c.name; }

/// The words of `text`: separated by blanks and line breaks; a word in single
/// quotes may hold blanks or be empty ('' is the empty word). `error` is set
/// for an unclosed quote.
std::vector<std::string> splitWords(std::string_view text, std::string& error);

/// Parses the text of a `cmd` file: "key: value" lines (args, which may
/// repeat, input, cwd, shared, program, user), '#' comment lines and blank
/// lines. `error` is set on a bad line.
AreaCommand parseCommand(std::string_view text, std::string& error);

/// Every case below `root`: an area is a directory holding a `cmd` file.
/// Sorted by area, then name.
std::vector<Case> findCases(const std::string& root);

/// What a case came to, in the form of its expected file: each run as
/// goldenText() shows it, then one section per file of the work directory
/// that the run wrote or changed ("--- file <path> (N bytes)") or removed
/// ("--- removed <path>"); a run after the first opens with "--- run <n>".
/// Paths of the work and source directories are shown as <tmp> and <src>,
/// log times masked. `error` is set when the case cannot be run, or when
/// xmllint rejects a mission (".ox") that a run wrote. `program` is the built
/// executable unless a test of the runner itself says otherwise.
std::string runCase(const Case& c, std::string& error, const std::string& program = "");

/// Why cases cannot run as the unprivileged user here (the tests do not run
/// as root, or setpriv is missing); none when they can.
std::optional<std::string> unprivilegedRunsImpossible();

}  // namespace orvalin::e2e::cases
