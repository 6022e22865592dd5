#!/usr/bin/env bash
# Checks that the C++ sources are laid out as .clang-format says: the tracked
# files under src, tests, fuzz and bench (never node_modules or generated
# files, which are not tracked). Prints each difference; exits non-zero on any.
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-clang-format-14}
command -v "$format" >/dev/null || format=clang-format
git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'fuzz/*.cpp' 'fuzz/*.h' 'bench/*.cpp' 'bench/*.h' |
  { grep -zv '/node_modules/' || true; } |
  xargs -0 -r "$format" --dry-run --Werror
