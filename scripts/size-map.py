#!/usr/bin/env python3
"""What the shipped program is made of, from the linker's map.

    scripts/size-map.py build/win32/ZedozivuSetup.map [--objects N]

The win32 preset writes the map beside the program (CMakeLists.txt). Prints
the bytes each owner puts into the image, by output section: the program's
own libraries and objects (zd_core, zd_win32, the windows' objects, the
resources), each runtime archive (libstdc++, libgcc_eh, ...), the import
tables and the relocations; with --objects, the N largest objects and
archive members. The sums are of input sections, before the alignment of
each output section in the file (a few hundred bytes each).
"""
import collections
import re
import sys


def parse(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    body = text[text.index("Linker script and memory map"):]
    owners = collections.defaultdict(collections.Counter)
    out = None
    pending = None
    for line in body.split("\n"):
        m = re.match(r"^(\.\S+)(\s|$)", line)
        if m:
            out = m.group(1)
            continue
        m = re.match(r"^ (\S+)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
        if m:
            _, addr, size, owner = m.groups()
        else:
            m1 = re.match(r"^ (\S+)$", line)
            m2 = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$", line)
            if m1:
                pending = m1.group(1)
                continue
            if not (m2 and pending):
                pending = None
                continue
            addr, size, owner = m2.groups()
            pending = None
        if int(addr, 16) == 0 or out is None or out.startswith(".debug"):
            continue
        owner = re.sub(r"^/usr/lib/gcc/[^/]+/[^/]+/(\.\./)*([^/]+/lib/(\.\./lib/)?)?", "", owner)
        owner = re.sub(r"^CMakeFiles/[^/]+/", "", owner)
        owners[owner][out] += int(size, 16)
    return owners


def group(owner):
    m = re.match(r"([^()]+)\(", owner)
    if m:
        return m.group(1)
    if owner.endswith(".res"):
        return "resources (" + owner.split("/")[-1] + ")"
    if owner == "dll stuff":
        return "relocations"
    return owner.split("/")[0] + "/ objects" if "/" in owner else owner


def show(rows, limit):
    total = collections.Counter()
    for counter in rows.values():
        total.update(counter)
    sections = [s for s, _ in total.most_common()]
    print(f"{'bytes':>8}  owner  ({', '.join(sections)})")
    for name, counter in sorted(rows.items(), key=lambda kv: -sum(kv[1].values()))[:limit]:
        print(f"{sum(counter.values()):8d}  {name}  ({', '.join(str(counter[s]) for s in sections)})")
    print(f"{sum(total.values()):8d}  all  ({', '.join(str(total[s]) for s in sections)})")


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    owners = parse(sys.argv[1])
    grouped = collections.defaultdict(collections.Counter)
    for owner, counter in owners.items():
        grouped[group(owner)].update(counter)
    show(grouped, 100)
    if "--objects" in sys.argv:
        print()
        show(owners, int(sys.argv[sys.argv.index("--objects") + 1]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
