#!/usr/bin/env bash
# Writes missions-xml/: the mission XML that our compiler makes of the sample
# missions (testdata/missions) against our vehicle application, named .xml,
# for the documentation generator's tests. Run after a change of the sample
# missions or of the XML writer: make-missions-xml.sh [orvalin-binary]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
bin=${1:-$src/build/src/orvalin}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -r "$src/testdata/missions/." "$tmp/"
(cd "$tmp" && find . -name '*.orvalin' | sort | while read -r f; do
  "$bin" compile --skarvo "$src/testdata/skarvo-app" --mission-dir "$tmp" "${f#./}" >/dev/null
done)
rm -rf "$here/missions-xml"
(cd "$tmp" && find . -name '*.ox' | while read -r f; do
  mkdir -p "$here/missions-xml/$(dirname "$f")"
  cp "$f" "$here/missions-xml/${f%.ox}.xml"
done)
