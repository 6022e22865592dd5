#!/usr/bin/env bash
# Installs what is missing, builds orvalin and compiles a sample mission with
# the packaged vehicle definitions.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
# The sample compiles in a copy under build/, so that its .ox (and those of
# the missions it inserts) never lands in the source tree.
rm -rf build/sample
mkdir -p build/sample
cp -r testdata/missions build/sample/missions
sample=build/sample/missions/CtdTransect.orvalin
echo "\$ orvalin compile $sample"
env -u SKARVO_APP_DIR ./build/src/orvalin compile "$sample"
if [[ ! -s ${sample%.orvalin}.ox ]]; then
  echo "setup: the sample mission compiled, but no mission XML was written" >&2
  exit 1
fi
echo "Mission XML: ${sample%.orvalin}.ox"
