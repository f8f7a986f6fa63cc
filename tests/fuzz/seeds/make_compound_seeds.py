#!/usr/bin/env python3
"""Seeds of the compound_file and compound_document fuzz targets from real compound files.

Usage: make_compound_seeds.py DOCSAMPLE  (the file `qv_cssfile docsample DOCSAMPLE` writes)

Copies the gsf-written document of tests/reference/compound and our own list document, and writes
damaged copies of a real file whose stream chains loop, end early, or whose declared sizes are
2^32-1 and 2^64-1, so that the search starts next to the checks of the chains.
"""
import gzip
import pathlib
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parents[3]
CORPUS = ROOT / "tests/fuzz/corpus"


def sectors(b):
    return [b[512 + 512 * i:1024 + 512 * i] for i in range((len(b) - 512) // 512)]


def fat_of(b):
    count = struct.unpack_from("<I", b, 44)[0]
    difat = struct.unpack_from("<109i", b, 76)[:count]
    fat = []
    for s in difat:
        fat += struct.unpack_from("<128i", b, 512 + 512 * s)
    return list(difat), fat


def entries(b, fat):
    out, s = [], struct.unpack_from("<i", b, 48)[0]
    seen = set()
    while s >= 0 and s not in seen:
        seen.add(s)
        for k in range(4):
            at = 512 + 512 * s + 128 * k
            name = b[at:at + 64].decode("utf-16-le", "replace").split("\0")[0]
            kind = b[at + 66]
            start, size = struct.unpack_from("<iI", b, at + 116)
            out.append((at, name, kind, start, size))
        s = fat[s]
    return out


def set_fat(b, difat, n, value):
    struct.pack_into("<i", b, 512 + 512 * difat[n // 128] + 4 * (n % 128), value)


def damaged(original):
    difat, fat = fat_of(original)
    big = [e for e in entries(original, fat) if e[2] == 2 and e[4] >= 4096 and e[3] >= 0]
    if not big:
        return {}
    at, _, _, start, size = big[0]
    out = {}
    b = bytearray(original)
    second = fat[start] if fat[start] >= 0 else start
    set_fat(b, difat, second, start)
    out["chain_loops_back"] = b
    b = bytearray(original)
    set_fat(b, difat, start, -2)
    out["chain_ends_early"] = b
    b = bytearray(original)
    struct.pack_into("<I", b, at + 120, 0xFFFFFFFF)
    out["size_2_32"] = b
    b = bytearray(original)
    struct.pack_into("<II", b, at + 120, 0xFFFFFFFF, 0xFFFFFFFF)
    out["size_2_64"] = b
    return out


def main():
    doc = pathlib.Path(sys.argv[1]).read_bytes()
    gsf_doc = gzip.decompress((ROOT / "tests/reference/compound/gsf_document.ole.gz").read_bytes())
    nested = (CORPUS / "compound_file/nested_storages_and_fat_stream").read_bytes()
    for target in ("compound_file", "compound_document"):
        (CORPUS / target / "gsf_molecule_document").write_bytes(gsf_doc)
        (CORPUS / target / "our_list_document").write_bytes(doc)
    for name, b in damaged(nested).items():
        (CORPUS / "compound_file" / name).write_bytes(bytes(b))
    for name, b in damaged(doc).items():
        (CORPUS / "compound_document" / ("list_" + name)).write_bytes(bytes(b))


if __name__ == "__main__":
    main()
