#!/usr/bin/env python3
"""Reads and writes the stored SD set and a 100,000-atom PDB with qv_molconv, Open Babel and RDKit
in one run and prints each task's time and our ratio to the faster peer (goal: at most 1).

    PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 bench/formats_vs_peers/run.py build/formats/qv_molconv
"""
import os
import subprocess
import sys
import tempfile
import time

from rdkit import Chem, RDLogger

RDLogger.DisableLog("rdApp.*")
TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIX = os.path.join(TOP, "tests", "reference", "formats", "fixtures")


def big_pdb(path, atoms=100000):
    """Copies of the stored protein side by side until the file holds the atoms asked for."""
    lines = [l for l in open(os.path.join(FIX, "rdkit-data", "aurka_protein_2c6e.pdb")) if l.startswith(("ATOM", "HETATM"))]
    out, serial, copy = [], 0, 0
    while serial < atoms:
        for l in lines:
            if serial >= atoms:
                break
            serial += 1
            x = float(l[30:38]) + 60.0 * copy
            out.append("%s%5d%s%8.3f%s" % (l[:6], serial, l[11:30], x, l[38:]))
        copy += 1
    with open(path, "w") as f:
        f.write("".join(out) + "END\n")


def timed(fn, repeat=3):
    best = float("inf")
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t)
    return best


def main():
    molconv = sys.argv[1]
    tmp = tempfile.mkdtemp()
    pdb = os.path.join(tmp, "big.pdb")
    big_pdb(pdb)
    sd = os.path.join(FIX, "rdkit-data", "nci_props.sdf")
    tasks = []
    for name, src, fmt in (("SD set", sd, "sdf"), ("100k-atom PDB", pdb, "pdb")):
        dst = os.path.join(tmp, "out." + fmt)
        ours = timed(lambda: subprocess.run([molconv, src, dst], check=True, capture_output=True))
        ob = timed(lambda: subprocess.run(["obabel", src, "-O", dst], check=True, capture_output=True))
        if fmt == "sdf":
            def rd():
                w = Chem.SDWriter(dst)
                for m in Chem.SDMolSupplier(src, sanitize=False, removeHs=False):
                    w.write(m)
                w.close()
        else:
            def rd():
                Chem.MolToPDBFile(Chem.MolFromPDBFile(src, sanitize=False, removeHs=False), dst)
        rdk = timed(rd)
        tasks.append((name, ours, ob, rdk))
    print("%-16s %10s %10s %10s %8s" % ("read+write", "ours s", "obabel s", "rdkit s", "ratio"))
    for name, ours, ob, rdk in tasks:
        print("%-16s %10.3f %10.3f %10.3f %8.2f" % (name, ours, ob, rdk, ours / min(ob, rdk)))
    for f in os.listdir(tmp):
        os.remove(os.path.join(tmp, f))
    os.rmdir(tmp)


if __name__ == "__main__":
    main()
