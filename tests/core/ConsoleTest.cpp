/*
 * Checks the colour helpers, the line printers and the rule that keeps loader lines from being
 * repeated. Colours and printers are compared with exact escape sequences. The loader test
 * switches the rule on partway and then runs an ordered table of steps, each depending on what
 * earlier ones printed.
 */
#include "core/cutil/Console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Capture.h"

namespace orvalin::cutil {
namespace {

TEST(Console, Colouring) {
  EXPECT_EQ(green("ok"), "\x1b[32mok\x1b[39m");
  EXPECT_EQ(red("x"), "\x1b[31mx\x1b[39m");
  EXPECT_EQ(lightRed("Error:"), "\x1b[91mError:\x1b[39m");
  EXPECT_EQ(colored("c", Color::LightCyan), "\x1b[96mc\x1b[39m");
  // Empty text gets no escapes, which is why printGreen with "" yields a bare newline.
  EXPECT_EQ(green(""), "");
  // Text that holds escapes already is wrapped as it is.
  EXPECT_EQ(yellow(green("a")), "\x1b[33m\x1b[32ma\x1b[39m\x1b[39m");
}

TEST(Console, Printers) {
  struct Case {
    void (*print)(std::string_view);
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {printGreen, " \xe2\x88\x9a m.ox", "\x1b[32m \xe2\x88\x9a m.ox\x1b[39m\n"},
      {printGreen, "", "\n"},
      {printlnRed, "a.orvalin: file not found", "\x1b[31ma.orvalin: file not found\x1b[39m\n"},
      {printlnYellow, "note", "\x1b[33mnote\x1b[39m\n"},
      {printWarn, "x", "\x1b[33mWARN\x1b[39m: x\n"},
      {printWarn, "", "\x1b[33mWARN\x1b[39m: \n"},
      {cliError, "missing subcommand.  Try --help",
       "\x1b[91mError:\x1b[39m missing subcommand.  Try --help\n"},
  };
  for (const auto& c : cases) {
    testing::CaptureStreams cap;
    c.print(c.text);
    EXPECT_EQ(cap.out(), c.expected);
    // Holds for warnings and cliError too: they go to stdout.
    EXPECT_EQ(cap.err(), "");
  }
}

// Each test runs in a process of its own: the once rule holds from here on.
TEST(Console, LoaderLinesOnceEarlierLoadsSaidThem) {
  auto said = [](const std::function<void()>& load) {
    testing::CaptureStreams cap;
    load();
    return cap.out();
  };
  EXPECT_EQ(said([] {
              printLoaderLine("a");
              printLoaderLine("a");
            }),
            "a\na\n");  // every line, until a run asks for the rule
  // Lines printed before this call are not remembered: "a" appeared twice above, yet the first
  // step prints it again.
  sayLoaderLinesOnce();
  struct Step {
    const char* what;
    std::function<void()> load;
    std::string printed;
  };
  // The order matters. "b" is silent in the third step because the second printed it, while "c"
  // prints twice, since an inner pass still belongs to the outer one. The fourth step finds "c"
  // said by an earlier pass and prints only "d".
  const Step steps[] = {
      {"said before the rule", [] { printLoaderLine("a"); }, "a\n"},
      {"outside a pass", [] { printLoaderLine("b"), printLoaderLine("b"); }, "b\n"},
      {"a pass repeats its own",
       [] {
         LoaderPass pass;
         printLoaderLine("b");
         printLoaderLine("c");
         LoaderPass inner;
         printLoaderLine("c");
       },
       "c\nc\n"},
      {"a later pass",
       [] {
         LoaderPass pass;
         printLoaderLine("c");
         printLoaderLine("d");
       },
       "d\n"},
      {"the error form", [] { loaderError("x"), loaderError("x"); }, "\x1b[91mError:\x1b[39m x\n"},
  };
  for (const auto& s : steps) EXPECT_EQ(said(s.load), s.printed) << s.what;
}

}  // namespace
}  // namespace orvalin::cutil
