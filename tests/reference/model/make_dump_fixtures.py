#!/usr/bin/python3
# Writes the model_dump fixtures: tests/reference/model/dump/NAME.xyz (RDKit ETKDG seed 7, then
# MMFF94) and dump/rdkit.txt with RDKit's answers for each: "NAME bond I J ORDER" (aromatic 5),
# "NAME rings N" (SSSR), "NAME rs I R|S" (AssignStereochemistryFrom3D + rdCIPLabeler) and
# "NAME weight W" (Descriptors.MolWt); atoms numbered from 1. And alignment pairs: QUERY.xyz, the
# heavy atoms of a second conformer (seed 11), with "QUERY onto TARGET rmsd R" from
# rdMolAlign.AlignMol over the heavy atoms in file order, and "QUERY onto TARGET match 0|1" from
# HasSubstructMatch. Tautomers: "NAME tautomer H on I J ..." for every tautomer of RDKit's
# TautomerEnumerator (MolStandardize) other than the input that keeps each carbon's hydrogen
# count, by the hetero atoms carrying hydrogens.
# Run with Debian's /usr/bin/python3 (python3-rdkit).
import os
import sys
from rdkit import Chem
from rdkit.Chem import AllChem, Descriptors
from rdkit.Chem import rdCIPLabeler, rdMolAlign
from rdkit.Chem.MolStandardize import rdMolStandardize

MOLECULES = [
    ("ethanol", "CCO"), ("acetonitrile", "CC#N"), ("acetone", "CC(=O)C"), ("benzene", "c1ccccc1"),
    ("pyridine", "c1ccncc1"), ("naphthalene", "c1ccc2ccccc2c1"), ("benzonitrile", "N#Cc1ccccc1"),
    ("cyclohexane", "C1CCCCC1"), ("L-alanine", "C[C@H](N)C(=O)O"), ("R-2-butanol", "C[C@@H](O)CC"),
    ("S-lactic-acid", "C[C@H](O)C(=O)O"), ("butanol", "CCCCO"), ("2-hydroxypyridine", "Oc1ccccn1"),
    ("4-hydroxypyridine", "Oc1ccncc1"),
]

here = os.path.dirname(os.path.abspath(__file__))
out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "dump")
os.makedirs(out_dir, exist_ok=True)
lines = ["# Made by tests/reference/model/make_dump_fixtures.py (RDKit %s: ETKDG seed 7, MMFF94)."
         % Chem.rdBase.rdkitVersion]
built = {}
for name, smiles in MOLECULES:
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    built[name] = m
    if AllChem.EmbedMolecule(m, randomSeed=7) != 0:
        sys.exit("embedding failed for " + name)
    AllChem.MMFFOptimizeMolecule(m, maxIters=2000)
    conf = m.GetConformer()
    with open(os.path.join(out_dir, name + ".xyz"), "w") as f:
        f.write("%d\n%s\n" % (m.GetNumAtoms(), name))
        for a in m.GetAtoms():
            p = conf.GetAtomPosition(a.GetIdx())
            f.write("%-2s %10.5f %10.5f %10.5f\n" % (a.GetSymbol(), p.x, p.y, p.z))
    for b in m.GetBonds():
        order = 5 if b.GetIsAromatic() else int(b.GetBondTypeAsDouble())
        i, j = sorted((b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1))
        lines.append("%s bond %d %d %d" % (name, i, j, order))
    lines.append("%s rings %d" % (name, m.GetRingInfo().NumRings()))
    Chem.AssignStereochemistryFrom3D(m)
    rdCIPLabeler.AssignCIPLabels(m)
    for a in m.GetAtoms():
        if a.HasProp("_CIPCode"):
            lines.append("%s rs %d %s" % (name, a.GetIdx() + 1, a.GetProp("_CIPCode")))
    lines.append("%s weight %.4f" % (name, Descriptors.MolWt(m)))

def hetero_h(mol):
    return tuple(a.GetIdx() + 1 for a in mol.GetAtoms() if a.GetAtomicNum() not in (1, 6) and a.GetTotalNumHs() > 0)

def carbon_h(mol):
    return tuple(a.GetTotalNumHs() for a in mol.GetAtoms() if a.GetAtomicNum() == 6)

enumerator = rdMolStandardize.TautomerEnumerator()
for name in ("2-hydroxypyridine", "4-hydroxypyridine"):
    base = Chem.RemoveHs(built[name])
    for t in enumerator.Enumerate(base):
        if carbon_h(t) == carbon_h(base) and hetero_h(t) != hetero_h(base):
            lines.append("%s tautomer H on %s" % (name, " ".join(str(i) for i in hetero_h(t))))

PAIRS = [("butanol-heavy", "butanol", "CCCCO"), ("propylamine-heavy", "butanol", "CCCN")]
for query, target, smiles in PAIRS:
    q = Chem.AddHs(Chem.MolFromSmiles(smiles))
    if AllChem.EmbedMolecule(q, randomSeed=11) != 0:
        sys.exit("embedding failed for " + query)
    AllChem.MMFFOptimizeMolecule(q, maxIters=2000)
    heavy = Chem.RemoveHs(q)
    conf = heavy.GetConformer()
    with open(os.path.join(out_dir, query + ".xyz"), "w") as f:
        f.write("%d\n%s\n" % (heavy.GetNumAtoms(), query))
        for a in heavy.GetAtoms():
            p = conf.GetAtomPosition(a.GetIdx())
            f.write("%-2s %10.5f %10.5f %10.5f\n" % (a.GetSymbol(), p.x, p.y, p.z))
    ref = built[target]
    match = ref.HasSubstructMatch(heavy)
    lines.append("%s onto %s match %d" % (query, target, int(match)))
    if match:
        amap = list(zip(range(heavy.GetNumAtoms()), ref.GetSubstructMatch(heavy)))
        lines.append("%s onto %s rmsd %.6f" % (query, target, rdMolAlign.AlignMol(Chem.Mol(heavy), ref, atomMap=amap)))
open(os.path.join(out_dir, "rdkit.txt"), "w").write("\n".join(lines) + "\n")
