/*
 * Renders each log message into one line and writes it through spdlog's default logger, the state
 * these functions share. setLogger turns a level name into a level, gives a ConsoleSink a
 * LineFormatter and has setRootLogger install the sink at that level. After that logFormatted
 * expands the message text, the logger passes it to the sink, and the sink has its formatter add
 * time, level and source unit before writing. The unit name comes from sourceUnitName, shortened
 * by abbreviateUnitName.
 */
#include "core/cutil/Logger.h"

#include <ctime>
#include <iostream>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "core/cutil/Console.h"
#include "core/cutil/Text.h"

namespace orvalin::cutil {

// logEnabled and logFormatted cast a plain int to spdlog's enum, so the header's numbers must
// equal the library's; a mismatch stops the build here.
static_assert(loglevel::trace == spdlog::level::trace && loglevel::debug == spdlog::level::debug &&
              loglevel::info == spdlog::level::info && loglevel::warn == spdlog::level::warn &&
              loglevel::err == spdlog::level::err && loglevel::critical == spdlog::level::critical);

namespace {

struct LevelInfo {
  spdlog::level::level_enum level;
  const char* lower;
  const char* name;
  const char* colour;
};

// infoOf falls back to index 5, so the FATAL row must stay sixth. The lower-case names are what
// levelFromName accepts: `error` and `fatal`, not `err` or `critical`.
constexpr LevelInfo kLevels[] = {
    {spdlog::level::trace, "trace", "TRACE", "\x1b[37m"},
    {spdlog::level::debug, "debug", "DEBUG", "\x1b[32m"},
    {spdlog::level::info, "info", "INFO", "\x1b[34m"},
    {spdlog::level::warn, "warn", "WARN", "\x1b[33m"},
    {spdlog::level::err, "error", "ERROR", "\x1b[31m"},
    {spdlog::level::critical, "fatal", "FATAL", "\x1b[35m"},
};

const LevelInfo& infoOf(spdlog::level::level_enum level) {
  for (auto& l : kLevels)
    if (l.level == level) return l;
  return kLevels[5];
}

class LineFormatter final : public spdlog::formatter {
 public:
  explicit LineFormatter(bool colour) : colour_(colour) {}
  // Called under the sink's lock. The server logs thousands of lines per
  // compile, so the time stamp is made once a second and each source file's
  // unit name once.
  void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override {
    std::time_t t = std::chrono::system_clock::to_time_t(msg.time);
    // The zero length forces the first stamp even for a message whose second equals the initial
    // stampTime_ of 0.
    if (t != stampTime_ || stampLen_ == 0) {
      std::tm tm{};
      localtime_r(&t, &tm);
      stampLen_ = std::strftime(stamp_, sizeof stamp_, "%Y.%m.%d %H:%M:%S", &tm);
      stampTime_ = t;
    }
    const LevelInfo& li = infoOf(msg.level);
    if (colour_) append(dest, "\x1b[0m");
    dest.append(stamp_, stamp_ + stampLen_);
    dest.push_back(' ');
    if (colour_) append(dest, li.colour);
    append(dest, li.name);
    append(dest, colour_ ? "\x1b[0m " : " ");
    append(dest, unitName(msg.source.filename));
    dest.push_back(':');
    append(dest, std::to_string(msg.source.line));
    append(dest, " - ");
    dest.append(msg.payload.data(), msg.payload.data() + msg.payload.size());
    append(dest, colour_ ? "\x1b[0m\n" : "\n");
  }
  // Passes on the colour choice alone: the stamp and name caches are unsynchronised, so each
  // formatter starts with its own empty ones.
  std::unique_ptr<spdlog::formatter> clone() const override {
    return std::make_unique<LineFormatter>(colour_);
  }

 private:
  static void append(spdlog::memory_buf_t& dest, std::string_view s) {
    dest.append(s.data(), s.data() + s.size());
  }

  /// File names come from __FILE__, so the pointer names the file.
  const std::string& unitName(const char* file) {
    // Keyed by address, not text: the same name at two addresses is merely worked out twice, but a
    // buffer reused for another name would keep the old unit. A null pointer is a valid key and
    // gives an empty name.
    auto it = unitNames_.find(file);
    if (it == unitNames_.end())
      it = unitNames_.emplace(file, abbreviateUnitName(sourceUnitName(file ? file : ""))).first;
    return it->second;
  }

  bool colour_;
  std::time_t stampTime_ = 0;
  size_t stampLen_ = 0;
  char stamp_[32] = {};
  std::unordered_map<const char*, std::string> unitNames_;
};

/// One handler for the console: the low levels to stdout, the high to stderr
/// (all to stderr when stdout is not ours to write).
class ConsoleSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit ConsoleSink(bool allOnStderr) : allOnStderr_(allOnStderr) {}

