#!/usr/bin/env python3
"""Seeds of the deck_reader fuzz target: the drug-sized molecules of the test fixtures (mechanics
and conformer job folders) as ab initio decks, with keyword lines of the kinds back ends take and
the ATOMLABELS and FROZEN sections the reader also reads.

Usage: make_deck_seeds.py   (writes into tests/fuzz/corpus/deck_reader)
"""
import pathlib
import re

ROOT = pathlib.Path(__file__).resolve().parents[3]
OUT = ROOT / "tests/fuzz/corpus/deck_reader"

# fixture folder, keyword line, charge and multiplicity
DECKS = [
    ("tests/e2e/mechanics/mmff_omeprazole.qmol_Fld", "RHF 6-31G* OPT PRINTLEV=2 MAXCYCLE=40", None),
    ("tests/e2e/conformers/ibuprofen.qmol_Fld", "HF 6-31G** FREQ UNITS=ANG DIRECT", None),
    ("tests/e2e/mechanics/mmff_ferrocene.qmol_Fld", "UHF 3-21G GUESS=CORE", "0 3"),
    ("tests/e2e/conformers/methylcyclohexanol.qmol_Fld", "MP2 6-31G* OPT READGEOM", "1 2"),
    ("tests/e2e/mechanics/mmff_flexible.qmol_Fld", "RHF STO-3G SOPT CONVERGE=6 NOSYMTRY", None),
]


def atoms_of(text):
    lines = text.splitlines()
    out = []
    for line in lines[3:]:
        if re.match(r"\s*(ENDCART|END)\s*$", line, re.I):
            break
        out.append(line)
    return lines[1], lines[2], out


def main():
    for folder, keywords, charge in DECKS:
        title, cm, atoms = atoms_of((ROOT / folder / "input").read_text())
        name = pathlib.Path(folder).name.split(".")[0]
        deck = [keywords, title, charge or cm] + atoms + ["ENDCART"]
        n = len(atoms)
        labels = ["ATOMLABELS"] + ['"%s%d"' % (a.split()[0].capitalize(), i + 1) for i, a in enumerate(atoms)] + ["END"]
        frozen = ["FROZEN", "".join("%5d" % k for k in range(1, n + 1, 3)), "ENDFROZEN"]
        (OUT / ("drug_" + name)).write_text("\n".join(deck + labels + frozen + ["ENDJOB"]) + "\n")


if __name__ == "__main__":
    main()
