/*
 * Checks the command-line parser with a small option tree: a root with one valued option and two
 * subcommands, one of them holding options and a trailing list. Parsing tests build a Root from an
 * argument list and pass it to verify, which turns a thrown ExitRequest into a status and captured
 * output. They then compare that outcome, and where parsing succeeds the fields registered with
 * the option sets. Two layout tests build help text directly, without parsing.
 */
#include "core/cutil/CmdLine.h"

#include <gtest/gtest.h>

#include "Capture.h"

namespace orvalin::cutil {
namespace {

// A small option set tree exercising the parser on its own.
class Sub : public SubCmd {
 public:
  Sub() : SubCmd("go") {
    addValued(dir, "dir", "d", "A directory");
    addFlag(fast, "fast", "Go fast", {.shortName = true});
    addFlag(far, "far", "Go far", {.shortName = true});  // 'f' is taken: no short name
    addFlag(quiet, "quiet", "Quietly", {.hidden = true, .shortName = true});
    addTrailingList(items, "items", "What to take", false);
  }
  // Stays nullopt when --dir is absent, so an option not given differs from one given an empty
  // value.
  std::optional<std::string> dir;
  bool fast = false, far = false, quiet = false;
  std::vector<std::string> items;
};

class Root : public OptConf {
 public:
  explicit Root(std::vector<std::string> args) : OptConf(std::move(args), "1.0", "tool", "Tool", "[SUB]") {
    addValued(level, "level", "l", "Level", "mid");
    // Members are built before this body runs, so go has already registered its own options when
    // it is attached.
    addSubcommand(go, "Go somewhere");
    addSubcommand(stay, "Stay");
  }
  std::string level;
  Sub go;
  SubCmd stay{"stay"};
};

struct Outcome {
  int status = -1;  // -1: parsing succeeded
  std::string out;
};

Outcome verify(Root& root) {
  testing::CaptureStreams cap;
  Outcome o;
  try {
    // Only ExitRequest is caught; another exception type leaves this function, and the capture's
    // destructor still restores the streams.
    root.verify();
  } catch (const ExitRequest& e) {
    o.status = e.status;
  }
  o.out = cap.out();
  return o;
}

TEST(CmdLine, Values) {
  struct Case {
    std::vector<std::string> args;
    std::string level;
    std::optional<std::string> dir;
    bool fast, far, quiet;
    std::vector<std::string> items;
  };
  // In "-fq" one dash sets two flags, fast and quiet. "--dir=x=y" splits at the first '=', so the
  // value is "x=y". After "--" even "--dir" and "-f" are items, and a lone "-" is an item
  // anywhere.
  const Case cases[] = {
      {{"go"}, "mid", std::nullopt, false, false, false, {}},
      {{"--level", "hi", "go", "--dir", "d", "a", "b"}, "hi", "d", false, false, false, {"a", "b"}},
      {{"--level=lo", "go", "--dir=x=y", "a"}, "lo", "x=y", false, false, false, {"a"}},
      {{"go", "-fq", "a"}, "mid", std::nullopt, true, false, true, {"a"}},
      {{"go", "a", "--far"}, "mid", std::nullopt, false, true, false, {"a"}},
      {{"go", "--fast", "--", "--dir", "-f"}, "mid", std::nullopt, true, false, false, {"--dir", "-f"}},
      {{"go", "-", "--quiet"}, "mid", std::nullopt, false, false, true, {"-"}},
      // Trailing arguments keep their order across options and `--`.
      {{"go", "--fast", "a", "--", "b"}, "mid", std::nullopt, true, false, false, {"a", "b"}},
      {{"go", "x", "--dir", "d", "a", "--", "b", "c"}, "mid", "d", false, false, false, {"x", "a", "b", "c"}},
      {{"go", "x", "--far", "--", "b"}, "mid", std::nullopt, false, true, false, {"x", "b"}},
      // The first argument naming a subcommand selects it, even as a value.
      {{"go", "stay"}, "mid", std::nullopt, false, false, false, {"stay"}},
  };
  for (const auto& c : cases) {
    Root root(c.args);
    Outcome o = verify(root);
    // Stops the test here, since the fields say nothing useful after a failed parse.
    ASSERT_EQ(o.status, -1) << o.out;
    EXPECT_EQ(root.selectedSubcommand(), &root.go);
    EXPECT_EQ(root.level, c.level);
    EXPECT_EQ(root.go.dir, c.dir);
    EXPECT_EQ(root.go.fast, c.fast);
    EXPECT_EQ(root.go.far, c.far);
    EXPECT_EQ(root.go.quiet, c.quiet);
    EXPECT_EQ(root.go.items, c.items);
  }
}

TEST(CmdLine, NoSubcommandIsNoError) {
  Root root({"--level", "x"});
  EXPECT_EQ(verify(root).status, -1);
  // Callers must expect null here: a successful parse does not imply that a subcommand was chosen.
  EXPECT_EQ(root.selectedSubcommand(), nullptr);
  Root stay({"stay"});
  EXPECT_EQ(verify(stay).status, -1);
  EXPECT_EQ(stay.selectedSubcommand(), &stay.stay);
}

TEST(CmdLine, Errors) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // How many arguments an option claims depends on what follows it. With "--fast" after "a b",
  // both words count as arguments of dir and are refused. In the Values test "--dir d a b" has no
  // later option, so dir takes "d" and the rest become items.
  const Case cases[] = {
      {{"go", "--far", "-x"}, "Unknown option 'x'"},
      {{"stay", "--dir", "d"}, "Unknown option 'dir'"},  // another subcommand's option
      {{"go", "-fz"}, "Unknown option 'z'"},
      {{"go", "--dir", "a", "b", "--fast"},
       "Bad arguments for option 'dir': 'a b' - you should provide exactly one argument for this option"},
      {{"go", "--quiet=no"}, "Bad arguments for option 'quiet': 'no' - too many arguments for flag option"},
      {{"stay", "x", "y"}, "Excess arguments provided: 'x y'"},
      {{"--level"},
       "Bad arguments for option 'level': '' - you should provide exactly one argument for this option"},
  };
  for (const auto& c : cases) {
    Root root(c.args);
    Outcome o = verify(root);
    EXPECT_EQ(o.status, 1) << c.message;
    // The message is expected on stdout, with only the "Error:" prefix coloured.
    EXPECT_EQ(o.out, "\x1b[91mError:\x1b[39m " + c.message + "\n");
  }
}

TEST(CmdLine, HelpForTheSetItStandsIn) {
  Root root({"go", "--help"});
  Outcome o = verify(root);
  EXPECT_EQ(o.status, 0);
  // The hidden flag is not listed; 'far' got no short name.
  EXPECT_EQ(o.out,
            "      --dir <d>   A directory\n"
            "  -f, --fast      Go fast\n"
            "      --far       Go far\n"
            "  -h, --help      Show help message\n"
            "\n"
            " trailing arguments:\n"
            "  items           What to take\n");
  // Before a subcommand is named, "-h" asks for the root's help instead of one option set's list.
  Root top({"-h"});
  o = verify(top);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out, top.rootHelp());
  // Padding comes after the colour reset, so the escapes do not disturb the columns: "go" gets
  // five spaces and "stay" three.
  EXPECT_NE(
      o.out.find("\n\nSubcommands:\n  \x1b[32mgo\x1b[39m     Go somewhere\n  \x1b[32mstay\x1b[39m   Stay\n"),
      std::string::npos)
      << o.out;
}

TEST(CmdLine, HelpTextWrapsWithinTheWidth) {
  class Wide : public SubCmd {
   public:
    Wide() : SubCmd("w") {
      // Descriptions start after 15 columns. The first line takes 23 more, making 38; adding "
      // six" would give 42, past the limit of 40, so the text wraps there.
      setHelpWidth(40);
      addFlag(x, "x", "one two three four five six seven eight nine ten eleven");
    }
    bool x = false;
  } wide;
  EXPECT_EQ(wide.optionListHelp(),
            "      --x      one two three four five\n"
            "               six seven eight nine ten\n"
            "               eleven\n"
            "  -h, --help   Show help message");
}

TEST(CmdLine, UncolouredSubcommandSection) {
  Root root({});
  // A plain HelpFormatter adds no colour, unlike the root help above, and the section ends without
  // a newline.
  EXPECT_EQ(HelpFormatter().getShortSubcommandsHelp(root),
            "\n\nSubcommands:\n  go     Go somewhere\n  stay   Stay");
}

}  // namespace
}  // namespace orvalin::cutil
