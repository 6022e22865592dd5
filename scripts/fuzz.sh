#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build-fuzz/) and runs each for a given
# time, at most two at once, then reports what each found. Exits 1 when any
# target found a crash, a hang or a sanitizer report, 2 on a usage or build
# error, 0 otherwise.
#
#   scripts/fuzz.sh [--ci] [--time SECONDS] [--timeout SECONDS] [--jobs N] [TARGET...]
#
# --ci: about 20 seconds per target in all, build included; the working
# corpora are not kept. Without --ci each target runs --time seconds
# (default 600) and its working corpus grows in build-fuzz/corpus/<target>.
# --jobs: targets run at once (default 2, at most 2: the machine is shared).
# Findings land in build-fuzz/findings/<target>/; replay one with
#   build-fuzz/fuzz/fuzz_<target> <file>
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(parser syntax units_json universal element_uris_json module units_scanner header_scanner xml check format convert lsp_endpoint)
ci=0
per_target=600
timeout=1
jobs=2
targets=()
while (($#)); do
  case "$1" in
    --ci) ci=1 ;;
    --time) per_target=${2:?}; shift ;;
    --timeout) timeout=${2:?}; shift ;;
    --jobs) jobs=${2:?}; shift; [[ $jobs == 1 || $jobs == 2 ]] || { echo "fuzz.sh: --jobs is 1 or 2" >&2; exit 2; } ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1") ;;
  esac
  shift
