#!/usr/bin/env bash
# Installs what is missing, builds orvalin and compiles a sample mission with
# the packaged vehicle definitions.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
sample=testdata/missions/CtdTransect.orvalin
echo "\$ orvalin compile $sample"
set +e
out=$(env -u SKARVO_APP_DIR ./build/src/orvalin compile "$sample" 2>&1)
status=$?
set -e
printf '%s\n' "$out"
# Semantic checking and XML generation are not built yet: a source that parses
# ends with that notice, which is the expected outcome of this sample for now.
if [[ $status -ne 0 && $out != *"Semantic checking not available"* ]]; then
  exit "$status"
fi
