# Benzene and pyridine geometries from RDKit (ETKDG, seed 7) and the ring centroids
# (rdMolTransforms.ComputeCentroid over the ring atoms), printed as C++ initialisers.
# Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 centres_rdkit.py
from rdkit import Chem
from rdkit.Chem import AllChem, rdMolTransforms

for name, smi in (("benzene", "c1ccccc1"), ("pyridine", "c1ccncc1"), ("aminobenzoic acid", "Nc1ccc(cc1)C(=O)O")):
    m = Chem.AddHs(Chem.MolFromSmiles(smi))
    AllChem.EmbedMolecule(m, randomSeed=7)
    conf = m.GetConformer()
    print("// %s: atoms (Z, x, y, z)" % name)
    for a in m.GetAtoms():
        p = conf.GetAtomPosition(a.GetIdx())
        print("{%d, %.17g, %.17g, %.17g}," % (a.GetAtomicNum(), p.x, p.y, p.z))
    print("// bonds (a, b, order; 0-based, Kekule)")
    Chem.Kekulize(m, clearAromaticFlags=True)
    for b in m.GetBonds():
        print("{%d, %d, %d}," % (b.GetBeginAtomIdx(), b.GetEndAtomIdx(), int(b.GetBondTypeAsDouble())))
    ring = [i for i in m.GetRingInfo().AtomRings()[0] if m.GetAtomWithIdx(i).GetAtomicNum() == 6]
    # ComputeCentroid on a conformer of only the ring carbons
    em = Chem.RWMol()
    for i in ring:
        em.AddAtom(Chem.Atom(6))
    cf = Chem.Conformer(len(ring))
    for k, i in enumerate(ring):
        cf.SetAtomPosition(k, conf.GetAtomPosition(i))
    em.AddConformer(cf)
    cen = rdMolTransforms.ComputeCentroid(em.GetConformer())
    print("// ring carbons", ring, "centroid {%.17g, %.17g, %.17g}" % (cen.x, cen.y, cen.z))
