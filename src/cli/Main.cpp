#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/CliMain.h"
#include "core/cutil/Console.h"
#include "core/cutil/LeakCheck.h"
#include "core/cutil/Temporaries.h"

namespace {

// A closed standard descriptor would be reused by the next file the tool
// opens, and output meant for the terminal would land in that file. Parking
// /dev/null there, read-only, keeps the number taken, and writes to it still
// fail, so a closed standard output is still reported.
void holdClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (held >= 0 && held != fd) {
      ::dup2(held, fd);
      ::close(held);
    }
  }
}

// A finished command's memory goes back to the system with the process, much
// faster than the grammar, the definitions and the other static tables free
// themselves piece by piece: the process ends without running destructors.
// Its output is already written and checked (cliMain); the C streams are
// flushed as exit would. Under the leak checker the process exits as usual,
// so that the check runs.
[[noreturn]] void endProcess(int status) {
  std::fflush(nullptr);
#ifdef OV_LEAK_CHECKED
  std::exit(status);
#else
  std::_Exit(status);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  holdClosedStandardDescriptors();
  // Ctrl-C or a kill leaves no temporary file beside an output.
  orvalin::cutil::removeTemporariesOnSignals();
  // A reader of standard output that goes away ends the process at the
  // write to it (the checked standard output), never at a write elsewhere:
  // standard error closed by a caller is no reason to stop.
  std::signal(SIGPIPE, SIG_IGN);
  orvalin::cutil::useCheckedStandardOutput();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  endProcess(orvalin::cli::cliMain(std::move(arguments)));
}
