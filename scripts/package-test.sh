#!/usr/bin/env bash
# Builds the Debian package from a finished build, unpacks it into a
# throw-away root and runs the command line from there; checks what
# `cmake --install` puts in place, validates the menu entry and the AppStream
# metadata, and checks that the udev rules name every id of a unit.
# Usage: scripts/package-test.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

app_id=org.orvo.updater
installed_files=(
  bin/orvo-updater bin/orvo-update bin/orvo-pack bin/orvo-sim
  lib/udev/rules.d/70-orvo-updater.rules
  share/applications/$app_id.desktop
  share/metainfo/$app_id.metainfo.xml
  share/mime/packages/$app_id.xml
  share/icons/hicolor/scalable/apps/$app_id.svg
)
for size in 16 32 48 64 128 256; do
  installed_files+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done

check_tree() {  # PREFIX_DIR
  local missing=0
  for f in "${installed_files[@]}"; do
    if [ ! -e "$1/$f" ]; then
      echo "missing: $f" >&2
      missing=1
    fi
  done
  return $missing
}

echo "-- cmake --install"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
check_tree "$work/prefix"

echo "-- Debian package"
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls -t "$build"/orvo-updater_*.deb | head -n1)"
dpkg-deb --field "$deb" Package Version Architecture Depends
dpkg-deb -x "$deb" "$work/root"
check_tree "$work/root/usr"

echo "-- validators"
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/$app_id.metainfo.xml"
# The package files' type: *.eec, which the menu entry opens with its file.
mkdir -p "$work/mime/packages"
cp "$work/root/usr/share/mime/packages/$app_id.xml" "$work/mime/packages/"
update-mime-database "$work/mime" >/dev/null 2>&1  # (it notes the folder is off the search path)
grep -qx 'application/x-orvo-package:\*\.eec' "$work/mime/globs" ||
  { echo "*.eec is not application/x-orvo-package" >&2; exit 1; }
desktop="$work/root/usr/share/applications/$app_id.desktop"
grep -qx 'MimeType=application/x-orvo-package;' "$desktop" &&
  grep -qx 'Exec=orvo-updater %f' "$desktop" ||
  { echo "the menu entry does not open packages" >&2; exit 1; }

echo "-- udev rules"
rules="$work/root/usr/lib/udev/rules.d/70-orvo-updater.rules"
for ids in '"0403".*"6001"' '"0403".*"b89\[89a-f\]"' '"04d8".*"003c"'; do
  grep -E "$ids" "$rules" | grep -q 'TAG+="uaccess"' || { echo "no uaccess for $ids" >&2; exit 1; }
  grep -E "$ids" "$rules" | grep -q 'ENV{ID_MM_DEVICE_IGNORE}="1"' ||
    { echo "ModemManager not told about $ids" >&2; exit 1; }
done
for pid in B898 B899 B89A B89B B89C B89D B89E B89F 6001; do
  grep -q "usb:v0403p${pid}d\*" "$work/root/usr/share/metainfo/$app_id.metainfo.xml" ||
    { echo "no modalias for 0403:$pid" >&2; exit 1; }
done

echo "-- the installed command line"
bin="$work/root/usr/bin"
version="$("$bin/orvo-update" --version)"
echo "$version"
[[ "$version" == "orvo-update "* ]]
# Devices named by the environment: a node that is no terminal and one that
# is gone. The list explains both and ends with status 0.
list="$(ORVO_FTDI_DEVICES=/dev/null=A1:0403:6001 ORVO_SERIAL_PORTS="$work/gone" "$bin/orvo-update" --list)"
echo "$list"
grep -q "^converter .*/dev/null (0403:6001, serial A1): not a serial device" <<<"$list"
grep -q "^serial port .*gone: it went away" <<<"$list"
"$bin/orvo-update" --list >/dev/null  # the machine's own devices

# A run writes its log to the state folder; here "Start" finds no package.
mkdir -p "$work/empty" "$work/state"
status=0
XDG_STATE_HOME="$work/state" "$bin/orvo-update" -C "$work/empty" >/dev/null 2>&1 || status=$?
[ "$status" -eq 3 ] || { echo "expected status 3 (refused), got $status" >&2; exit 1; }
log="$(ls "$work/state/orvo-updater/"orvo-update-*-refused.log)"
grep -q "^program: orvo-update " "$log"
grep -q "^outcome: refused$" "$log"
echo "log: $(basename "$log")"
# A package named by path that is not there: refused as a missing zufa.eec
# is, and the log names the file in full.
rm -rf "$work/state"
status=0
(cd "$work" && XDG_STATE_HOME="$work/state" "$bin/orvo-update" empty/named.eec >/dev/null 2>&1) ||
  status=$?
[ "$status" -eq 3 ] || { echo "expected status 3 (refused), got $status" >&2; exit 1; }
log="$(ls "$work/state/orvo-updater/"orvo-update-*-refused.log)"
grep -qxF "package: $work/empty/named.eec (cannot be read)" "$log"
grep -qxF "Cannot open data file!---cannot start!" "$log"
echo "-- package test passed"
