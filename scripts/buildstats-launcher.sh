#!/usr/bin/env bash
# Compiler and linker launcher that records, for each compile or link, its CPU
# seconds, its peak memory and its output. Use it to see which unit or link
# makes a build slow or big:
#   cmake -B b -DCMAKE_CXX_COMPILER_LAUNCHER=scripts/buildstats-launcher.sh \
#              -DCMAKE_CXX_LINKER_LAUNCHER=scripts/buildstats-launcher.sh
#   ORVALIN_BUILDSTATS=/tmp/stats.tsv cmake --build b
#   python3 scripts/buildstats-report.py /tmp/stats.tsv b
# Each line of the log: kind, CPU seconds, wall seconds, peak KB, output file.
log=${ORVALIN_BUILDSTATS:-/tmp/orvalin-buildstats.tsv}
out=?
kind=link
prev=
for a in "$@"; do
  [[ $prev == -o ]] && out=$a
  [[ $a == -c ]] && kind=compile
  prev=$a
done
tmp=$(mktemp)
/usr/bin/time -o "$tmp" -f '%U %S %e %M' "$@"
rc=$?
read -r user sys wall rss < <(tail -n1 "$tmp") || true
rm -f "$tmp"
cpu=$(awk -v u="${user:-0}" -v s="${sys:-0}" 'BEGIN { printf "%.2f", u + s }')
printf '%s\t%s\t%s\t%s\t%s\n' "$kind" "$cpu" "${wall:-0}" "${rss:-0}" "$out" >>"$log"
exit $rc
