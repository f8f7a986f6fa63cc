#!/usr/bin/python3
"""Seconds and peak memory of `qv_molconv --dump` on XYZ and PDB files of anisole copies stacked in
one place without MODEL records (6,400, 32,000 and 64,000 atoms by default), with the bonds found:
bond perception should grow in proportion to the atoms, each copy bonded within itself."""
import argparse
import os
import re
import subprocess
import tempfile
import time

# Anisole (RDKit 2022.09 ETKDG, seed 7, MMFF94-minimised).
ANISOLE = [
    ("C", -2.6854, -0.0816, -0.2288), ("O", -1.5483, -0.7629, -0.7428), ("C", -0.3239, -0.3366, -0.3065),
    ("C", 0.7620, -1.0366, -0.8394), ("C", 2.0693, -0.7051, -0.4790), ("C", 2.2984, 0.3330, 0.4204),
    ("C", 1.2207, 1.0360, 0.9565), ("C", -0.0887, 0.7030, 0.5947), ("H", -3.5764, -0.5378, -0.6709),
    ("H", -2.7571, -0.1967, 0.8578), ("H", -2.6757, 0.9752, -0.5155), ("H", 0.5864, -1.8475, -1.5419),
    ("H", 2.9047, -1.2572, -0.9007), ("H", 3.3147, 0.5941, 0.7034), ("H", 1.3987, 1.8465, 1.6587),
    ("H", -0.8993, 1.2740, 1.0340),
]


def write_xyz(path, copies):
    with open(path, "w") as f:
        f.write(f"{copies * len(ANISOLE)}\nanisole stack\n")
        for _ in range(copies):
            for s, x, y, z in ANISOLE:
                f.write(f"{s} {x:.4f} {y:.4f} {z:.4f}\n")


def write_pdb(path, copies):
    with open(path, "w") as f:
        serial = 0
        for c in range(copies):
            for s, x, y, z in ANISOLE:
                serial += 1
                name = f"{s}{serial % 100}"
                f.write(f"HETATM{serial % 100000:5d} {name:<4s} ANI A{c % 10000:4d}    "
                        f"{x:8.3f}{y:8.3f}{z:8.3f}  1.00  0.00          {s:>2s}\n")
        f.write("END\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--atoms", default="6400,32000,64000")
    args = ap.parse_args()
    program = os.path.abspath(os.path.join(args.build, "formats/qv_molconv"))
    with tempfile.TemporaryDirectory() as scratch:
        for kind, writer in (("xyz", write_xyz), ("pdb", write_pdb)):
            for atoms in (int(a) for a in args.atoms.split(",")):
                path = os.path.join(scratch, f"stack.{kind}")
                writer(path, atoms // len(ANISOLE))
                start = time.monotonic()
                run = subprocess.run(["/usr/bin/time", "-f", "%M", program, "--dump", path],
                                     capture_output=True, text=True)
                seconds = time.monotonic() - start
                bonds = re.search(r"^bonds (\d+)", run.stdout, re.M)
                peak = run.stderr.strip().splitlines()[-1] if run.stderr.strip() else "?"
                print(f"{kind} {atoms:6d} atoms: {seconds:7.2f} s, peak {int(peak) / 1024:8.1f} MB, "
                      f"bonds {bonds.group(1) if bonds else '?'}, exit {run.returncode}")


if __name__ == "__main__":
    main()
