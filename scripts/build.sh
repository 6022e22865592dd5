#!/usr/bin/env bash
# Configures and builds one build tree: build.sh [release|asan]
# Warnings are errors here. ORVALIN_COMPILE_JOBS=N limits the parallel jobs
# (default: ninja's choice), for a machine shared with other builds.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
case "$kind" in
  release) dir=build; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALIN_BENCH=ON) ;;
  asan) dir=build-asan
        args=(-DCMAKE_BUILD_TYPE=Debug -DORVALIN_SANITIZE=ON -DORVALIN_BENCH=OFF
              -DCMAKE_CXX_COMPILER=clang++-14) ;;
  *) echo "usage: $0 [release|asan]" >&2; exit 2 ;;
esac
# Configured every time, so that a tree made before an option changed gets it.
cmake -S . -B "$dir" -G Ninja "${args[@]}" -DORVALIN_WERROR=ON >/dev/null
jobs=()
[[ -z ${ORVALIN_COMPILE_JOBS:-} ]] || jobs=(-j "$ORVALIN_COMPILE_JOBS")
cmake --build "$dir" "${jobs[@]}"
