#!/usr/bin/env bash
# Configures and builds one build tree: build.sh [release|asan] 
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-release}
case "$kind" in
  release) dir=build; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan) dir=build-asan
        args=(-DCMAKE_BUILD_TYPE=Debug -DORVALIN_SANITIZE=ON -DORVALIN_BENCH=OFF
              -DCMAKE_CXX_COMPILER=clang++-14) ;;
  *) echo "usage: $0 [release|asan]" >&2; exit 2 ;;
esac
if [[ ! -f $dir/build.ninja ]]; then
  cmake -S . -B "$dir" -G Ninja "${args[@]}" -DORVALIN_COMPILE_JOBS="${ORVALIN_COMPILE_JOBS:-$(nproc)}" >/dev/null
fi
cmake --build "$dir"
