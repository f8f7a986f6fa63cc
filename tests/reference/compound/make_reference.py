#!/usr/bin/python3
"""Compound-file references, made once; CI needs neither gsf nor olefile.

Run from the source tree after building (gsf from libgsf-bin 1.14.50, python3-olefile 0.46):
    /usr/bin/python3 tests/reference/compound/make_reference.py build/formats/documents/qv_cssfile

1. gsf_streams.ole.gz: `gsf createole` over files with the tests' pattern (0, 100, 4095, 4096,
   600,000 bytes, 7 MiB, so its FAT needs DIFAT sectors; names whose order differs with and
   without case), gzipped.
2. ours_sample.ole.gz: our sample (qv_cssfile sample), read back by `gsf cat` and olefile; each
   stream must match the pattern byte for byte. peers_read_ours.txt records what they read.
"""
import gzip, hashlib, os, shutil, subprocess, sys, tempfile

import olefile

HERE = os.path.dirname(os.path.abspath(__file__))


def pattern(size, k):
    return bytes(((i * 31 + k * 7 + (i >> 8)) & 0xFF) for i in range(size))


GSF_STREAMS = [("zero", 0, 1), ("s100", 100, 2), ("s4095", 4095, 3), ("s4096", 4096, 4),
               ("Sub/big", 600000, 5), ("Sub/b1", 10, 7), ("Sub/C1", 10, 8), ("Sub/a1", 10, 10),
               ("Sub/D1", 10, 11), ("huge", 7 * 1024 * 1024, 12)]
OUR_STREAMS = [("zero", 0, 1), ("s100", 100, 2), ("s4095", 4095, 3), ("s4096", 4096, 4),
               ("Sub/big", 600000, 5), ("Sub/Inner/grown", 4096, 6), ("Sub/Inner/b1", 10, 7),
               ("Sub/Inner/C1", 10, 8)]


def main():
    tool = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp()
    try:
        src = os.path.join(work, "src")
        for name, size, k in GSF_STREAMS:
            path = os.path.join(src, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(pattern(size, k))
        ole = os.path.join(work, "gsf.ole")
        subprocess.run(["gsf", "createole", ole] + sorted(os.listdir(src)), cwd=src, check=True,
                       stdout=subprocess.DEVNULL)
        with open(ole, "rb") as f, gzip.GzipFile(os.path.join(HERE, "gsf_streams.ole.gz"), "wb", mtime=0) as g:
            g.write(f.read())

        ours = os.path.join(work, "ours.ole")
        subprocess.run([tool, "sample", ours], check=True)
        lines = ["# Our sample file (qv_cssfile sample) read by gsf 1.14.50 (gsf cat) and olefile 0.46."]
        o = olefile.OleFileIO(ours)
        for name, size, k in OUR_STREAMS:
            want = pattern(size, k)
            by_gsf = subprocess.run(["gsf", "cat", ours, name], check=True, stdout=subprocess.PIPE).stdout
            by_ole = o.openstream(name).read()
            ok = by_gsf == want and by_ole == want
            lines.append("%-18s %7d bytes  gsf %s  olefile %s  sha1 %s" % (
                name, size, "same" if by_gsf == want else "DIFFERENT", "same" if by_ole == want else "DIFFERENT",
                hashlib.sha1(want).hexdigest()))
            if not ok:
                sys.exit("a peer reads %s differently" % name)
        storages = sorted("/".join(e) for e in o.listdir(streams=False, storages=True))
        lines.append("olefile storages: " + " ".join(storages))
        o.close()
        with open(ours, "rb") as f, gzip.GzipFile(os.path.join(HERE, "ours_sample.ole.gz"), "wb", mtime=0) as g:
            g.write(f.read())
        with open(os.path.join(HERE, "peers_read_ours.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
