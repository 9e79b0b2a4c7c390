#!/usr/bin/env python3
"""Looks for a password and session tokens in what the client leaves behind.

    leak_scan.py text PASSWORD TOKEN_FILE FILE...
        Exit 1 and one line per finding when a file shows the password, a
        token in any usual spelling (hex, byte list, 128-bit decimal either
        way round, base64) or a 25-digit number (arena credential tokens are
        128-bit numbers the test cannot learn).
    leak_scan.py core PASSWORD TOKEN_FILE CORE MAPS
        Exit 1 when the core holds the serialised request text
        ("password":"PASSWORD"). Prints where every copy of the serialised
        text, the password and the raw token bytes lies, by the mappings of
        MAPS (a copy of /proc/PID/maps taken with the core)."""

import base64
import re
import struct
import sys


def tokens(path):
    try:
        with open(path) as f:
            return [bytes.fromhex(line.strip()) for line in f if line.strip()]
    except FileNotFoundError:
        return []


def token_spellings(t):
    """Each spelling as (name, alphabet filter, text), compared after the filter."""
    hexd = t.hex()
    return [
        ("hex", "hex", hexd),
        ("byte list", "digits", "".join(str(b) for b in t)),
        ("u128 little-endian", "digits", str(int.from_bytes(t, "little"))),
        ("u128 big-endian", "digits", str(int.from_bytes(t, "big"))),
        ("base64", "raw", base64.b64encode(t).decode().rstrip("=")),
    ]


def scan_text(password, toks, path):
    with open(path, "rb") as f:
        raw = f.read().decode("utf-8", "replace")
    # Separators cannot hide a token: compare against the text with them removed.
    filtered = {
        "raw": raw,
        "hex": re.sub(r"[^0-9a-f]", "", raw.lower()),
        "digits": re.sub(r"[^0-9]", "", raw),
    }
    found = []
    if password and password in raw:
        found.append("password")
    for t in toks:
        for name, alphabet, text in token_spellings(t):
            if text in filtered[alphabet]:
                found.append(f"session token ({name})")
    if re.search(r"[0-9]{25,}", raw):
        found.append("a number of 25 digits or more")
    return found


def parse_maps(path):
    out = []
    with open(path) as f:
        for line in f:
            parts = line.split(maxsplit=5)
            lo, hi = (int(x, 16) for x in parts[0].split("-"))
            name = parts[5].strip() if len(parts) > 5 else "[anonymous]"
            out.append((lo, hi, name))
    return out


def core_segments(core):
    """(file offset, virtual address, size) of every PT_LOAD segment of an ELF64 core."""
    phoff, = struct.unpack_from("<Q", core, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", core, 0x36)
    segs = []
    for i in range(phnum):
        p_type, _, p_offset, p_vaddr, _, p_filesz = struct.unpack_from(
            "<IIQQQQ", core, phoff + i * phentsize
        )
        if p_type == 1 and p_filesz:
            segs.append((p_offset, p_vaddr, p_filesz))
    return segs


def where(core, segs, maps, needle):
    places = []
    for m in re.finditer(re.escape(needle), core):
        off = m.start()
        for s_off, vaddr, size in segs:
            if s_off <= off < s_off + size:
                addr = vaddr + off - s_off
                name = next((n for lo, hi, n in maps if lo <= addr < hi), "?")
                places.append(f"{addr:#x} {name}")
                break
    return places


def main():
    mode, password, token_file = sys.argv[1], sys.argv[2], sys.argv[3]
    toks = tokens(token_file)
    if mode == "text":
        bad = False
        for path in sys.argv[4:]:
            found = scan_text(password, toks, path)
            for what in found:
                print(f"{path}: {what}")
            bad = bad or bool(found)
        sys.exit(1 if bad else 0)

    core_path, maps_path = sys.argv[4], sys.argv[5]
    with open(core_path, "rb") as f:
        core = f.read()
    segs, maps = core_segments(core), parse_maps(maps_path)
    serialised = f'"password":"{password}"'.encode()
    report = [
        ("serialised request", where(core, segs, maps, serialised)),
        ("password", where(core, segs, maps, password.encode())),
    ]
    for i, t in enumerate(toks):
        report.append((f"token {i + 1} raw bytes", where(core, segs, maps, t)))
    for what, places in report:
        print(f"{what}: {len(places)}" + "".join(f"\n  {p}" for p in places))
    sys.exit(1 if report[0][1] else 0)


if __name__ == "__main__":
    main()
