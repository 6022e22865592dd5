#!/usr/bin/env bash
# Configures a copy of the source tree without the language-server client's
# packages (tests/lsp-client/node_modules), as a packager's plain build has
# it: the configure must succeed, say in a warning that the client test is
# left out, and not register it, so that ctest there does not fail for a
# missing package.
# Usage: plain-configure-test.sh <cmake> <source-dir>
set -euo pipefail
cmake=$1 src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "plain configure test: $*" >&2
  exit 1
}

# What a configure reads, and no build tree: one may lie inside the source
# tree under any name, and other tests write into it meanwhile.
mkdir "$tmp/src"
tar -C "$src" --exclude=node_modules -cf - CMakeLists.txt cmake src tests testdata skarvoapp |
  tar -C "$tmp/src" -xf -
"$cmake" -S "$tmp/src" -B "$tmp/b" -DCMAKE_BUILD_TYPE=Release >"$tmp/out" 2>&1 || {
  cat "$tmp/out" >&2
  fail "the configure failed"
}
# CMake folds a warning's lines.
tr -s ' \n' ' ' <"$tmp/out" | grep -q "test is not registered" || {
  cat "$tmp/out" >&2
  fail "no warning names the client test as left out"
}
tests=$tmp/b/tests/CTestTestfile.cmake
! grep -q "lsp_client" "$tests" || fail "the client test is registered without its packages"
grep -q "install" "$tests" || fail "the other tests are not registered"
echo "plain configure test: ok"
