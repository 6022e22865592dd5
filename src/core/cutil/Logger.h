#pragma once
// The process-wide leveled logger (spdlog under our own line format).
//
// Log with the OV_TRACE ... OV_FATAL macros, which capture the emitting
// source unit and line; messages below the configured level are dropped
// before they are formatted. Arguments follow fmt syntax:
//   OV_DEBUG("base info loaded in {} ms", ms);
// A line reads: ESC[0m, "yyyy.MM.dd HH:mm:ss" (local time), a blank, the
// coloured level name and ESC[0m, a blank, the source unit abbreviated toward
// 21 characters, ":", the line, " - ", the message, ESC[0m.
//
// The header stays light: the spdlog types it names are only declared, and a
// log line is formatted by one compiled function. Before, every unit that
// logged parsed all of spdlog and generated fmt's whole formatting engine
// (about 3 s of compile time each at -O3). Include <spdlog/spdlog.h> where
// spdlog itself is used.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/core.h>

namespace spdlog {
class formatter;
namespace sinks {
class sink;
}
namespace level {
enum level_enum : int;
}
}  // namespace spdlog

namespace orvalin::cutil {

/// The spdlog level numbers, for the OV_ macros below.
namespace loglevel {
inline constexpr int trace = 0;
inline constexpr int debug = 1;
inline constexpr int info = 2;
inline constexpr int warn = 3;
inline constexpr int err = 4;
inline constexpr int critical = 5;
}  // namespace loglevel

/// The level of a name (trace, debug, info, warn, error, fatal; any letter
/// case), or none.
std::optional<spdlog::level::level_enum> levelFromName(std::string_view name);

/// Configures the console logger: lines of TRACE, DEBUG and INFO go to
/// standard output, WARN, ERROR and FATAL to standard error. A name that is
/// no level gives a WARN line on standard output and level INFO. With
/// `allOnStderr` every line, the warning included, goes to standard error
/// (the language server's standard output carries only the protocol).
void setLogger(std::string_view levelName, bool allOnStderr = false);

/// Replaces the root logger by one writing only to `sink` (whose formatter
/// the caller sets, e.g. to makeLogFormatter()), at `level`.
void setRootLogger(std::shared_ptr<spdlog::sinks::sink> sink, spdlog::level::level_enum level);

/// Our line format, for sinks of other front ends (e.g. log files). Without
/// `colour` the line holds no escape at all.
std::unique_ptr<spdlog::formatter> makeLogFormatter(bool colour = true);

/// The dotted name of the source unit of a compiled file path: the path
/// below its last "src/" directory without extension, under "orvalin"
/// (".../src/core/cutil/Files.cpp" gives "orvalin.core.cutil.Files"); a file
/// outside any "src/" directory is named by its stem.
std::string sourceUnitName(std::string_view file);

/// Shortens a dotted name toward `maxLen` characters: leading parts become
/// their first letter, one after the other; if that is not enough, only the
/// last part is kept.
std::string abbreviateUnitName(std::string_view name, size_t maxLen = 21);

/// Writes out what the root logger holds (before the process ends at once).
void flushLog();

/// Whether the root logger writes lines of `level`.
bool logEnabled(int level);

/// Formats one line and hands it to the root logger, with its source file
/// and line. A line that cannot be formatted is logged as its format text
/// and the reason.
void logFormatted(const char* file, int line, int level, fmt::string_view format, fmt::format_args args);

/// The format text is checked against the arguments when compiled.
template <typename... T>
void logLine(const char* file, int line, int level, fmt::format_string<T...> format, T&&... args) {
  logFormatted(file, line, level, format, fmt::make_format_args(args...));
}

}  // namespace orvalin::cutil

#define OV_LOG(level, ...)                                               \
  do {                                                                   \
    if (::orvalin::cutil::logEnabled(level))                             \
      ::orvalin::cutil::logLine(__FILE__, __LINE__, level, __VA_ARGS__); \
  } while (0)
#define OV_TRACE(...) OV_LOG(::orvalin::cutil::loglevel::trace, __VA_ARGS__)
#define OV_DEBUG(...) OV_LOG(::orvalin::cutil::loglevel::debug, __VA_ARGS__)
#define OV_INFO(...) OV_LOG(::orvalin::cutil::loglevel::info, __VA_ARGS__)
#define OV_WARN(...) OV_LOG(::orvalin::cutil::loglevel::warn, __VA_ARGS__)
#define OV_ERROR(...) OV_LOG(::orvalin::cutil::loglevel::err, __VA_ARGS__)
#define OV_FATAL(...) OV_LOG(::orvalin::cutil::loglevel::critical, __VA_ARGS__)
