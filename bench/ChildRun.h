#pragma once
// Runs a program as the benchmarks that time the real binary do: in a given
// directory, its standard output to out.txt there, its standard error dropped.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace orvalin::bench {

struct Run {
  double seconds = 0;
  double cpu = 0;  ///< user + system
  long maxRssKb = 0;
  int status = -1;
};

/// Runs `argv` in `dir`; its wall time, CPU time, peak RSS and exit status.
inline Run runChild(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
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
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  r.cpu = s(u.ru_utime) + s(u.ru_stime);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace orvalin::bench
