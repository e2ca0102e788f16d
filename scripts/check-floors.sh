#!/usr/bin/env bash
# Fails on an include that climbs: every quoted include of the production
# folders may name only a header of its own floor or of a floor below.
# A folder's floor is that of its longest listed prefix (docs/ARCHITECTURE.md).
# sim/, tests/, bench/, fuzz/ and gui/tests/ stand beside the floors: their
# includes are not checked, and no production file may include them.
set -euo pipefail
cd "$(dirname "$0")/.."

floors='
base 0
package 1
app 2
serial_engine 2
bootloader 2
display 2
comport 2
hid 2
ethernet 2
links 2
doctor 2
runlog 2
resources 2
links/posix 3
links/win32 3
hid/hidapi 3
hid/win32 3
ethernet/asio 3
ethernet/win32 3
doctor/posix 3
comport/posix 3
comport/win32 3
system/win32 3
system 4
cli 5
gui 5
tools 5
sim beside
tests beside
bench beside
fuzz beside
gui/tests beside
'

# Every tracked or new source file that exists, with each quoted include,
# as "file:line:header".
listed="$(git ls-files -co --exclude-standard -- '*.h' '*.cpp')"
files=()
while IFS= read -r file; do [ -f "$file" ] && files+=("$file"); done <<<"$listed"
[ "${#files[@]}" -gt 0 ] || { echo "check-floors: no sources found" >&2; exit 1; }
grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${files[@]}" |
  sed -E 's/^([^:]*:[0-9]+):[^"]*"([^"]*)".*/\1:\2/' |
  awk -v table="$floors" '
    BEGIN {
      split("base package engine backend system front-end", name, " ")
      n = split(table, row, "\n")
      for (i = 1; i <= n; i++) if (split(row[i], f, " ") == 2) floor[f[1]] = f[2]
    }
    # The floor of a path: that of the longest listed folder it lies in.
    function floor_of(path,   dir) {
      dir = path
      while (sub(/\/[^\/]*$/, "", dir)) if (dir in floor) return floor[dir]
      return "none"
    }
    function label(fl) { return fl == "beside" ? "beside the floors" : "floor " fl " (" name[fl + 1] ")" }
    {
      split($0, part, ":")
      file = part[1]; line = part[2]; header = part[3]
      from = floor_of(file)
      if (from == "beside") next
      if (from == "none") {
        printf "%s: the folder is on no floor; add it to scripts/check-floors.sh\n", file
        bad++; next
      }
      if (header !~ /\//) next  # a file beside this one (moc output)
      to = floor_of(header)
      if (to == "none" || to == "beside" || to + 0 > from + 0) {
        printf "%s:%s: %s includes %s, %s\n", file, line, label(from), header,
               to == "none" ? "a folder on no floor" : label(to)
        bad++
      }
    }
    END {
      if (bad) { printf "%d include(s) break the floors\n", bad; exit 1 }
      print "include floors: no include climbs"
    }'
