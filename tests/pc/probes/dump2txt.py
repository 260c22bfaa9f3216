#!/usr/bin/env python3
"""Turns a probe's binary dump (see probe.inc) into the text form the test
suite replays. Usage: dump2txt.py PROBE MACHINE IN.DMP OUT.txt"""
import os
import struct
import sys

REGS = ("ax", "bx", "cx", "dx", "si", "di", "bp", "ds", "es", "fl")


def label(data, pos):
    end = data.index(b"\0", pos)
    return data[pos:end].decode("ascii"), end + 1


def hexlines(b):
    return ["  " + b[i:i + 32].hex() for i in range(0, len(b), 32)]


def regs(words):
    return " ".join("%s=%04x" % (n, w) for n, w in zip(REGS, words))


def convert(probe, machine, data):
    out = ["probe %s" % probe, "machine %s" % machine]
    pos = 0
    while pos < len(data):
        kind = chr(data[pos])
        pos += 1
        if kind == "C":
            intno = data[pos]
            name, pos = label(data, pos + 1)
            ins = struct.unpack_from("<10H", data, pos)
            outs = struct.unpack_from("<10H", data, pos + 20)
            pos += 40
            out.append("call %s int %02x in %s out %s" % (name, intno, regs(ins), regs(outs)))
        elif kind == "M":
            name, pos = label(data, pos)
            seg, off, n = struct.unpack_from("<3H", data, pos)
            pos += 6
            out.append("mem %s %04x:%04x %d" % (name, seg, off, n))
            out.extend(hexlines(data[pos:pos + n]))
            pos += n
        elif kind == "R":
            name, pos = label(data, pos)
            port, n = struct.unpack_from("<HB", data, pos)
            pos += 3
            out.append("crtc %s %04x %d %s" % (name, port, n, data[pos:pos + n].hex()))
            pos += n
        elif kind == "D":
            seg, off, n = struct.unpack_from("<3H", data, pos)
            pos += 6
            out.append("data %04x:%04x %s" % (seg, off, data[pos:pos + n].hex()))
            pos += n
        elif kind == "K":
            seg, off, v = struct.unpack_from("<HHB", data, pos)
            pos += 5
            out.append("poke %04x:%04x %02x" % (seg, off, v))
        elif kind == "O":
            port, v = struct.unpack_from("<HB", data, pos)
            pos += 3
            out.append("out %04x %02x" % (port, v))
        elif kind == "E":
            out.append("end")
            break
        else:
            raise SystemExit("%s: unknown record %r at %d" % (probe, kind, pos - 1))
    else:
        raise SystemExit("%s: the dump ends before its end record (the probe stopped)" % probe)
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    probe, machine, src, dst = sys.argv[1:]
    with open(src, "rb") as f:
        text = convert(probe, machine, f.read())
    tmp = dst + ".tmp"
    with open(tmp, "w") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, dst)


if __name__ == "__main__":
    main()
