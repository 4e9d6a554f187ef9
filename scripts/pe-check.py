#!/usr/bin/env python3
"""Reads the PE headers of Windows programs and checks what a shipped
program must carry:

  - address-space layout randomisation (DYNAMIC_BASE) with its relocations
    kept, and 64-bit randomisation (HIGH_ENTROPY_VA) on PE32+ images;
  - no execution of data (NX_COMPAT);
  - TERMINAL_SERVER_AWARE;
  - no section that is both writable and executable;
  - no link time stamp (the same sources give the same bytes).

  scripts/pe-check.py [--machine i386|amd64] [--signed yes|no] FILE...

Prints one line a file and a line for every failed check; exits 1 when a
check fails, 2 when a file is not a PE image.
"""
import argparse
import struct
import sys

MACHINES = {"i386": 0x014C, "amd64": 0x8664}

DYNAMIC_BASE = 0x0040
HIGH_ENTROPY_VA = 0x0020
NX_COMPAT = 0x0100
TERMINAL_SERVER_AWARE = 0x8000
RELOCS_STRIPPED = 0x0001
SCN_EXECUTE = 0x20000000
SCN_WRITE = 0x80000000
DIR_SECURITY = 4
DIR_BASERELOC = 5


class NotPe(Exception):
    pass


def read_pe(data):
    """The header fields the checks need, from the bytes of an image."""
    if len(data) < 0x40 or data[:2] != b"MZ":
        raise NotPe("no MZ header")
    (pe_at,) = struct.unpack_from("<I", data, 0x3C)
    if pe_at + 24 > len(data) or data[pe_at:pe_at + 4] != b"PE\0\0":
        raise NotPe("no PE signature")
    machine, nsections, stamp, _, _, opt_size, characteristics = struct.unpack_from("<HHIIIHH", data, pe_at + 4)
    opt = pe_at + 24
    if opt + opt_size > len(data) or opt_size < 2:
        raise NotPe("optional header cut short")
    (magic,) = struct.unpack_from("<H", data, opt)
    if magic == 0x10B:
        plus, dirs_at = False, opt + 96
    elif magic == 0x20B:
        plus, dirs_at = True, opt + 112
    else:
        raise NotPe("unknown optional header magic 0x%x" % magic)
    if dirs_at > opt + opt_size:
        raise NotPe("optional header cut short")
    (dll_characteristics,) = struct.unpack_from("<H", data, opt + 70)
    (ndirs,) = struct.unpack_from("<I", data, dirs_at - 4)
    dirs = []
    for i in range(min(ndirs, 16)):
        if dirs_at + 8 * i + 8 > opt + opt_size:
            break
        dirs.append(struct.unpack_from("<II", data, dirs_at + 8 * i))
    sections = []
    at = opt + opt_size
    for _ in range(nsections):
        if at + 40 > len(data):
            raise NotPe("section table cut short")
        name = data[at:at + 8].rstrip(b"\0").decode("latin-1")
        (flags,) = struct.unpack_from("<I", data, at + 36)
        sections.append((name, flags))
        at += 40
    return {
        "machine": machine,
        "stamp": stamp,
        "characteristics": characteristics,
        "plus": plus,
        "dll_characteristics": dll_characteristics,
        "dirs": dirs,
        "sections": sections,
    }


def problems(pe, machine=None, signed=None):
    """The failed checks of one image, as texts; empty when all pass."""
    out = []
    if machine is not None and pe["machine"] != MACHINES[machine]:
        out.append("machine is 0x%04x, not %s" % (pe["machine"], machine))
    dc = pe["dll_characteristics"]
    wanted = [("DYNAMIC_BASE", DYNAMIC_BASE), ("NX_COMPAT", NX_COMPAT), ("TERMINAL_SERVER_AWARE", TERMINAL_SERVER_AWARE)]
    if pe["plus"]:
        wanted.append(("HIGH_ENTROPY_VA", HIGH_ENTROPY_VA))
    for name, bit in wanted:
        if not dc & bit:
            out.append("%s is not set" % name)
    if dc & DYNAMIC_BASE:
        reloc = pe["dirs"][DIR_BASERELOC] if len(pe["dirs"]) > DIR_BASERELOC else (0, 0)
        if pe["characteristics"] & RELOCS_STRIPPED or reloc[1] == 0:
            out.append("DYNAMIC_BASE without relocations: the image cannot move")
    for name, flags in pe["sections"]:
        if flags & SCN_WRITE and flags & SCN_EXECUTE:
            out.append("section %s is both writable and executable" % name)
    if pe["stamp"] != 0:
        out.append("the link time stamp is set (0x%08x)" % pe["stamp"])
    security = pe["dirs"][DIR_SECURITY] if len(pe["dirs"]) > DIR_SECURITY else (0, 0)
    has_signature = security[1] != 0
    if signed is True and not has_signature:
        out.append("no Authenticode signature")
    if signed is False and has_signature:
        out.append("already carries a signature")
    return out


def main(argv):
    parser = argparse.ArgumentParser(description="Checks the PE headers of shipped Windows programs.")
    parser.add_argument("--machine", choices=sorted(MACHINES))
    parser.add_argument("--signed", choices=["yes", "no"])
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    signed = None if args.signed is None else args.signed == "yes"
    status = 0
    for path in args.files:
        try:
            with open(path, "rb") as f:
                pe = read_pe(f.read())
        except (OSError, NotPe) as e:
            print("FAILED: %s: not a readable PE image: %s" % (path, e))
            status = max(status, 2)
            continue
        found = problems(pe, args.machine, signed)
        if found:
            for p in found:
                print("FAILED: %s: %s" % (path, p))
            status = max(status, 1)
        else:
            flags = "DYNAMIC_BASE NX_COMPAT TERMINAL_SERVER_AWARE" + (" HIGH_ENTROPY_VA" if pe["plus"] else "")
            print("ok: %s: %s %s, no W+X section, no time stamp" % (path, "PE32+" if pe["plus"] else "PE32", flags))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
