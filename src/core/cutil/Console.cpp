/*
 * Builds ANSI-coloured lines and sends them to standard output through printLine, which joins text
 * and line break into a single write. After useCheckedStandardOutput has swapped the buffer of
 * std::cout, those writes go straight to descriptor 1 and the first errno is kept for
 * standardOutputFailure. Loader messages first pass a mutex-guarded table that, once
 * sayLoaderLinesOnce has been called, drops lines said by an earlier load; LoaderPass gives each
 * thread the number of its current load.
 */
#include "core/cutil/Console.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/cutil/Files.h"
#include "core/cutil/Temporaries.h"

namespace orvalin::cutil {

std::string colored(std::string_view text, Color color) {
  if (text.empty()) return {};
  std::string out = "\x1b[" + std::to_string(static_cast<int>(color)) + "m";
  out += text;
  out += "\x1b[39m";
  return out;
}

std::string green(std::string_view text) { return colored(text, Color::Green); }
std::string red(std::string_view text) { return colored(text, Color::Red); }
std::string lightRed(std::string_view text) { return colored(text, Color::LightRed); }
std::string yellow(std::string_view text) { return colored(text, Color::Yellow); }

namespace {

// Standard output written straight to descriptor 1, unbuffered (the callers
// flush after every line anyway), remembering why the first write failed.
class CheckedStdout final : public std::streambuf {
 public:
  int firstErrno = 0;

 protected:
  int_type overflow(int_type ch) override {
    // An eof argument carries no character to write; not_eof reports success, since returning eof
    // would mean failure.
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return put(&c, 1) ? ch : traits_type::eof();
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    // All or nothing: a short count makes the stream set badbit, so later output through it is
    // skipped.
    return put(s, static_cast<size_t>(n)) ? n : 0;
  }
  int sync() override { return firstErrno == 0 ? 0 : -1; }

 private:
  bool put(const char* s, size_t n) {
    if (writeAll(1, std::string_view(s, n))) return true;
    // errno is tested right after the write, before another call can change it.
    if (errno == EPIPE) endByBrokenPipe();
    if (firstErrno == 0) firstErrno = errno;
    return false;
  }
};

CheckedStdout& checkedStdout() {
  static CheckedStdout buf;
  return buf;
}

}  // namespace

void useCheckedStandardOutput() { std::cout.rdbuf(&checkedStdout()); }

void printLine(std::string_view line) {
  std::string whole(line);
  whole += '\n';
  std::cout.write(whole.data(), static_cast<std::streamsize>(whole.size()));
  std::cout.flush();
}

std::optional<std::string> standardOutputFailure() {
  std::cout.flush();
  // The saved errno counts only while the checked buffer is installed; otherwise the stream state
  // alone decides.
  if (std::cout.rdbuf() == &checkedStdout() && checkedStdout().firstErrno != 0)
    return std::string(std::strerror(checkedStdout().firstErrno));
  if (!std::cout.good()) return std::string("the output stream failed");
  return std::nullopt;
}

void printGreen(std::string_view text) { printLine(green(text)); }
void printlnRed(std::string_view text) { printLine(red(text)); }
void printlnYellow(std::string_view text) { printLine(yellow(text)); }

void printWarn(std::string_view message) {
  std::string line = yellow("WARN") + ": ";
  line += message;
  printLine(line);
}

void cliError(std::string_view message) {
  std::string line = lightRed("Error:") + " ";
  line += message;
  printLine(line);
}

namespace {

struct LoaderLines {
  std::mutex mutex;
  bool once = false;
  unsigned passes = 0;
  // Each line said, with the pass that said it (0: none).
  std::unordered_map<std::string, unsigned> said;
};

LoaderLines& loaderLines() {
  static LoaderLines lines;
  return lines;
}

thread_local unsigned currentPass = 0;

}  // namespace

void sayLoaderLinesOnce() {
  LoaderLines& l = loaderLines();
  std::lock_guard<std::mutex> lock(l.mutex);
  l.once = true;
}

LoaderPass::LoaderPass() : outer_(currentPass) {
  if (outer_ != 0) return;  // a pass within a pass is part of it
  LoaderLines& l = loaderLines();
  std::lock_guard<std::mutex> lock(l.mutex);
  // Incremented before use, so passes start at 1 and 0 keeps meaning "outside a pass".
  currentPass = ++l.passes;
}

LoaderPass::~LoaderPass() { currentPass = outer_; }

void printLoaderLine(std::string_view line) {
  LoaderLines& l = loaderLines();
  {
    std::lock_guard<std::mutex> lock(l.mutex);
    if (l.once) {
      const auto [it, fresh] = l.said.emplace(line, currentPass);
      // The entry keeps the pass that said the line first. Said in pass 1, it prints again within
      // pass 1 but not in pass 2; outside a pass, a repeat is dropped.
      if (!fresh && (currentPass == 0 || it->second != currentPass)) return;
    }
  }
  // Printed after the lock is released, so slow output does not hold up other threads at the
  // table.
  printLine(line);
}

void loaderError(std::string_view message) {
  printLoaderLine(lightRed("Error:") + " " + std::string(message));
}

}  // namespace orvalin::cutil
