#!/usr/bin/env bash
# Demonstration: cfgupdate applies a pending update to the camera's
# configuration. It runs the program as built on the device's own paths
# (/usr/local/etc/...) inside a private mount namespace with a throwaway
# root, so the machine's files are never touched. Needs root.
#
#   run-demo.sh --runner DEMO_SANDBOX_RUN --cfgupdate CFGUPDATE
#               [--cfgtool CFGTOOL] [--emulator "qemu-arm -L ..."]
#
# Normally started by `cmake --build build --target demo`.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
runner="" cfgupdate="" cfgtool="" emulator="" inside=0
while [ $# -gt 0 ]; do
  case "$1" in
    --runner) runner=$2; shift 2 ;;
    --cfgupdate) cfgupdate=$2; shift 2 ;;
    --cfgtool) cfgtool=$2; shift 2 ;;
    --emulator) emulator=$2; shift 2 ;;
    --in-sandbox) inside=1; shift ;;
    *) echo "run-demo.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
if [ -z "$runner" ] || [ -z "$cfgupdate" ]; then
  echo "usage: run-demo.sh --runner DEMO_SANDBOX_RUN --cfgupdate CFGUPDATE [--cfgtool CFGTOOL] [--emulator CMD]" >&2
  exit 2
fi

# Outside the sandbox: go in, running this same script there.
if [ "$inside" -eq 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "demo: needs root (it runs cfgupdate in a private mount namespace so that" >&2
    echo "demo: /usr/local/etc stays untouched); run it again as root" >&2
    exit 1
  fi
  # shellcheck disable=SC2086  # the emulator is a command with arguments
  exec $emulator "$runner" "$BASH" "$0" --in-sandbox --runner "$runner" \
    --cfgupdate "$cfgupdate" --cfgtool "$cfgtool" --emulator "$emulator"
fi

# The sandbox's root is a tmpfs; anywhere else, stop before touching a file.
if [ "$(stat -f -c %T /)" != tmpfs ]; then
  echo "demo: not inside the sandbox; refusing to write to /usr/local/etc" >&2
  exit 1
fi

etc=/usr/local/etc
step() { printf '\n===== %s\n' "$*"; }
show() { printf -- '--- %s\n' "$1"; cat "$1"; printf -- '--- (end of %s)\n' "$1"; }

mkdir -p "$etc"
rm -f "$etc/Orvik.cfg" "$etc/Orvik.cfg-bak" "$etc/update.cfg" "$etc/update.flag"
cp "$here/Orvik.cfg" "$here/update.cfg" "$here/update.flag" "$etc/"
cp "$etc/Orvik.cfg" /tmp/Orvik.cfg.before

step "1. The camera's configuration before the update"
show "$etc/Orvik.cfg"

step "2. The pending update, as an upgrade package leaves it"
show "$etc/update.cfg"

step "3. Its flag file: only keys marked exactly 1 are applied"
show "$etc/update.flag"

step "4. cfgupdate runs (no arguments; its log lines go through libKEL to stderr)"
status=0
# shellcheck disable=SC2086
$emulator "$cfgupdate" 2>&1 || status=$?
echo "(exit status $status)"

step "5. The configuration after the update"
show "$etc/Orvik.cfg"

step "6. What changed: rtsp_port and main_bitrate updated, main_codec added;"
echo "      http_port and main_fps (flagged 0) kept"
diff -u --label "Orvik.cfg before" --label "Orvik.cfg after" /tmp/Orvik.cfg.before "$etc/Orvik.cfg" ||
  true

step "7. The backup: the configuration from before the update, the way back"
show "$etc/Orvik.cfg-bak"
if cmp -s "$etc/Orvik.cfg" "$etc/Orvik.cfg-bak"; then
  echo "(Orvik.cfg-bak is identical to Orvik.cfg)"
else
  echo "(Orvik.cfg-bak differs from Orvik.cfg)"
fi

step "8. The update is consumed"
for f in update.cfg update.flag; do
  if [ -e "$etc/$f" ]; then echo "$etc/$f: still there"; else echo "$etc/$f: gone"; fi
done

if [ -n "$cfgtool" ]; then
  step "9. Checking the result with cfgtool"
  for args in "check $etc/Orvik.cfg" "get $etc/Orvik.cfg network rtsp_port" \
    "get $etc/Orvik.cfg video main_codec" "diff $etc/Orvik.cfg-bak $etc/Orvik.cfg"; do
    echo "\$ cfgtool $args"
    # shellcheck disable=SC2086
    $emulator "$cfgtool" $args 2>&1 || echo "(exit status $?)"
  done
fi

echo
echo "Demo finished; the sandbox and its files are gone with this process."
