#!/usr/bin/env bash
# Interrupts `orvalin` in the middle of its work, again and again, and counts
# the temporary files (".NAME.tmpNNNNNN") the interrupted runs leave behind:
# a compile of a 4 MB mission, `prettify -u` of 800 sources and `markdown` of
# 1,500 missions, each interrupted by SIGINT, SIGTERM and SIGHUP in turn at a
# random moment of its run. Every interrupted run must end by its signal and
# leave no temporary file; the script fails otherwise.
#
#   scripts/interrupt-check.sh [path/to/orvalin] [runs per workload, default 40]
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
orvalin="${1:-$here/build/src/orvalin}"
runs="${2:-40}"
[[ -x "$orvalin" ]] || { echo "no executable at $orvalin (build first, or name it)" >&2; exit 2; }
orvalin="$(cd "$(dirname "$orvalin")" && pwd)/$(basename "$orvalin")"

# Background jobs of a script ignore SIGINT unless job control is on, and
# the tool keeps a signal that was ignored when it started ignored.
set -m

work="$(mktemp -d "${TMPDIR:-/tmp}/orvalin-interrupt-XXXXXX")"
trap 'rm -rf "$work"' EXIT
unset SKARVO_APP_DIR

# The workloads.
mkdir -p "$work/big" "$work/pretty" "$work/pretty-orig" "$work/docs/m"
awk 'BEGIN {
  print "mission Big {"
  for (i = 0; size < 4 * 1024 * 1024; i++) {
    block = sprintf("  aggregate a%d {\n    run in parallel\n    syslog \"s\"\n  }\n", i)
    printf "%s", block
    size += length(block)
  }
  print "}"
}' > "$work/big/m.orvalin"
for n in $(seq 1 800); do
  {
    printf 'mission P%d {\n' "$n"
    for k in $(seq 1 40); do printf 'aggregate a%d {\n run in parallel\n      syslog "s%d"\n}\n' "$k" "$k"; done
    printf '}\n'
  } > "$work/pretty-orig/p$n.orvalin"
done
for n in $(seq 1 1500); do
  printf "mission M%d {\n  '''Mission %d.'''\n  aggregate a {\n    run in parallel\n    syslog \"s\"\n  }\n}\n" \
    "$n" "$n" > "$work/docs/m/M$n.orvalin"
done

temporaries() { find "$work/$1" -name '.*.tmp*' | wc -l; }

# One run of a workload, in its directory; prettify starts from ugly sources.
prepare() {
  case "$1" in
    pretty) cp -f "$work/pretty-orig/"*.orvalin "$work/pretty/" ;;
    *) ;;
  esac
}
# Becomes the tool (exec), so that a job started with it is the tool itself
# and a signal sent to the job reaches it.
start() {
  case "$1" in
    big) cd "$work/big" && exec "$orvalin" compile m.orvalin ;;
    pretty) cd "$work/pretty" && exec "$orvalin" prettify -u p*.orvalin ;;
    docs) cd "$work/docs" && exec "$orvalin" markdown --mission-dir m --markdown-dir out --gen-missions ;;
  esac
}

signals=(INT TERM HUP)
status=0
printf '%-8s %8s %10s %12s %12s\n' workload attempts "whole run" interrupted temporaries
for load in big pretty docs; do
  prepare "$load"
  t0=$(date +%s%N)
  (start "$load") > /dev/null 2>&1 || true
  t1=$(date +%s%N)
  full_ms=$(((t1 - t0) / 1000000))
  left=0
  killed=0
  wrong=0
  attempts=0
  # A run that ends before its signal does not count; its time is the new
  # measure of a whole run (the machine's load changes it).
  while ((killed < runs && attempts < 5 * runs)); do
    attempts=$((attempts + 1))
    prepare "$load"
    sig=${signals[$((attempts % 3))]}
    # Somewhere between 5 % and 95 % of a whole run.
    delay_ms=$((full_ms * 5 / 100 + RANDOM % (full_ms * 90 / 100 + 1)))
    t0=$(date +%s%N)
    start "$load" > /dev/null 2>&1 &
    pid=$!
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    kill -s "$sig" "$pid" 2> /dev/null || true
    set +e
    wait "$pid" 2> /dev/null
    st=$?
    set -e
    if ((st > 128)); then
      killed=$((killed + 1))
      want=$((128 + $(kill -l "$sig")))
      if ((st != want)); then
        echo "$load: ended with status $st after SIG$sig (expected $want)" >&2
        wrong=$((wrong + 1))
      fi
    else
      full_ms=$((($(date +%s%N) - t0) / 1000000))
    fi
    # Counted after every run, then removed, so that each run starts clean.
    n=$(temporaries "$load")
    if ((n > 0)); then
      find "$work/$load" -name '.*.tmp*' -printf '  %P (%s bytes)\n' >&2
      find "$work/$load" -name '.*.tmp*' -delete
      left=$((left + n))
    fi
  done
  printf '%-8s %8d %7d ms %12d %12d\n' "$load" "$attempts" "$full_ms" "$killed" "$left"
  ((left == 0 && wrong == 0 && killed == runs)) || status=1
done
exit "$status"
