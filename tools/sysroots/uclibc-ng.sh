#!/usr/bin/env bash
# Builds a uClibc-ng sysroot for the 32-bit ARM boards (ARM EABI,
# little-endian, soft-float, NPTL threads) from Debian's uclibc-source, with
# the armel cross compiler (g++-arm-linux-gnueabi), as a camera SoC kit
# ships one:
#
#   tools/sysroots/uclibc-ng.sh OUT
#
# OUT/lib holds the loader (ld-uClibc.so.*) and the shared C library,
# OUT/usr/include and OUT/usr/lib what a build compiles and links against,
# and OUT/gcc.specs points Debian's compiler driver at them
# (cmake/arm-linux-uclibcgnueabi.cmake uses it). Like the boards' older
# loaders, this loader reads no GNU hash table (so every file the boards
# load must carry DT_HASH) and no /etc/ld.so.cache: it finds libraries by
# RUNPATH, LD_LIBRARY_PATH and /lib, /usr/lib only. A second run with the
# same script and source is a no-op.
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: uclibc-ng.sh OUT" >&2
  exit 2
fi
triple=arm-linux-gnueabi
sources=(/usr/src/uClibc-ng-*.tar.xz)
if [ ! -f "${sources[0]}" ] || [ ${#sources[@]} -ne 1 ]; then
  echo "uclibc-ng.sh: one /usr/src/uClibc-ng-*.tar.xz expected (apt-get install uclibc-source)" >&2
  exit 1
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
stamp="$out/.built-by"
key="$(sha256sum <"$0" | cut -c1-16) $(basename "${sources[0]}")"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$key" ]; then
  echo "uclibc-ng.sh: $out is up to date"
  exit 0
fi
if [ -n "$(ls -A "$out")" ] && [ ! -f "$stamp" ]; then
  echo "uclibc-ng.sh: $out is not empty and not a sysroot of this script" >&2
  exit 1
fi
find "$out" -mindepth 1 -delete
echo unfinished >"$stamp"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xJf "${sources[0]}" -C "$work"
cd "$work"/uClibc-ng-*

# The default configuration of the ARM port, then what the boards' kit
# changes in it.
make -s ARCH=arm defconfig >/dev/null
settings=(
  ARCH_WANTS_LITTLE_ENDIAN=y ARCH_WANTS_BIG_ENDIAN=n CONFIG_ARM_EABI=y
  UCLIBC_HAS_FPU=n
  "KERNEL_HEADERS=\"/usr/$triple/include\""
  "CROSS_COMPILER_PREFIX=\"$triple-\""
  "UCLIBC_EXTRA_CFLAGS=\"-march=armv5t -mfloat-abi=soft\""
  HAS_NO_THREADS=n UCLIBC_HAS_THREADS_NATIVE=y UCLIBC_HAS_TLS=y
  # The older loader: SysV hash only, no cache file, RUNPATH ($ORIGIN).
  LDSO_GNU_HASH_SUPPORT=n LDSO_CACHE_SUPPORT=n LDSO_RUNPATH=y
  # Installed under OUT at /lib and /usr, as on a board; the linker script
  # libc.so names its files without a directory, found through -L.
  'RUNTIME_PREFIX="/"' 'DEVEL_PREFIX="/usr/"' HARDWIRED_ABSPATH=n
  UCLIBC_HAS_PROFILING=n DOSTRIP=y
)
for setting in "${settings[@]}"; do
  name=${setting%%=*}
  value=${setting#*=}
  sed -i "/^$name=/d; /^# $name is not set/d" .config
  if [ "$value" = n ]; then
    echo "# $name is not set" >>.config
  else
    echo "$setting" >>.config
  fi
done
make -s olddefconfig >/dev/null
for setting in "${settings[@]}"; do
  name=${setting%%=*}
  value=${setting#*=}
  if [ "$value" = n ]; then
    grep -qx "# $name is not set" .config || grep -qx "$name=n" .config ||
      ! grep -q "^$name=" .config
  else
    grep -qxF "$setting" .config
  fi || { echo "uclibc-ng.sh: the configuration did not take $setting" >&2; exit 1; }
done

# Debian's compiler links with --hash-style=gnu: the C library's own files
# need the SysV table too, or this loader finds none of their symbols.
# Its warnings go to a log, shown on failure.
log="$out/build.log"
for goal in all install; do
  make -j"$(nproc)" UCLIBC_EXTRA_LDFLAGS=-Wl,--hash-style=both PREFIX="$out" "$goal" \
    >>"$log" 2>&1 || { tail -40 "$log" >&2; exit 1; }
done

# Its headers include the kernel's, as a kit's sysroot carries them.
cp -a /usr/$triple/include/{linux,asm,asm-generic} "$out/usr/include/"

# The loader under the name gcc's own uClibc targets give it.
loader=ld-uClibc.so.0
if ! [ -e "$out/lib/$loader" ] || ! [ -f "$out/usr/lib/libc.so" ]; then
  echo "uclibc-ng.sh: no $loader or libc.so installed in $out" >&2
  exit 1
fi
# The driver's view of the sysroot: its headers before the compiler's own
# (which follow, for stddef.h and the like), its start files, C library and
# loader. gcc searches its own library directories before --sysroot's, so
# a specs file, as musl's musl-gcc.specs, is the way to replace all four.
# Position-independent start files, for programs linked as PIE (Debian's
# default) or not.
cat >"$out/gcc.specs" <<EOF
%rename cpp_options old_cpp_options

*cpp_options:
-nostdinc -isystem $out/usr/include -isystem include%s %(old_cpp_options)

*cc1:
%(cc1_cpu) -nostdinc -isystem $out/usr/include -isystem include%s

*link_libgcc:
-L$out/usr/lib -L$out/lib -L .%s

*libgcc:
libgcc.a%s %:if-exists(libgcc_eh.a%s)

*startfile:
%{!shared: $out/usr/lib/Scrt1.o} $out/usr/lib/crti.o crtbeginS.o%s

*endfile:
crtendS.o%s $out/usr/lib/crtn.o

*link:
-dynamic-linker /lib/$loader -nostdlib %{shared:-shared} %{static:-static} %{rdynamic:-export-dynamic}
EOF
echo "$key" >"$stamp"
echo "uclibc-ng.sh: $out: $(basename "${sources[0]}" .tar.xz), loader /lib/$loader"
