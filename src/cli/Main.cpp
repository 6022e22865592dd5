#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cli/CliMain.h"
#include "core/cutil/Console.h"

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

}  // namespace

int main(int argc, char** argv) {
  holdClosedStandardDescriptors();
  orvalin::cutil::useCheckedStandardOutput();
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return orvalin::cli::cliMain(std::move(arguments));
}
