#pragma once
// The language server's log files: records go to "<base>.log" in one
// directory, written as they come. At most once every `rollEvery`, before a
// record is written, a current file last changed on an earlier day is copied
// to "<base>YYYY-MM-DD.log" (that day) and emptied, unless that dated file
// exists already. At most once every `cleanEvery` only the `keep` most
// recently changed files of the two name forms are kept, the current one
// always among them. Once the current file passes `maxBytes` it becomes
// "<base>.1.log" (replacing an older one) and a new current file begins, so a
// busy day cannot fill the disk; the dated files stay as they are. While a
// hold is open, records below warn wait in memory and go out in one write when
// the last hold closes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>

namespace orvalin::lsp {

class DailyFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  struct Options {
    std::string dir;
    std::string base = "orvalinls";
    size_t keep = 7;
    std::chrono::seconds rollEvery{5 * 60};
    std::chrono::seconds cleanEvery{15 * 60};
    uint64_t maxBytes = uint64_t{64} << 20;
    Clock now = [] { return std::chrono::system_clock::now(); };
  };

  /// Opens (creates or appends to) the current file; throws std::runtime_error
  /// when it cannot.
  explicit DailyFileSink(Options options);
  ~DailyFileSink() override;

  /// Holds every log file of the process's logger for its lifetime: a
  /// compile logs a few lines per statement, and one write for them all
  /// costs far less than a write each. A record at warn or above, or more
  /// than 1 MiB waiting, writes what waits at once.
  class Hold {
   public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    std::vector<std::shared_ptr<DailyFileSink>> sinks_;
  };

  std::string currentPath() const;
  /// "<base>YYYY-MM-DD.log" for the local date of `t`.
  std::string datedName(std::chrono::system_clock::time_point t) const;

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override;
  void flush_() override {}

 private:
  void roll(std::chrono::system_clock::time_point now);
  void clean();
  void hold();
  void release();
  /// Writes what waits; the caller holds the sink's lock.
  void writePending();
  /// Appends to the current file, then starts a new one if it is full.
  void append(std::string_view text);
  void open();

  Options options_;
  int fd_ = -1;
  uint64_t size_ = 0;  ///< of the current file
  bool rolledOnce_ = false;
  bool cleanedOnce_ = false;
  std::chrono::system_clock::time_point lastRoll_{};
  std::chrono::system_clock::time_point lastClean_{};
  int holds_ = 0;
  spdlog::memory_buf_t pending_;
};

}  // namespace orvalin::lsp
