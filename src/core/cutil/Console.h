#pragma once
// Console output in the system's fixed shapes: coloured result lines, the
// light-red "Error:" line, the yellow "WARN" line. Colours are ANSI escapes,
// written whatever the output is connected to. Every printer writes its whole
// line with one write to standard output, so lines of threads never mix.
#include <optional>
#include <string>
#include <string_view>

namespace orvalin::cutil {

/// ANSI foreground colour codes.
enum class Color : int {
  Red = 31,
  Green = 32,
  Yellow = 33,
  Blue = 34,
  Magenta = 35,
  White = 37,
  DarkGray = 90,
  LightRed = 91,
  LightGreen = 92,
  LightCyan = 96,
};

/// `text` between the colour's start sequence and ESC "[39m"; the empty text
/// stays empty (no escapes).
std::string colored(std::string_view text, Color color);
std::string green(std::string_view text);
std::string red(std::string_view text);
std::string lightRed(std::string_view text);
std::string yellow(std::string_view text);

/// Writes `line` and "\n" to standard output in one write.
void printLine(std::string_view line);
/// Makes std::cout write to descriptor 1 directly and remember why a write
/// failed (the process's entry does this once). A write that finds no reader
/// any more (EPIPE) ends the process at once by SIGPIPE, after removing the
/// temporary files still being written.
void useCheckedStandardOutput();
/// The reason of the first failed write to standard output (full disk,
/// closed descriptor, ...), or none while every write went through.
std::optional<std::string> standardOutputFailure();
void printGreen(std::string_view text);
void printlnRed(std::string_view text);
void printlnYellow(std::string_view text);
/// Yellow "WARN", ": ", message.
void printWarn(std::string_view message);
/// Light-red "Error:", a blank, message. Only prints; callers end the process.
void cliError(std::string_view message);
/// `printLine` for what a loader finds wrong in the definitions it reads.
/// Once the process has asked for it (`sayLoaderLinesOnce`), a line that an
/// earlier load printed is not printed again: the tables are loaded again
/// after an empty load, and by the facade of every inserted mission.
void printLoaderLine(std::string_view line);
/// `cliError` through `printLoaderLine`.
void loaderError(std::string_view message);
/// Makes `printLoaderLine` say each line once from now on (a command's run).
void sayLoaderLinesOnce();
/// One load whose own lines may repeat (a header scan reports a broken header
/// for each include of it), while those of earlier loads stay unsaid. Lives
/// on the stack of the loading thread.
class LoaderPass {
 public:
  LoaderPass();
  ~LoaderPass();
  LoaderPass(const LoaderPass&) = delete;
  LoaderPass& operator=(const LoaderPass&) = delete;

 private:
  unsigned outer_;
};

}  // namespace orvalin::cutil
