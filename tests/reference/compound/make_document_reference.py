#!/usr/bin/python3
"""Compound-document references, made once; CI needs neither gsf nor olefile.

Run from the source tree after building (gsf from libgsf-bin 1.14.50, python3-olefile 0.46):
    /usr/bin/python3 tests/reference/compound/make_document_reference.py build/formats/documents/qv_cssfile

1. peers_read_our_document.txt: the tests' molecule list exported by `qv_cssfile docsample`,
   read by olefile: every stream's path, size and CRC-32 (and `gsf cat` must read the same bytes).
2. gsf_document.ole.gz: `gsf createole` over card streams composed here, as the other edition
   fills them: a three-short settings card, atom cards that end after the coordinates, a storage
   with an Input text and no Geometry, one without a Molecule stream, names whose order differs
   with and without case, a name with ':' and '/' that a sheet rule names, given twice.
"""
import gzip, os, shutil, struct, subprocess, sys, tempfile, zlib

import olefile

HERE = os.path.dirname(os.path.abspath(__file__))


def card(tag, payload):
    return struct.pack("<II", tag, 8 + len(payload)) + payload


def text(s):
    return s.encode("cp1252") + b"\0"


def atom(label, z, x, y, zc):
    return card(0xBD000010, text(label) + struct.pack("<i5h3d", 0, z, 0, 0, 0, 0, x, y, zc))


def bond(a, b, kind):
    return card(0xBD000020, text("") + struct.pack("<bibih", 1, a, 1, b, kind))


def main():
    tool = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp()
    try:
        ours = os.path.join(work, "ours.qvd")
        subprocess.run([tool, "docsample", ours], check=True)
        o = olefile.OleFileIO(ours)
        lines = ["# The tests' list (qv_cssfile docsample) read by olefile 0.46 (and gsf cat 1.14.50): path size crc32"]
        water_input = None
        for entry in sorted(o.listdir(streams=True, storages=False)):
            name = "/".join(entry)
            data = o.openstream(entry).read()
            by_gsf = subprocess.run(["gsf", "cat", ours, name], check=True, stdout=subprocess.PIPE).stdout
            if by_gsf != data:
                sys.exit("gsf and olefile read %s differently" % name)
            lines.append("%s %d %08x" % (name, len(data), zlib.crc32(data) & 0xFFFFFFFF))
            if name == "Molecules/M0000/Input":
                water_input = data
        o.close()
        with open(os.path.join(HERE, "peers_read_our_document.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")

        src = os.path.join(work, "src")
        def put(path, data):
            p = os.path.join(src, path)
            os.makedirs(os.path.dirname(p), exist_ok=True)
            with open(p, "wb") as f:
                f.write(data)
        put("Document", card(0xBD000140, struct.pack("<3h", 1, 1, 0)))
        view = struct.pack("<16d", 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)
        put("Molecules/a/Molecule", card(0xBD0000C0, text("wa:t/er")) + card(0xBD000150, view))
        put("Molecules/a/Geometry", card(0xBD000090, struct.pack("<ii", 0x4008, 0)) +
            atom("O1", 8, 0.0, 0.0, 0.117790) + atom("H2", 1, 0.0, 0.755453, -0.471161) +
            atom("H3", 1, 0.0, -0.755453, -0.471161) + bond(0, 1, 1) + bond(0, 2, 1) +
            card(0xBD0002A0, b""))
        put("Molecules/a/Calculations", card(0xBD0000B0, text("OPT B3LYP 6-31G*") + text(" ") + struct.pack("<ii", 0, 1)))
        # The water of our export, its first line replaced.
        rest = water_input.split(b"\r\n", 1)[1]
        put("Molecules/B/Molecule", card(0xBD0000C0, text("wa:t/er")))
        put("Molecules/B/Input", b"ENERGY AM1\r\n" + rest)
        put("Molecules/c/Geometry", card(0xBD000090, struct.pack("<ii", 0x4000, 0)) + atom("C1", 6, 0.0, 0.0, 0.0))
        put("Sheet/Titles", card(0xBD0000A0, text("Energy") + text("") + text("=Energy(wa:t/er)") + struct.pack("<ii", -1, -1)))
        ole = os.path.join(work, "gsf.qvd")
        subprocess.run(["gsf", "createole", ole] + sorted(os.listdir(src)), cwd=src, check=True, stdout=subprocess.DEVNULL)
        with open(ole, "rb") as f, gzip.GzipFile(os.path.join(HERE, "gsf_document.ole.gz"), "wb", mtime=0) as g:
            g.write(f.read())
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
