#pragma once
// Runs a program as the benchmarks that time the real binary do: in a given
// directory, its standard output to out.txt there, its standard error dropped.
//
// A child's peak RSS counts the pages of the process it was forked from: a
// benchmark holding a generated mission of megabytes would add them to every
// program it runs. So a benchmark calls startLauncher() first thing, while
// it is small, and its children are then forked by that small launcher.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace orvalin::bench {

struct Run {
  double seconds = 0;
  double cpu = 0;  ///< user + system
  long maxRssKb = 0;
  int status = -1;
};

namespace detail {

/// Runs `argv` in `dir` from this process.
inline Run forkAndRun(const std::vector<std::string>& argv, const std::string& dir) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    if (std::freopen("out.txt", "w", stdout) == nullptr) _exit(127);
    std::freopen("/dev/null", "w", stderr);
    execvp(args[0], args.data());
    _exit(127);
  }
  Run r;
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.maxRssKb = u.ru_maxrss;
  auto s = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  r.cpu = s(u.ru_utime) + s(u.ru_stime);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

inline bool readAll(int fd, void* p, size_t n) {
  auto* b = static_cast<char*>(p);
  while (n > 0) {
    const ssize_t k = read(fd, b, n);
    if (k <= 0) return false;
    b += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

inline bool writeAll(int fd, const void* p, size_t n) {
  const auto* b = static_cast<const char*>(p);
  while (n > 0) {
    const ssize_t k = write(fd, b, n);
    if (k <= 0) return false;
    b += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// A request is the directory and the arguments, each a length and its bytes,
// after their count; the answer is the Run.
struct Launcher {
  int toLauncher = -1;
  int fromLauncher = -1;
};

inline Launcher& launcher() {
  static Launcher l;
  return l;
}

inline bool sendString(int fd, const std::string& s) {
  const uint64_t n = s.size();
  return writeAll(fd, &n, sizeof n) && writeAll(fd, s.data(), s.size());
}

inline bool receiveString(int fd, std::string& s) {
  uint64_t n = 0;
  if (!readAll(fd, &n, sizeof n)) return false;
  s.resize(n);
  return readAll(fd, s.data(), n);
}

}  // namespace detail

/// Forks the launcher that runs every later child; call it at the start of
/// main, before the benchmark allocates its inputs.
inline void startLauncher() {
  int requests[2];
  int answers[2];
  if (pipe(requests) != 0 || pipe(answers) != 0) return;
  const pid_t pid = fork();
  if (pid < 0) return;
  if (pid == 0) {
    close(requests[1]);
    close(answers[0]);
    for (;;) {
      uint64_t count = 0;
      if (!detail::readAll(requests[0], &count, sizeof count)) _exit(0);
      std::string dir;
      std::vector<std::string> argv(count);
      if (!detail::receiveString(requests[0], dir)) _exit(0);
      for (auto& a : argv)
        if (!detail::receiveString(requests[0], a)) _exit(0);
      const Run r = detail::forkAndRun(argv, dir);
      if (!detail::writeAll(answers[1], &r, sizeof r)) _exit(0);
    }
  }
  close(requests[0]);
  close(answers[1]);
  detail::launcher() = {requests[1], answers[0]};
}

/// Runs `argv` in `dir`; its wall time, CPU time, peak RSS and exit status.
inline Run runChild(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
  const detail::Launcher& l = detail::launcher();
  if (l.toLauncher >= 0) {
    const uint64_t count = argv.size();
    bool sent = detail::writeAll(l.toLauncher, &count, sizeof count) &&
                detail::sendString(l.toLauncher, dir.string());
    for (const auto& a : argv) sent = sent && detail::sendString(l.toLauncher, a);
    Run r;
    if (sent && detail::readAll(l.fromLauncher, &r, sizeof r)) return r;
  }
  return detail::forkAndRun(argv, dir.string());
}

/// The whole of a file the benchmark wrote or a run left.
inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Writes `text` to `p`, making its directory.
inline void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
}

/// `runs` runs of `argv` in `dir`: the median time, with the largest peak RSS
/// among them. Each run starts without `out`, the page directory: replacing
/// thousands of existing files costs the file system more (ext4 flushes a
/// file renamed over another) than the generator itself.
inline Run medianRun(const std::vector<std::string>& argv, const std::filesystem::path& dir,
                     const std::filesystem::path& out, int runs) {
  std::vector<Run> all;
  for (int i = 0; i < runs; ++i) {
    std::filesystem::remove_all(out);
    all.push_back(runChild(argv, dir));
  }
  std::sort(all.begin(), all.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
  Run m = all[static_cast<size_t>(runs / 2)];
  for (const Run& r : all) m.maxRssKb = std::max(m.maxRssKb, r.maxRssKb);
  return m;
}

}  // namespace orvalin::bench
