#!/usr/bin/env bash
# Runs the benchmarks and prints the table (Markdown) on standard output.
#
#   bench/run.sh [BUILD_DIR]     default BUILD_DIR: build-bench beside bench/
#
# Configures BUILD_DIR as a Release build when it has no cache yet, builds
# plexa_bench and plexa_bench_heap, then in one run:
#   1. timings: Google Benchmark, REPS repetitions (default 9), randomly
#      interleaved; the table takes the least disturbed one;
#   2. heap: plexa_bench_heap --memory (a counting allocator);
#   3. system calls: strace -c -f of N calls minus the same program making 0,
#      per operation;
#   4. instruction counts: plexa_bench --count under callgrind (load, get,
#      set + save, and the get/set scaling over document shapes).
# Raw outputs stay in BUILD_DIR/bench-out. Needs root for the sandbox that
# libddt and libwatch are measured in; needs strace, valgrind and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=$(realpath -m "${1:-$src/build-bench}")
reps=${REPS:-9}

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release >&2
fi
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
case "$type" in
  Release | RelWithDebInfo) ;;
  *) echo "run.sh: $build is a '$type' build; the figures want -DCMAKE_BUILD_TYPE=Release" >&2 ;;
esac
cmake --build "$build" --target plexa_bench plexa_bench_heap -j"$(nproc)" >&2
bin=$build/bench/plexa_bench
out=$build/bench-out
rm -rf "$out"
mkdir -p "$out/callgrind"

echo "== timings ($reps repetitions)" >&2
"$bin" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$out/timings.json" --benchmark_out_format=json >"$out/timings.txt"

echo "== heap" >&2
"$build/bench/plexa_bench_heap" --memory >"$out/memory.tsv"

echo "== system calls" >&2
# The queue takes about a hundred keep-alives before it is emptied.
for op in ddt:1000 ddt-floor:1000 cfs-load:200 cfs-load-large:20 cfs-get:1000 cfs-set:1000 \
  cfs-save:200 cfs-savefile:200 cfs-update:100 watch:64 msgsnd:64; do
  what=${op%%:*}
  calls=${op##*:}
  for n in 0 "$calls"; do
    strace -f -c -o "$out/strace-$what-$n.txt" "$bin" --syscalls="$what" --calls="$n" >/dev/null
  done
  echo "$what $calls" >>"$out/syscalls.list"
done

echo "== instruction counts (callgrind)" >&2
# The dumps go to the build tree, which the program sees at the same path.
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind/cg.out" \
  "$bin" --count >"$out/count.tsv" 2>"$out/callgrind.log"

# Which sources the figures came from.
git -C "$src" describe --always --dirty >"$out/build.txt" 2>/dev/null || echo unknown >"$out/build.txt"

python3 "$here/table.py" "$out"
