#!/usr/bin/python3
"""Reference results of MOPAC run directly on drug-sized molecules, for the qv_semiemp job tests.

Geometries: RDKit (2022.09) ETKDG, seed 7, then its MMFF94 minimisation, written to six decimals;
they are stored in the table and are what the tests give qv_semiemp. Runs Debian's mopac (22.0.6)
on the input file qv_semiemp writes for them (keywords, title, blank line, one atom a line with
optimisation flags 1), keywords METHOD [1SCF] [CHARGE=n] [UHF DOUBLET] SCFCRT=1.D-10
AUX(MOS=99999,PRECISION=9) THREADS=1, and prints the C++ table
tests/e2e/semiemp/mopac_drug_reference.inc:

    /usr/bin/python3 tests/reference/semiemp/mopac_drug_reference.py > tests/e2e/semiemp/mopac_drug_reference.inc
"""
import os
import subprocess
import tempfile

from rdkit import Chem
from rdkit.Chem import AllChem

MOLECULES = [
    ("caffeine", "Cn1cnc2c1c(=O)n(C)c(=O)n2C", 1),
    ("aspirin", "CC(=O)Oc1ccccc1C(=O)O", 1),
    # P, S and Cl: each has d functions in MNDO/d.
    ("chlorophenyl_phosphorothioate", "COP(=S)(OC)Oc1ccc(Cl)cc1", 1),
    ("acetylcholine", "C[N+](C)(C)CCOC(C)=O", 1),
    ("tempo", "CC1(C)CCCC(C)(C)N1[O]", 2),
]
# (molecule, method, deck words): what the job asks for.
RUNS = [
    ("caffeine", "PM3", "SOPT"),
    ("aspirin", "AM1", "SOPT"),
    ("aspirin", "PM3", "OPT"),
    ("chlorophenyl_phosphorothioate", "MNDOD", "SOPT"),
    ("acetylcholine", "PM3", "SOPT"),
    ("tempo", "PM3", "SOPT"),
]
SYMBOLS = {1: "H", 6: "C", 7: "N", 8: "O", 15: "P", 16: "S", 17: "Cl"}


def geometry(smiles):
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    AllChem.EmbedMolecule(m, randomSeed=7)
    AllChem.MMFFOptimizeMolecule(m)
    c = m.GetConformer()
    atoms = []
    for a in m.GetAtoms():
        p = c.GetAtomPosition(a.GetIdx())
        atoms.append((a.GetAtomicNum(), float("%.6f" % p.x), float("%.6f" % p.y), float("%.6f" % p.z)))
    return Chem.GetFormalCharge(m), atoms


def parse_aux(text):
    entries, current, want = {}, None, 0
    for line in text.splitlines():
        s = line.strip()
        if s and s[0].isupper() and "=" in s:
            head, rest = s.split("=", 1)
            current = head.split(":")[0].split("[")[0]
            want = int(head.split("[")[1].split("]")[0]) if "[" in head else -1
            entries[current] = rest.split()
            continue
        if not s or s.startswith("#") or current is None:
            continue
        if want >= 0 and len(entries[current]) < want:
            entries[current] += s.split()
    return entries


def run(keywords, title, atoms):
    text = keywords + "\n" + title + "\n\n"
    for z, x, y, w in atoms:
        text += "%-2s %18.10f %d %18.10f %d %18.10f %d\n" % (SYMBOLS[z], x, 1, y, 1, w, 1)
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "job.mop"), "w") as f:
            f.write(text)
        subprocess.run(["mopac", "job.mop"], cwd=d, check=True, stdout=subprocess.DEVNULL)
        return parse_aux(open(os.path.join(d, "job.aux")).read())


def num(t):
    return float(t.replace("D", "E"))


def main():
    print("// Written by tests/reference/semiemp/mopac_drug_reference.py: mopac 22.0.6 (Debian) run directly,")
    print("// METHOD [1SCF] [CHARGE=n] [UHF DOUBLET] SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1,")
    print("// on RDKit ETKDG (seed 7) + MMFF94 geometries.")
    print("struct DrugMolecule {\n  const char* name;\n  const char* deck;  // charge, multiplicity, atoms (Angstrom)\n};")
    print("const DrugMolecule kDrugMolecules[] = {")
    stored = {}
    for name, smiles, mult in MOLECULES:
        charge, atoms = geometry(smiles)
        stored[name] = (charge, mult, atoms)
        lines = "%d %d\\n" % (charge, mult) + "".join("%d %.6f %.6f %.6f\\n" % a for a in atoms)
        print('    {"%s",\n     "%s"},' % (name, lines))
    print("};")
    print("struct DrugReference {\n  const char* molecule;\n  const char* method;\n  const char* run;")
    print("  int orbitals;                 // valence functions = orbitals\n  double heat;                  // kcal/mol")
    print("  std::vector<double> charges;  // atomic charges, atom by atom\n};")
    print("const DrugReference kDrugReference[] = {")
    for name, method, words in RUNS:
        charge, mult, atoms = stored[name]
        keys = method + (" 1SCF" if words == "SOPT" else "")
        if charge != 0:
            keys += " CHARGE=%d" % charge
        if mult == 2:
            keys += " UHF DOUBLET"
        aux = run(keys + " SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1", name, atoms)
        q = [num(v) for v in aux["ATOM_CHARGES"]]
        print('    {"%s", "%s", "%s", %d, %.10f,\n     {%s}},' % (
            name, method, words, len(aux["AO_ATOMINDEX"]), num(aux["HEAT_OF_FORMATION"][0]),
            ", ".join("%.10f" % v for v in q)))
    print("};")


main()
