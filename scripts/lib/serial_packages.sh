# shellcheck shell=bash
# The reference packages of the serial paths, for the scripts that run them
# in real time. Sourced, not run; needs sim_unit.sh's pack_sample.
#
#   serial_package ORVO-PACK DIR PATH   writes DIR/zufa.eec for PATH:
#     1310 851 8512  16 KiB of the sample firmware, 0x800 to 0x47FF
#     1094           row 0 and 32 rows from word 0x800 (2048 instructions)
#     nvm            protocol 485, 20 NVM lines
#     100 150        a display image DIR/slcd.bin of model 1 (8 KiB) and the
#                    package naming it (100: converter, 150: COM port)

serial_packages_samples="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools/samples" && pwd)"

# Header of the samples with another protocol number.
serial_header_for() {
  sed "s/^BootLoader Protocol: .*/BootLoader Protocol: $1/" "$serial_packages_samples/header-851.txt"
}

# The AN1094 package: each instruction low byte first with a zero phantom byte.
serial_package_1094() {
  python3 - "$1" <<'PY'
import sys
out = open(sys.argv[1], "w")
def line(address, payload):
    body = address + payload
    return ":%s%02X" % (body, (256 - sum(body.encode()) % 256) % 256)
out.write("Offset: 0\nEnd Address: 7FFF\nDeviceID: 19759\nProcessor: PIC24FJ64\n"
          f"RebootCmd:  {line('01', 'BOOT')}\nConnectCmd:  {line('00', 'ID?')}\n"
          f"ErrorReplyText: ERR\nEnableCmd:{line('01', 'PWD=1234')}\n"
          "CommandEndCode: D\nBootLoader Protocol: 1094\n")
def record(offset, data):
    body = bytes([len(data), offset >> 8, offset & 255, 0]) + data
    return ":" + body.hex().upper() + "%02X\n" % ((256 - sum(body) % 256) % 256)
out.write(record(0, bytes([0, 2, 4, 0, 0, 0, 0, 0])))
for address in range(0x1000, 0x1000 + 32 * 128, 16):
    out.write(record(address, bytes(((address + i) * 7 if i % 4 != 3 else 0) & 255
                                     for i in range(16))))
out.write(":00000001FF\n")
PY
}

# The display image and its package: serial_package_display DIR PROTOCOL.
serial_package_display() {
  python3 - "$1" "$2" <<'PY'
import sys
work, protocol = sys.argv[1], sys.argv[2]
data = bytearray(((i * 31 + 17) >> 1) & 0xFF for i in range(8192))
data[0:2] = b"\xEB\xFE"  # the marker of model 1
open(f"{work}/slcd.bin", "wb").write(data)
def line(address, payload):
    body = address + payload
    return ":%s%02X" % (body, (0x100 - (sum(body.encode()) & 0xFF)) & 0xFF)
open(f"{work}/plain.txt", "w").write(
    "Offset: 0800\nEnd Address: 7FFF\nDeviceID: 674\nProcessor: slcd.bin\n"
    f"RebootCmd:  {line('01', 'BOOT')}\nConnectCmd:  {line('00', 'ID?')}\n"
    f"ErrorReplyText: ERR\nEnableCmd:{line('01', 'PWD=1234')}\n"
    f"CommandEndCode: D\nBootLoader Protocol: {protocol}\n")
PY
}

serial_package() {
  local pack="$1" dir="$2" path="$3" i
  case "$path" in
    1310) pack_sample "$pack" "$dir/zufa.eec" "$serial_packages_samples/header-1310-674.txt" ;;
    851) pack_sample "$pack" "$dir/zufa.eec" "$serial_packages_samples/header-851.txt" ;;
    8512) serial_header_for 8512 >"$dir/header.txt"
          "$pack" build -o "$dir/zufa.eec" --header "$dir/header.txt" \
            --hex "$serial_packages_samples/firmware.hex" >/dev/null ;;
    nvm) serial_header_for 485 >"$dir/header.txt"
         for i in $(seq 1 20); do printf 'W%02d=%04d\n' "$i" $((i * 37)); done >"$dir/nvm.txt"
         "$pack" build -o "$dir/zufa.eec" --header "$dir/header.txt" \
           --nvm "$dir/nvm.txt" >/dev/null ;;
    1094) serial_package_1094 "$dir/plain.txt"
          "$pack" build -o "$dir/zufa.eec" "$dir/plain.txt" >/dev/null ;;
    100 | 150) serial_package_display "$dir" "$path"
          "$pack" build -o "$dir/zufa.eec" "$dir/plain.txt" >/dev/null ;;
    *) echo "unknown serial path $path" >&2; return 1 ;;
  esac
}
