#!/usr/bin/env bash
# Installs what is missing, builds orvalin and runs it on a sample.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh release
./build/orvalin --help
