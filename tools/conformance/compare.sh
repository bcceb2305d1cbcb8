#!/usr/bin/env bash
# Builds the conformance program against each install tree, runs it in the
# test sandbox (under qemu-arm for the ARM trees) and fails unless every
# transcript is byte for byte the first one. Needs root (the sandbox).
#
#   compare.sh --runner DEMO_SANDBOX_RUN --out DIR NAME=PREFIX[,TOOLCHAIN_FILE[,-DVAR=VALUE...]]...
#
#   --runner  demo_sandbox_run of a native build (tools/ in its build tree)
#   --out     where the builds and the transcripts (NAME.txt) go; it must
#             lie inside the source or the build tree, which the sandbox
#             shows, as must every PREFIX (and a toolchain's sysroot)
#   NAME=PREFIX[,TOOLCHAIN_FILE[,-DVAR=VALUE...]]  an install tree, the
#             toolchain file it was built with (none for a native tree) and
#             what that file takes besides; a cross tree runs under the
#             file's emulator (CMAKE_CROSSCOMPILING_EMULATOR), which names
#             the library path of its sysroot
#
# Example (as .ci/run does):
#   compare.sh --runner build/tools/demo_sandbox_run --out build-trees/conformance \
#     native=build-trees/native arm=build-trees/arm,cmake/arm-linux-gnueabi.cmake \
#     uclibc=build-trees/uclibc,cmake/arm-linux-uclibcgnueabi.cmake,-DPLEXA_UCLIBC_SYSROOT=$PWD/build-sysroots/uclibc-ng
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
  echo "usage: compare.sh --runner DEMO_SANDBOX_RUN --out DIR NAME=PREFIX[,TOOLCHAIN_FILE[,-DVAR=VALUE...]]... (two or more)" >&2
  exit 2
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
runner=$(cd "$(dirname "$runner")" && pwd)/$(basename "$runner")

first=""
for tree in "${trees[@]}"; do
  name=${tree%%=*}
  IFS=, read -r -a fields <<<"${tree#*=}"
  prefix=$(cd "${fields[0]}" && pwd)
  toolchain=()
  if [ ${#fields[@]} -gt 1 ]; then
    file=${fields[1]}
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$(cd "$(dirname "$file")" && pwd)/$(basename "$file")"
      "${fields[@]:2}")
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
