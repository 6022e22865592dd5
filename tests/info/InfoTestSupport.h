/*
 * Gives tests throwaway directories to build source trees in, resource providers over them, and
 * guards that redirect process-wide output into a string. The guards install their replacement on
 * construction and put the previous target back on destruction, so nested ones must end in reverse
 * order. The line helpers build the expected console text byte for byte, colour codes included.
 */
#pragma once
// Small fixtures for the knowledge-base tests: a scratch directory, capture
// of console output and of log lines.
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "core/session/BaseResources.h"

namespace orvalin::infotest {

inline std::string repoPath(const std::string& rel) { return std::string(ORVALIN_SOURCE_DIR) + "/" + rel; }

/// The vehicle application of the test data, as a source tree.
inline std::shared_ptr<const core::BaseResources> appTree() {
  return std::make_shared<core::BaseResourcesDir>(repoPath("testdata/skarvo-app"));
}

class TempDir {
 public:
  // Two random numbers keep test processes running side by side apart. create_directories accepts
  // an existing directory, so a clash would go unnoticed.
  TempDir() {
    std::random_device rd;
    path_ =
        (std::filesystem::temp_directory_path() / ("ov-info-" + std::to_string(rd()) + std::to_string(rd())))
            .string();
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the process.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would delete the directory while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& rel) const { return path_ + "/" + rel; }
  void write(const std::string& rel, const std::string& content) const {
    const std::filesystem::path p = file(rel);
    std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps line ends as given; an existing file is replaced.
    std::ofstream(p, std::ios::binary) << content;
  }
  void mkdir(const std::string& rel) const { std::filesystem::create_directories(file(rel)); }
  std::shared_ptr<const core::BaseResources> provider() const {
    return std::make_shared<core::BaseResourcesDir>(path_);
  }

 private:
  std::string path_;
};

/// What the code under test writes to std::cout while this lives.
class CaptureOut {
 public:
  // buf_ is declared before old_, so the buffer already exists when std::cout is pointed at it.
  CaptureOut() : old_(std::cout.rdbuf(buf_.rdbuf())) {}
  ~CaptureOut() { std::cout.rdbuf(old_); }
  std::string str() const { return buf_.str(); }

 private:
  std::ostringstream buf_;
  std::streambuf* old_;
};

/// Log lines ("<level> <message>") written while this lives, from `level` up.
class CaptureLog {
 public:
  explicit CaptureLog(spdlog::level::level_enum level = spdlog::level::trace)
      : old_(spdlog::default_logger()) {
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(buf_);
    sink->set_pattern("%l %v");
    auto logger = std::make_shared<spdlog::logger>("test", sink);
    logger->set_level(level);
    spdlog::set_default_logger(logger);
  }
  ~CaptureLog() { spdlog::set_default_logger(old_); }
  std::string str() const { return buf_.str(); }

 private:
  std::ostringstream buf_;
  std::shared_ptr<spdlog::logger> old_;
};

inline const std::string kRedStart = "\x1b[31m";
inline const std::string kColorEnd = "\x1b[39m";
inline std::string redLine(const std::string& text) { return kRedStart + text + kColorEnd + "\n"; }
// Colours only the label, in code 91, where redLine colours the whole text in code 31.
inline std::string errorLine(const std::string& text) { return "\x1b[91mError:\x1b[39m " + text + "\n"; }

}  // namespace orvalin::infotest