 protected:
  // base_sink calls this with its mutex held, which also guards the formatter's caches. The line
  // is built whole in a buffer, then written and flushed before the next one can start.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    std::ostream& out = allOnStderr_ || msg.level >= spdlog::level::warn ? std::cerr : std::cout;
    out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    out.flush();
  }
  void flush_() override {
    std::cout.flush();
    std::cerr.flush();
  }

 private:
  bool allOnStderr_;
};

}  // namespace

std::optional<spdlog::level::level_enum> levelFromName(std::string_view name) {
  const std::string lower = cutil::lower(name);
  for (auto& l : kLevels)
    if (lower == l.lower) return l.level;
  return std::nullopt;
}

std::unique_ptr<spdlog::formatter> makeLogFormatter(bool colour) {
  return std::make_unique<LineFormatter>(colour);
}

void setRootLogger(std::shared_ptr<spdlog::sinks::sink> sink, spdlog::level::level_enum level) {
  auto logger = std::make_shared<spdlog::logger>("orvalin", std::move(sink));
  logger->set_level(level);
  // Trace is the lowest level, so every line that is logged also flushes the sink.
  logger->flush_on(spdlog::level::trace);
  spdlog::set_default_logger(std::move(logger));
}

void setLogger(std::string_view levelName, bool allOnStderr) {
  auto level = levelFromName(levelName);
  if (!level) {
    std::string warning = "invalid log level name: `" + toValidUtf8(levelName) + "`. Continuing with `info`.";
    if (allOnStderr) std::cerr << yellow("WARN") << ": " << warning << std::endl;
    else printWarn(warning);
    level = spdlog::level::info;
  }
  auto sink = std::make_shared<ConsoleSink>(allOnStderr);
  sink->set_formatter(makeLogFormatter());
  setRootLogger(std::move(sink), *level);
}

void flushLog() { spdlog::default_logger_raw()->flush(); }

bool logEnabled(int level) {
  return spdlog::default_logger_raw()->should_log(static_cast<spdlog::level::level_enum>(level));
}

void logFormatted(const char* file, int line, int level, fmt::string_view format, fmt::format_args args) {
  auto lvl = static_cast<spdlog::level::level_enum>(level);
  spdlog::source_loc loc{file, line, ""};
  fmt::memory_buffer buf;
  try {
    fmt::vformat_to(std::back_inserter(buf), format, args);
  } catch (const std::exception& e) {
    // vformat_to may have appended part of the line before throwing. The format text goes in as an
    // argument, so its own braces are not parsed again.
    buf.clear();
    fmt::format_to(std::back_inserter(buf), "{} (log line not formatted: {})", format, e.what());
  }
  spdlog::default_logger_raw()->log(loc, lvl, spdlog::string_view_t(buf.data(), buf.size()));
}

std::string sourceUnitName(std::string_view file) {
  size_t slash = file.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? file : file.substr(slash + 1);
  size_t dot = base.rfind('.');
  std::string_view stem = dot == std::string_view::npos ? base : base.substr(0, dot);
  size_t src = file.rfind("/src/");
  size_t begin;
  if (src != std::string_view::npos) begin = src + 5;
  else if (file.substr(0, 4) == "src/") begin = 4;
  else return std::string(stem);
  // For `src/main.cpp` the slash is at 3 and begin is 4: without the zero case the subtraction
  // would wrap round and the directory would take in the file name. `/a/src/core/x.cpp` has slash
  // 11 and begin 7, giving `core` and so `orvalin.core.x`.
  std::string dir(file.substr(begin, slash == std::string_view::npos || slash < begin ? 0 : slash - begin));
  std::string out = "orvalin.";
  for (char c : dir) out += c == '/' ? '.' : c;
  if (!dir.empty()) out += '.';
  out += stem;
  return out;
}

std::string abbreviateUnitName(std::string_view name, size_t maxLen) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t dot = name.find('.', start);
    std::string_view part =
        name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!part.empty()) parts.emplace_back(part);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  auto joined = [&] {
    std::string s;
    for (size_t i = 0; i < parts.size(); ++i) s += (i ? "." : "") + parts[i];
    return s;
  };
  std::string j = joined();
  // With the default limit of 21, `orvalin.core.cutil.Files` (24) becomes `o.core.cutil.Files`
  // (18) and the loop stops. The last part is never cut, so a long one can still exceed maxLen.
  for (size_t i = 0; i + 1 < parts.size() && j.size() > maxLen; ++i) {
    parts[i] = parts[i].substr(0, 1);
    j = joined();
  }
  if (j.size() > maxLen && !parts.empty()) j = parts.back();
  return j;
}

}  // namespace orvalin::cutil
