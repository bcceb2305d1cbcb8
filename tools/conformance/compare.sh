#!/usr/bin/env bash
# Builds the conformance program against each install tree, runs it in the
# test sandbox (under qemu-arm for the ARM trees) and fails unless every
# transcript is byte for byte the first one. Needs root (the sandbox).
#
#   compare.sh --runner DEMO_SANDBOX_RUN --out DIR NAME=PREFIX[,TOOLCHAIN_FILE]...
#
#   --runner  demo_sandbox_run of a native build (tools/ in its build tree)
#   --out     where the builds and the transcripts (NAME.txt) go; it must
#             lie inside the source or the build tree, which the sandbox
#             shows, as must every PREFIX
#   NAME=PREFIX[,TOOLCHAIN_FILE]  an install tree and the toolchain file it
#             was built with (none for a native tree)
#
# Example (as .ci/run does):
#   compare.sh --runner build/tools/demo_sandbox_run --out build-trees/conformance \
#     native=build-trees/native arm=build-trees/arm,cmake/arm-linux-gnueabi.cmake
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
runner="" out="" trees=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runner) runner=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *=*) trees+=("$1"); shift ;;
    *) echo "compare.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
if [ -z "$runner" ] || [ -z "$out" ] || [ ${#trees[@]} -lt 2 ]; then
  echo "usage: compare.sh --runner DEMO_SANDBOX_RUN --out DIR NAME=PREFIX[,TOOLCHAIN_FILE]... (two or more)" >&2
  exit 2
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
runner=$(cd "$(dirname "$runner")" && pwd)/$(basename "$runner")

first=""
for tree in "${trees[@]}"; do
  name=${tree%%=*}
  entry=${tree#*=}
  prefix=$(cd "${entry%%,*}" && pwd)
  toolchain=()
  if [ "$entry" != "${entry#*,}" ]; then
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$(cd "$(dirname "${entry#*,}")" && pwd)/$(basename "${entry#*,}")")
  fi
  build="$out/build-$name"
  cmake -S "$here" -B "$build" -DPLEXA_DIR="$prefix" "${toolchain[@]}" >/dev/null
  cmake --build "$build" >/dev/null
  # The seeds in byte order of their corpus names, as the program lists them.
  (cd "$source_dir" && "$runner" "$build/run-conformance" cfgstore/fuzz/corpus/*/) \
    >"$out/$name.txt"
  echo "$name: $(wc -l <"$out/$name.txt") lines, $(sha256sum <"$out/$name.txt" | cut -c1-16)"
  if [ -z "$first" ]; then
    first=$name
  elif ! cmp -s "$out/$first.txt" "$out/$name.txt"; then
    echo "compare.sh: the $name transcript differs from the $first one:" >&2
    diff -u "$out/$first.txt" "$out/$name.txt" | head -60 >&2 || true
    exit 1
  fi
done
echo "all ${#trees[@]} transcripts are the same"
