#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and fuzzes each for a set time,
# starting from its checked-in seed corpus. Fails when a target crashes,
# breaks one of its checks, leaks, times out or leaves a crash file.
#
#   tools/fuzz/run-fuzzers.sh [-t SECONDS] [-b BUILD_DIR] [TARGET...]
#
#   -t SECONDS    fuzzing time per target (default 60; 5 for a quick check)
#   -b BUILD_DIR  build tree (default build-fuzz in the source tree)
#   TARGET        only these targets (default: every one)
#
# The targets enter the test sandbox, so this needs root. What they find
# stays in BUILD_DIR/fuzz-run/<target>/: its log, the inputs that grew the
# corpus, and crash-*/leak-*/timeout-* files. A found input belongs in the
# seed corpus (<module>/fuzz/corpus/<target>/) once the defect is fixed.
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
seconds=60
build=$src/build-fuzz
while getopts "t:b:h" opt; do
  case $opt in
    t) seconds=$OPTARG ;;
    b) build=$OPTARG ;;
    *) sed -n '2,16p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
case $seconds in ''|*[!0-9]*) echo "run-fuzzers: -t wants whole seconds" >&2; exit 2 ;; esac
mkdir -p "$build"
build=$(cd "$build" && pwd)

cc=$(command -v clang || command -v clang-14 || true)
cxx=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$cc" ] || [ -z "$cxx" ]; then
  echo "run-fuzzers: clang not found (Debian: clang-14 libclang-rt-14-dev)" >&2
  exit 2
fi

# A tree configured with another compiler would be reconfigured without
# these options: start that one afresh.
cached=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
if [ -n "$cached" ] && [ "$cached" != "$cxx" ]; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S "$src" -B "$build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLEXA_SANITIZE=fuzzer -DPLEXA_FUZZ=ON \
  -DPLEXA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target plexa_fuzzers -j"$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for manifest in "$build"/fuzzers/*.txt; do
    targets+=("$(basename "$manifest" .txt)")
  done
fi

failed=()
summary=()
for target in "${targets[@]}"; do
  manifest=$build/fuzzers/$target.txt
  if [ ! -f "$manifest" ]; then
    echo "run-fuzzers: no target $target" >&2
    exit 2
  fi
  { read -r program; read -r seeds; read -r dict || true; } <"$manifest"
  work=$build/fuzz-run/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$work/artifacts"
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$work/artifacts/")
  [ -n "$dict" ] && args+=(-dict="$dict")
  echo
  echo "== $target: ${seconds}s"
  status=0
  # New inputs go to the first directory; the checked-in seeds stay as they are.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "$program" "${args[@]}" "$work/corpus" "$seeds" >"$work/log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -n 1)
  found=$(find "$work/artifacts" -type f | sort)
  if [ "$status" -ne 0 ] || [ -n "$found" ]; then
    failed+=("$target")
    summary+=("$target: FAILED (exit $status) after ${runs:-?} executions")
    tail -n 60 "$work/log"
    for f in $found; do
      echo "-- finding: $f"
      echo "   reproduce: $program $f"
    done
  else
    summary+=("$target: ${runs:-?} executions in ${seconds}s, nothing found")
    grep -E '^(#[0-9]+ +DONE|Done )' "$work/log" | tail -n 2
  fi
done

echo
echo "== fuzzing summary"
printf '%s\n' "${summary[@]}"
echo "$(( ${#targets[@]} - ${#failed[@]} )) passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
