#include <string>
#include <vector>

#include "cli/CliMain.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return orvalin::cli::cliMain(std::move(arguments));
}
