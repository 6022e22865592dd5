#!/usr/bin/env bash
# Installs the build tree into a temporary prefix and runs the installed
# executable from another working directory: `compile` and `markdown
# --gen-missions-xml` must give what the build tree's executable gives (the
# XML check found in the prefix), and with the check library removed the
# XML command must say so in one line and end with status 1.
# Usage: install-test.sh <cmake> <build-dir> <built-orvalin> <bindir> <libdir> <source-dir>
set -euo pipefail
cmake=$1 build=$2 built=$3 bindir=$4 libdir=$5 src=$6
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}
unset SKARVO_APP_DIR

"$cmake" --install "$build" --prefix "$tmp/prefix" >"$tmp/install.log" || {
  cat "$tmp/install.log" >&2
  fail "cmake --install failed"
}
installed=$tmp/prefix/$bindir/orvalin
library=$tmp/prefix/$libdir/orvalin/liborvalin-xml-check.so
[[ -x $installed ]] || fail "no executable at $installed"
[[ -f $library ]] || fail "no XML check library at $library"

# Runs a command in a fresh copy of a test data directory; prints its status
# and output, then the files it leaves there.
run() {
  local binary=$1 data=$2 work
  shift 2
  work=$(mktemp -d "$tmp/work.XXXXXX")
  last_work=$work
  cp -r "$src/$data/." "$work"
  local status=0
  (cd "$work" && "$binary" "$@" >"$tmp/stdout" 2>"$tmp/stderr") || status=$?
  echo "status: $status"
  echo "--- stdout"
  cat "$tmp/stdout"
  echo "--- stderr"
  cat "$tmp/stderr"
  (cd "$work" && find . -type f | LC_ALL=C sort | while read -r f; do
    echo "--- file $f"
    cat "$f"
  done)
}

# Each command must succeed as it does from the build tree.
same() {
  local data=$1
  shift
  run "$installed" "$data" "$@" >"$tmp/installed.out"
  run "$built" "$data" "$@" >"$tmp/built.out"
  head -n 1 "$tmp/installed.out" | grep -qx "status: 0" || {
    cat "$tmp/installed.out" >&2
    fail "installed orvalin $* failed"
  }
  diff -u "$tmp/built.out" "$tmp/installed.out" >&2 || fail "installed orvalin $* differs from the build tree's"
}
same testdata/missions compile --mission-dir . CtdTransect.orvalin
same testdata/markdown/missions-xml markdown --mission-dir . --markdown-dir out --gen-missions-xml

# Without its library, the XML check says so and nothing is read unchecked.
rm "$library"
run "$installed" testdata/markdown/missions-xml markdown --mission-dir . --markdown-dir out \
  --gen-missions-xml >"$tmp/missing.out"
expected="orvalin: error: the XML check cannot be loaded: $library: No such file or directory"
head -n 1 "$tmp/missing.out" | grep -qx "status: 1" || fail "without its library: $(cat "$tmp/missing.out")"
[[ $(cat "$tmp/stderr") == "$expected" ]] || fail "without its library, stderr: $(cat "$tmp/stderr")"
[[ -z $(find "$last_work/out" -name '*.md' 2>/dev/null) ]] || fail "without its library, pages were written"
echo "installed into $tmp/prefix: compile and markdown --gen-missions-xml ran from another directory"
