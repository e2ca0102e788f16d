#!/usr/bin/env python3
"""Writes the sample firmware as Intel HEX: 16 KiB from 0x0800, generated
deterministically, with a gap, records of odd lengths and an extended linear
address record, so that orvo-pack has something to normalise.

Usage: make_firmware_hex.py OUT.hex
"""
import sys


def record(rtype, offset, data):
    body = bytes([len(data), offset >> 8, offset & 0xFF, rtype]) + bytes(data)
    checksum = (-sum(body)) & 0xFF
    return ":" + (body + bytes([checksum])).hex().upper()


def firmware_bytes(count, seed=0x1310):
    state = seed
    out = bytearray()
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append((state >> 16) & 0xFF)
    return out


def main():
    first, size = 0x0800, 0x4000
    data = firmware_bytes(size)
    gap = range(0x2000, 0x2030)  # left unprogrammed: filled with FF in the package
    lines = [record(4, 0, [0, 0])]
    address = first
    lengths = [16, 7, 32, 13, 24, 1]
    i = 0
    while address < first + size:
        length = min(lengths[i % len(lengths)], first + size - address)
        i += 1
        chunk = [data[a - first] for a in range(address, address + length) if a not in gap]
        if address in gap or address + length - 1 in gap:
            # Split around the gap so the gap stays empty.
            run_start = address
            for a in range(address, address + length + 1):
                inside = a < address + length and a not in gap
                if not inside and a > run_start:
                    lines.append(record(0, run_start, [data[x - first] for x in range(run_start, a)]))
                if not inside:
                    run_start = a + 1
        elif chunk:
            lines.append(record(0, address, chunk))
        address += length
    lines.append(record(5, 0, [0, 0, 0x08, 0]))
    lines.append(record(1, 0, []))
    with open(sys.argv[1], "w", newline="\r\n") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
