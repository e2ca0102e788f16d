#!/usr/bin/env bash
# Times the README's demo command as a newcomer meets it: on a fresh Debian 12
# (bookworm, minbase) root made with debootstrap, in a fresh clone of this
# repository's committed HEAD, with no compiler cache and no packages beyond
# minbase. The timed part includes the package install and the cold build.
#   scripts/measure-fresh-demo.sh [ROOT]     (default /var/tmp/orvo-fresh)
# Needs root (debootstrap, mount, chroot). ROOT is removed and made anew.
# Prints the wall time, the CPU seconds, the largest resident size and whether
# "Update Complete!" appeared; the whole output is kept in ROOT.log.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
target="${1:-/var/tmp/orvo-fresh}"
target="$(realpath -m "$target")"
log="$target.log"
demo_command="bash scripts/demo.sh"

case "$target/" in
  "$repo"/*) echo "measure-fresh-demo: ROOT must be outside the repository" >&2; exit 2 ;;
esac
if [ "$(id -u)" -ne 0 ]; then
  echo "measure-fresh-demo: run as root (debootstrap, mount and chroot need it)" >&2
  exit 2
fi
grep -qF "$demo_command" "$repo/README.md" || {
  echo "measure-fresh-demo: the README no longer names '$demo_command'" >&2
  exit 2
}

export DEBIAN_FRONTEND=noninteractive
if ! command -v debootstrap >/dev/null; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends debootstrap
fi

# The host's Debian mirror: the first bookworm "main" source in
# /etc/apt/sources.list or a deb822 file under /etc/apt/sources.list.d.
mirror_from_host() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" && $0 ~ / bookworm / { for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) { print $i; exit } }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      /(^|\n)Suites:[^\n]*bookworm( |\n|$)/ {
        for (i = 1; i <= NF; i++) if ($i ~ /^URIs:/) { split($i, w, " "); print w[2]; exit }
      }' "$f"
  done
}
mirror="$(mirror_from_host | head -n 1)"
mirror="${mirror:-http://deb.debian.org/debian}"

mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  mounted=()
}
trap unmount_all EXIT
bind() {
  mount --bind "$1" "$target$1"
  mounted+=("$target$1")
}

# A left-over root from an earlier run may still have file systems mounted.
for m in dev/pts dev sys proc; do
  if mountpoint -q "$target/$m" 2>/dev/null; then umount "$target/$m" || umount -l "$target/$m"; fi
done
rm -rf "$target"
echo "== debootstrap bookworm minbase into $target from $mirror"
debootstrap --variant=minbase bookworm "$target" "$mirror" >"$log" 2>&1 || {
  tail -n 20 "$log" >&2
  exit 1
}

mount -t proc proc "$target/proc"
mounted+=("$target/proc")
bind /sys
bind /dev
bind /dev/pts
cp /etc/resolv.conf "$target/etc/resolv.conf" 2>/dev/null || true
# Packages installed in a chroot must not start services on the host.
printf '#!/bin/sh\nexit 101\n' >"$target/usr/sbin/policy-rc.d"
chmod +x "$target/usr/sbin/policy-rc.d"

in_root() {
  chroot "$target" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    DEBIAN_FRONTEND=noninteractive "$@"
}

# Outside the timed part: GNU time itself. The package lists are dropped
# afterwards so that the timed part fetches them as a fresh machine would.
echo "== installing GNU time into the root (not timed)"
in_root apt-get update -qq >>"$log" 2>&1
in_root apt-get install -y -qq --no-install-recommends time >>"$log" 2>&1
in_root apt-get clean
rm -rf "$target"/var/lib/apt/lists/*

head_commit="$(git -C "$repo" rev-parse HEAD)"
git clone -q --no-hardlinks "$repo" "$target/root/orvo"
git -C "$target/root/orvo" checkout -q --detach "$head_commit"

echo "== load before the timed part: $(uptime)"
echo "== timing '$demo_command' in a fresh clone of $head_commit"
# Each output line gets the seconds since the start, to show where the time goes.
started=$SECONDS
set +e
in_root /usr/bin/time -v -o /root/time.txt bash -c "cd /root/orvo && $demo_command" 2>&1 |
  while IFS= read -r line; do printf '%4ds %s\n' $((SECONDS - started)) "$line"; done \
    >"$target.demo.log"
status=${PIPESTATUS[0]}
set -e
echo "== load after the timed part: $(uptime)"
cat "$target.demo.log" >>"$log"

field() { sed -n "s/^[[:space:]]*$1: //p" "$target/root/time.txt"; }
wall="$(field 'Elapsed (wall clock) time (h:mm:ss or m:ss)')"
user="$(field 'User time (seconds)')"
sys="$(field 'System time (seconds)')"
rss="$(field 'Maximum resident set size (kbytes)')"
complete=no
grep -qF "Update Complete!" "$target.demo.log" && complete=yes
echo "demo exit status: $status"
echo "wall: $wall"
echo "cpu: user ${user} s, system ${sys} s"
echo "max RSS: ${rss} KiB"
echo "\"Update Complete!\" seen: $complete"
echo "log: $log"
[ "$status" -eq 0 ] && [ "$complete" = yes ]