done
((${#targets[@]})) || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [[ " ${all_targets[*]} " == *" $t "* ]] || { echo "fuzz.sh: no target $t" >&2; exit 2; }
done

dir=build-fuzz
start=$SECONDS
if [[ ! -f $dir/build.ninja ]]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DORVALIN_FUZZ=ON \
    -DORVALIN_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" \
    -DORVALIN_WERROR=ON >/dev/null
fi
build_jobs=()
[[ -z ${ORVALIN_COMPILE_JOBS:-} ]] || build_jobs=(-j "$ORVALIN_COMPILE_JOBS")
if ! cmake --build "$dir" "${build_jobs[@]}" --target "${targets[@]/#/fuzz_}" >"$dir/fuzz-build.log" 2>&1; then
  tail -n 40 "$dir/fuzz-build.log" >&2
  echo "fuzz.sh: build failed (full log: $dir/fuzz-build.log)" >&2
  exit 2
fi

if ((ci)); then
  # What the build left of 20 s per target, split evenly; never under 5 s.
  left=$((20 * ${#targets[@]} - (SECONDS - start)))
  per_target=$((left / ${#targets[@]}))
  ((per_target >= 5)) || per_target=5
  # A loaded CI machine must not turn a slow input into a finding.
  timeout=3
fi

# Seeds: our sample missions, headers, tables and packaged JSON, plus the
# hand-made ones in fuzz/seeds. Rebuilt on every run.
seeds() {
  local t=$1 out=$dir/seeds/$1
  rm -rf "$out"; mkdir -p "$out"
  local app=testdata/skarvo-app f n=0
  case "$t" in
    parser|syntax|xml|check|format)
      # The syntax target reads its first byte as rendering options, the xml
      # target as the choice between the generator alone and a full compile.
      # Files only (a case may hold a directory named like a source), names
      # with blanks whole.
      while IFS= read -r -d '' f; do
        case $t in
          syntax) { printf '\005'; cat "$f"; } >"$out/$n" ;;
          xml) { printf '\000'; cat "$f"; } >"$out/$n"; n=$((n + 1)); { printf '\001'; cat "$f"; } >"$out/$n" ;;
          *) cp "$f" "$out/$n" ;;
        esac
        n=$((n + 1))
      done < <(find testdata -name '*.orvalin' -type f -print0 | sort -z; printf '%s\0' fuzz/seeds/orvalin/*) ;;
    units_json) cp skarvoapp/json/Units.json fuzz/seeds/json/units.json "$out/" ;;
    universal) cp skarvoapp/json/Universal.json fuzz/seeds/json/universal.json "$app/Source/data/UniversalURI.cpp" "$out/" ;;
    element_uris_json) cp fuzz/seeds/json/element_uris.json "$out/"
      find testdata -name '_elementUris.json' -size -8k -exec cp {} "$out/edge.json" \; ;;
    module)
      for f in skarvoapp/json/module*.json fuzz/seeds/json/module.json; do { printf '0'; cat "$f"; } >"$out/$n"; n=$((n + 1)); done
      for f in "$app"/Modules/*.xsd; do { printf '1'; cat "$f"; } >"$out/$n"; n=$((n + 1)); done ;;
    units_scanner) cp "$app/Source/units/Units.cpp" "$out/" ;;
    convert) cp fuzz/seeds/xml/*.xml "$out/" ;;
    header_scanner) for f in $(find "$app/Source" -name '*.h' | sort) testdata/regressions/*IF.h; do cp "$f" "$out/$n.h"; n=$((n + 1)); done ;;
    lsp_endpoint) cp fuzz/seeds/lsp/* "$out/" ;;
  esac
}
dict_of() {
  case "$1" in
    parser|syntax|xml|check|format) echo fuzz/orvalin.dict ;;
    units_json|element_uris_json|module) echo fuzz/json.dict ;;
    convert) echo fuzz/xml.dict ;;
    lsp_endpoint) echo fuzz/lsp.dict ;;
    *) echo fuzz/cpp.dict ;;
  esac
}

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
run_one() {
  local t=$1 corpus
  if ((ci)); then corpus=$(mktemp -d); else corpus=$dir/corpus/$t; mkdir -p "$corpus"; fi
  mkdir -p "$dir/findings/$t" "$dir/logs"
  seeds "$t"
  local rc=0
  "$dir/fuzz/fuzz_$t" -max_total_time="$per_target" -timeout="$timeout" -rss_limit_mb=2048 \
    -max_len=8192 -dict="$(dict_of "$t")" -artifact_prefix="$dir/findings/$t/" -print_final_stats=1 \
    "$corpus" "$dir/seeds/$t" >"$dir/logs/$t.log" 2>&1 || rc=$?
  ((ci)) && rm -rf "$corpus"
  echo "$rc" >"$dir/logs/$t.rc"
}

echo "fuzzing ${#targets[@]} target(s), ${per_target}s each, $jobs at once"
running=0
for t in "${targets[@]}"; do
  if ((running == jobs)); then wait -n || true; running=$((running - 1)); fi
  run_one "$t" &
  running=$((running + 1))
done
wait

found=0
for t in "${targets[@]}"; do
  rc=$(cat "$dir/logs/$t.rc")
  execs=$(grep -ho 'stat::number_of_executed_units: *[0-9]*' "$dir/logs/$t.log" | grep -o '[0-9]*$' || true)
  secs=$(grep -ho 'Done [0-9]* runs in [0-9]* second' "$dir/logs/$t.log" | awk '{print $5}' || true)
  if [[ $rc == 0 ]]; then
    printf '%-18s ok     %8s runs in %ss\n' "$t" "${execs:-?}" "${secs:-$per_target}"
  else
    found=1
    what=$(grep -m1 -hoE 'ERROR: libFuzzer: [a-z-]+|ERROR: AddressSanitizer: [a-z-]+|runtime error: .*|FUZZ CHECK FAILED: .*' "$dir/logs/$t.log" || echo "exit $rc")
    art=$(grep -m1 -ho "Test unit written to .*" "$dir/logs/$t.log" | sed 's/Test unit written to //' || true)
    printf '%-18s FOUND  %s\n%-18s        input: %s, log: %s\n' "$t" "$what" "" "${art:-?}" "$dir/logs/$t.log"
  fi
done
exit "$found"
