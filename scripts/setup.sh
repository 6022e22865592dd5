#!/usr/bin/env bash
# Installs what is missing, builds orvalin and compiles a sample mission with
# the packaged vehicle definitions.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
sample=testdata/missions/CtdTransect.orvalin
echo "\$ orvalin compile $sample"
env -u SKARVO_APP_DIR ./build/src/orvalin compile "$sample"
