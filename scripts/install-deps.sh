#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Idempotent: it
# installs only what is missing and runs apt-get update at most once.
set -euo pipefail
packages=(
  cmake ninja-build pkgconf g++ clang-14 libclang-rt-14-dev lld clang-format-14
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libspdlog-dev libfmt-dev
  libxerces-c-dev libpugixml-dev libutf8proc-dev
  python3 libxml2-utils jsonnet nodejs
  libcmark-gfm-dev libcmark-gfm-extensions-dev
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# Some Node.js builds carry npm themselves; Debian's own nodejs needs the package.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The protocol client of the language-server test, at its locked versions.
client=$(dirname "$0")/../tests/lsp-client
if [[ ! -f $client/node_modules/.package-lock.json || $client/package-lock.json -nt $client/node_modules/.package-lock.json ]]; then
  (cd "$client" && npm ci --no-audit --no-fund --loglevel=error)
fi
