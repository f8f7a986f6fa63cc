#!/usr/bin/env python3
"""Turns the MMFF94 validation suite into the compact fixtures the typing tests read.

Run with RDKit on the path:
  PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mmff94/make_fixtures.py \
      ../shared/mmff94 mechanics/typing/tests/fixtures
Bonds and charges come from the mol2 files, coordinates from MMFF94.mmd, formal charges from the
fc_* files, per-term energies from the *_bmin.log files (MMFF94s: its own .mmd, log and
dative mol2), the totals of the molecules whose two .energies totals differ by 1e-4 or more (the files star
them: charge shared by three atoms, single-precision charges in the log) from their first column, and types from RDKit's GetMMFFAtomType on the
mol2 (0 where RDKit cannot sanitise the molecule).
Output per form: MOL name atoms bonds / A z x y z charge formal type / B a b order /
E stretch bend stretch-bend oop torsion / N van-der-Waals electrostatic total starred (kcal/mol).
"""
import os
import re
import sys

from rdkit import Chem, RDLogger
from rdkit import ForceField  # noqa: F401  (registers the property class)
from rdkit.Chem import rdForceFieldHelpers as ffh

RDLogger.DisableLog("rdApp.*")
Z = {"H": 1, "C": 6, "N": 7, "O": 8, "F": 9, "Si": 14, "P": 15, "S": 16, "Cl": 17, "Br": 35, "I": 53,
     "Fe": 26, "Li": 3, "Na": 11, "K": 19, "Zn": 30, "Ca": 20, "Cu": 29, "Mg": 12}


def mol2_blocks(path):
    text = open(path).read()
    for block in text.split("@<TRIPOS>MOLECULE")[1:]:
        yield "@<TRIPOS>MOLECULE" + block


def parse_mol2(block):
    lines = block.splitlines()
    name = lines[1].strip()
    atoms, bonds, sect = [], [], None
    for l in lines:
        if l.startswith("@<TRIPOS>"):
            sect = l[9:].strip()
            continue
        w = l.split()
        if sect == "ATOM" and len(w) >= 9:
            sym = re.match(r"[A-Za-z]+", w[5].split(".")[0]).group(0)
            atoms.append((w[1], Z[sym.capitalize()], float(w[8])))
        elif sect == "BOND" and len(w) >= 4:
            order = {"1": 1, "2": 2, "3": 3, "am": 1, "ar": 5}[w[3]]
            bonds.append((int(w[1]), int(w[2]), order))
    return name, atoms, bonds


def parse_mmd(path):
    out, lines, i = {}, open(path).read().splitlines(), 0
    while i < len(lines):
        head = lines[i].split()
        n = int(head[0])
        name = re.match(r"\[([^,\]]+)", head[1]).group(1)
        xyz = []
        for l in lines[i + 1:i + 1 + n]:
            w = l.split()
            xyz.append((float(w[13]), float(w[14]), float(w[15])))
        out[name] = xyz
        i += n + 1
    return out


def parse_fc(path):
    out, mol = {}, None
    for l in open(path):
        m = re.match(r"Molecule (\S+)", l)
        if m:
            mol = m.group(1)
            out[mol] = {}
        m = re.match(r"Atom (\S+), formal charge = (\S+)", l)
        if m and mol:
            out[mol][m.group(1)] = float(m.group(2))
    return out


def parse_bmin(path):
    out, name, terms = {}, None, {}
    keys = {"Stretch": "s", "Bend": "b", "Stretch-bend": "sb", "Out-of-Plane": "o", "Proper Torsion": "t",
            "Electrostatic": "q", "Van der Waals": "v", "Total Energy (kcal/mol)": "e"}
    for l in open(path):
        m = re.match(r"\s+\[([^,\]]+),", l)
        if m:
            name = m.group(1)
            terms = {}
            out[name] = terms
            continue
        m = re.match(r"\s*([A-Za-z /()-]+?)\s*=\s+(-?[0-9.]+D[+-][0-9]+)", l)
        if m and name and m.group(1) in keys:
            terms[keys[m.group(1)]] = float(m.group(2).replace("D", "E"))
    return out


def parse_starred(path):
    out = {}
    for l in open(path):
        w = l.split()
        # The files' own criterion for a star: the two totals 1e-4 or more apart (the MMFF94s
        # listing leaves some such molecules unmarked).
        try:
            opt, bmin = float(w[1]), float(w[2])
        except (IndexError, ValueError):
            continue
        if len(w) in (3, 4) and (w[-1] == "*" or abs(opt - bmin) >= 1e-4 - 1e-9):
            out[w[0]] = opt
    return out


def main():
    suite, outdir = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    forms = [("hypervalent", "MMFF94", "MMFF94.fc_hypervalent"), ("dative", "MMFF94", "MMFF94.fc_dative"),
             ("mmff94s", "MMFF94s", None)]
    for form, ff, fcfile in forms:
        coords = parse_mmd(os.path.join(suite, f"{ff}.mmd"))
        energies = parse_bmin(os.path.join(suite, f"{ff}_bmin.log"))
        fc = parse_fc(os.path.join(suite, fcfile)) if fcfile else {}
        starred = parse_starred(os.path.join(suite, f"{ff}.energies"))
        mol2 = f"{ff}_{form}.mol2" if form != "mmff94s" else "MMFF94s_dative.mol2"
        out = [f"# {ff} validation suite, {form} form; made by tests/reference/mmff94/make_fixtures.py"]
        for block in mol2_blocks(os.path.join(suite, mol2)):
            name, atoms, bonds = parse_mol2(block)
            if name not in coords or name not in energies:
                continue
            types = [0] * len(atoms)
            mol = Chem.MolFromMol2Block(block, removeHs=False)
            if mol is not None:
                props = ffh.MMFFGetMoleculeProperties(mol)
                if props is not None:
                    types = [props.GetMMFFAtomType(i) for i in range(mol.GetNumAtoms())]
            e = energies[name]
            out.append(f"MOL {name} {len(atoms)} {len(bonds)}")
            for (label, z, q), (x, y, w), t in zip(atoms, coords[name], types):
                out.append(f"A {z} {x:.6f} {y:.6f} {w:.6f} {q:.4f} {fc.get(name, {}).get(label, 0.0):g} {t}")
            for a, b, o in bonds:
                out.append(f"B {a} {b} {o}")
            out.append("E %.10g %.10g %.10g %.10g %.10g" % (e.get("s", 0), e.get("b", 0), e.get("sb", 0),
                                                         e.get("o", 0), e.get("t", 0)))
            out.append("N %.10g %.10g %.10g %d" % (e.get("v", 0), e.get("q", 0), starred.get(name, e.get("e", 0)),
                                                  name in starred))
        with open(os.path.join(outdir, f"suite_{form}.txt"), "w") as f:
            f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
