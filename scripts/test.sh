#!/usr/bin/env bash
# Installs what is missing, checks the layout of the C++ sources, builds the
# normal and the sanitizer trees, and runs every test in both. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/format-check.sh
jobs=$(nproc)
scripts/build.sh release
(cd build && ctest --output-on-failure -j "$jobs")
scripts/build.sh asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$jobs")
if [[ -x scripts/fuzz.sh ]]; then
  scripts/fuzz.sh --ci
fi
