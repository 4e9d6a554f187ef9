#!/usr/bin/env python3
"""Writes the demo package's data members (every member of the file sets but
the programs) into a folder: small files of our own, by the kind of each
name, the same bytes on every run. The names come from the package tool's
listing of the file sets (zdpack sets)."""
import hashlib
import struct
import sys
from pathlib import Path


def filler(seed: str, size: int) -> bytes:
    out = b""
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(f"{seed}:{counter}".encode()).digest()
        counter += 1
    return out[:size]


def signature(name: str) -> bytes:
    head = f"ZQSIG1 {name} demo signature set\r\n".encode("ascii")
    return head + filler(name, 2048 - len(head))


def control(name: str) -> bytes:
    # Looks like a PE image only at the first glance; not loadable.
    head = b"MZ" + f" demo control {name} (not a real control)\r\n".encode("ascii")
    return head + filler(name, 3072 - len(head))


def wave() -> bytes:
    rate, seconds = 8000, 0.25
    samples = bytes(128 + (40 if (i // 10) % 2 else -40) for i in range(int(rate * seconds)))
    fmt = struct.pack("<4sIHHIIHH", b"fmt ", 16, 1, 1, rate, rate, 1, 8)
    data = struct.pack("<4sI", b"data", len(samples)) + samples
    return struct.pack("<4sI4s", b"RIFF", 4 + len(fmt) + len(data), b"WAVE") + fmt + data


def pdf() -> bytes:
    text = "Zedozivu Anti-Malware Suite - demo user manual"
    stream = f"BT /F1 18 Tf 72 720 Td ({text}) Tj ET".encode("ascii")
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length " + str(len(stream)).encode() + b" >>\nstream\n" + stream + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    out = b"%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{i} 0 obj\n".encode() + body + b"\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n0000000000 65535 f \n".encode()
    for off in offsets:
        out += f"{off:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    return out


def about() -> bytes:
    return (
        "Zedozivu Anti-Malware Suite (demo distribution)\r\n"
        "\r\n"
        "This demo carries small stand-in files in place of the product's\r\n"
        "programs, controls and signature sets.\r\n"
    ).encode("ascii")


def launchfile() -> bytes:
    return b'@echo off\r\nrem Demo launcher of the Zedozivu Anti-Malware Suite\r\nstart "" "Zedozivu +.exe"\r\n'


def quarantine(name: str) -> bytes:
    head = f"QVM0 {name} demo x86 module\r\n".encode("ascii")
    return head + filler(name, 1024 - len(head))


# The content of a data member, by the kind its name ends in.
KINDS = {
    ".sig": signature,
    ".ocx": control,
    ".qvm": quarantine,
    ".wav": lambda name: wave(),
    ".pdf": lambda name: pdf(),
    ".txt": lambda name: about(),
    ".bat": lambda name: launchfile(),
}


def data_member_names(sets_listing: str) -> list:
    """The member names of the file sets (the rows of `zdpack sets`: code,
    member, temporary and final name, tab-separated), each once, in set
    order, without the programs (.exe)."""
    names = []
    for line in sets_listing.splitlines():
        if not line:
            continue
        member = line.split("\t")[1]
        if member not in names and not member.lower().endswith(".exe"):
            names.append(member)
    return names


def members(names: list) -> dict:
    out = {}
    for name in names:
        stem, dot, extension = name.rpartition(".")
        kind = KINDS.get((dot + extension).lower())
        if kind is None:
            raise ValueError(f"no demo content for the member '{name}' (make_data_members.py KINDS)")
        out[name] = kind(stem)
    return out


def main() -> int:
    if len(sys.argv) != 3:
        print("usage: make_data_members.py <folder> <file sets: the output of zdpack sets>", file=sys.stderr)
        return 2
    folder = Path(sys.argv[1])
    try:
        data = members(data_member_names(Path(sys.argv[2]).read_text(encoding="utf-8")))
    except ValueError as e:
        print(f"make_data_members.py: {e}", file=sys.stderr)
        return 1
    folder.mkdir(parents=True, exist_ok=True)
    for name, content in data.items():
        (folder / name).write_bytes(content)
    return 0


if __name__ == "__main__":
    sys.exit(main())
