#!/usr/bin/env python3
"""Writes params.AMBERRES, the AMBER ff99SB residue charges, from gromacs-data's amber99sb.ff.

Usage: make_amber_residues.py [aminoacids.rtp] > data/params/params.AMBERRES
Source (Debian bookworm): gromacs-data 2022.5, /usr/share/gromacs/top/amber99sb.ff/aminoacids.rtp
(the ff99SB residue libraries: standard, N-terminal N... and C-terminal C... amino acids, the ACE,
NME, NHE and NH2 caps, water HOH, ions).

One line per atom, residue by residue in the source's order:
    residue  atom  type  charge  heavy
where heavy is the atom a hydrogen is bonded to in the residue ("-" for the other atoms); the
mechanics library matches heavy atoms by name and hydrogens by that atom, since the libraries
give the hydrogens of one atom one charge.
"""
import sys

SOURCE = "/usr/share/gromacs/top/amber99sb.ff/aminoacids.rtp"


def residues(path):
    out, name, part = [], None, None
    for raw in open(path):
        line = raw.split(";")[0].strip()
        if not line:
            continue
        if line.startswith("[") and line.endswith("]"):
            word = line[1:-1].strip()
            if word in ("atoms", "bonds", "impropers", "dihedrals", "angles", "exclusions", "cmap"):
                part = word
            elif word == "bondedtypes":
                name, part = None, None
            else:
                name, part = word, None
                out.append((name, [], []))
            continue
        if name is None:
            continue
        w = line.split()
        if part == "atoms":
            out[-1][1].append((w[0], w[1], float(w[2])))
        elif part == "bonds":
            out[-1][2].append((w[0], w[1]))
    return out


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else SOURCE
    lines = ["# AMBER ff99SB residue charges for the AMBER force field.",
             "# Converted by data/params/make_amber_residues.py from Debian gromacs-data 2022.5",
             "# (amber99sb.ff/aminoacids.rtp); see data/README.md.",
             "# residue atom type charge heavy-atom-of-a-hydrogen"]
    for name, atoms, bonds in residues(src):
        names = {a[0] for a in atoms}
        for atom, kind, charge in atoms:
            heavy = "-"
            if kind.startswith("H"):  # the AMBER hydrogen types: H, HC, H1..H5, HA, HP, HO, HS, HW
                for a, b in bonds:
                    other = b if a == atom else a if b == atom else None
                    if other in names:
                        heavy = other
                        break
            lines.append("%-5s %-5s %-3s %9.5f %s" % (name, atom, kind, charge, heavy))
    sys.stdout.write("\n".join(lines) + "\n")


main()
