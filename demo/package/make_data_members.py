#!/usr/bin/env python3
"""Writes the demo package's data members (everything but the programs) into
a folder: small files of our own, the same bytes on every run."""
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


def members() -> dict:
    out = {
        "Alarm.WAV": wave(),
        "About_Zedozivu.txt": about(),
        "Launchfile.bat": launchfile(),
        "Documentation.pdf": pdf(),
    }
    for sig in ["qvecse", "qvepse", "qvjmos", "qvuknx", "qvWF", "qvuscx", "qvskne", "qvidnr", "qvvmos", "qvsknx",
                "qvvwie"]:
        out[sig + ".SIG"] = signature(sig)
    for ocx in ["MSFLXGRD", "MDSWM32", "SYSINFO", "RICHTX32"]:
        out[ocx + ".OCX"] = control(ocx)
    for qvm in "BEFGHIJ":
        out[f"00{qvm}.qvm"] = quarantine(f"00{qvm}")
    return out


def main() -> int:
    if len(sys.argv) != 2:
        print("usage: make_data_members.py <folder>", file=sys.stderr)
        return 2
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, data in members().items():
        (folder / name).write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
