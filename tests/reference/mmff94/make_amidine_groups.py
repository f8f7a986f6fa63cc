#!/usr/bin/env python3
"""Writes mechanics/typing/tests/fixtures/amidine_groups.txt: cyanamides on amidine, guanidine,
amide, thioamide, aryl, sulfonyl and hydrazone nitrogens, nitro-enamines, guanidines and biguanides,
amidines, imidazoles and imidazolium ions in both tautomers, and nitriles, drug-sized ones among
them, with RDKit 2022.09 MMFF94 references: hydrogens and 3-D coordinates by RDKit (AddHs, ETKDG
seed 42, or the next seed whose embedding has no straight angle at a branched centre and flat
aromatic rings; rounded to 4 decimals), per atom RDKit's MMFF94 type and partial charge, and at those
coordinates
  E  RDKit MMFF94 per-term energies (stretch bend stretch-bend oop torsion), no cut-offs
  S  the same with mmffVariant MMFF94s
  N  RDKit MMFF94 van der Waals, electrostatic and total energies (no cut-offs), 0
Same line format as the suite fixtures.

  PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mmff94/make_amidine_groups.py \
      > mechanics/typing/tests/fixtures/amidine_groups.txt
"""
from rdkit import Chem, ForceField, RDLogger  # noqa: F401
from rdkit.Chem import AllChem, rdMolTransforms
from rdkit.Chem import rdForceFieldHelpers as ffh

RDLogger.DisableLog("rdApp.*")
TERMS = ["Bond", "Angle", "StretchBend", "Oop", "Torsion"]
MOLECULES = [
    ("cimetidine", "CN/C(=N/C#N)/NCCSCc1nc[nH]c1C"),
    ("cimetidine_cyanamide_form", "CN=C(NCCSCc1nc[nH]c1C)NC#N"),
    ("cimetidine_ring_tautomer", "CN/C(=N/C#N)/NCCSCc1[nH]cnc1C"),
    ("famotidine", "NC(N)=Nc1nc(CSCC/C(N)=N/S(N)(=O)=O)cs1"),
    ("ranitidine", "CNC(=C[N+](=O)[O-])NCCSCc1ccc(CN(C)C)o1"),
    ("ranitidinium", "CNC(=C[N+](=O)[O-])NCCSCc1ccc(C[NH+](C)C)o1"),
    ("pinacidil", "CC(C)(C)C(C)N/C(=N/C#N)Nc1ccncc1"),
    ("metiamide", "CNC(=S)NCCSCc1nc[nH]c1C"),
    ("cyanoguanidine", "NC(N)=NC#N"),
    ("dimethylcyanamide", "CN(C)C#N"),
    ("cyanamide", "NC#N"),
    ("N-cyanoacetamidine", "CC(N)=NC#N"),
    ("metformin", "CN(C)C(=N)NC(N)=N"),
    ("arginine_dipeptide", "CC(=O)N[C@@H](CCCNC(N)=[NH2+])C(=O)NC"),
    ("amiloride", "NC(=N)NC(=O)c1nc(Cl)c(N)nc1N"),
    ("benzamidinium", "NC(=[NH2+])c1ccccc1"),
    ("pentamidine", "N=C(N)c1ccc(OCCCCCOc2ccc(C(N)=N)cc2)cc1"),
    ("creatinine", "CN1CC(=O)N=C1N"),
    ("clonidine", "Clc1cccc(Cl)c1NC1=NCCN1"),
    ("tizanidine", "Clc1ccc2nsnc2c1NC1=NCCN1"),
    ("histamine", "NCCc1c[nH]cn1"),
    ("histamine_ring_tautomer", "NCCc1cnc[nH]1"),
    ("histaminium", "[NH3+]CCc1c[nH]cn1"),
    ("methylimidazolium", "Cc1c[nH]c[nH+]1"),
    ("metronidazole", "Cc1ncc([N+](=O)[O-])n1CCO"),
    ("clotrimazole", "Clc1ccccc1C(c1ccccc1)(c1ccccc1)n1ccnc1"),
    ("letrozole", "N#Cc1ccc(C(c2ccc(C#N)cc2)n2cncn2)cc1"),
    ("citalopram", "CN(C)CCCC1(c2ccc(F)cc2)OCc2cc(C#N)ccc21"),
    ("diethyl_cyanomethylphosphonate", "CCOP(=O)(CC#N)OCC"),
    ("malononitrile", "N#CCC#N"),
    ("N-cyanoacetamide", "CC(=O)NC#N"),
    ("phenylcyanamide", "N#CNc1ccccc1"),
    ("cyanothiourea", "N#CNC(=S)N"),
    ("N-ethynylacetamide", "C#CNC(C)=O"),
    ("N-cyano-N-methylmethanesulfonamide", "N#CN(C)S(=O)(=O)C"),
    ("cyanoguanidinium", "N#CNC(N)=[NH2+]"),
    ("1-cyanopyrrole", "N#CN1C=CC=C1"),
    ("formaldehyde_cyanohydrazone", "C=NNC#N"),
    ("2-pyridylcyanamide", "N#CNc1ccccn1"),
    ("N-propynylacetamidine", "CC#CNC(C)=N"),
    ("1-cyanoimidazole", "N#Cn1ccnc1"),
    ("1-cyanoindole", "N#Cn1ccc2ccccc21"),
    ("N-cyanoacetamidinium", "N#CNC(C)=[NH2+]"),
    ("tiotidine", "CN/C(=N\C#N)NCCSCc1csc(N=C(N)N)n1"),
    ("proguanil", "CC(C)NC(=N)NC(=N)Nc1ccc(Cl)cc1"),
    ("phosphocreatine", "CN(CC(=O)O)C(=N)NP(=O)(O)O"),
    ("etravirine", "Cc1cc(C#N)cc(C)c1Oc1nc(Nc2ccc(C#N)cc2)nc(N)c1Br"),
    ("cimetidinium", "CN/C(=N/C#N)/NCCSCc1[nH]c[nH+]c1C"),
    ("lamotrigine", "Nc1nnc(-c2cccc(Cl)c2Cl)c(N)n1"),
    ("acetyl-histidine-methylamide", "CC(=O)N[C@@H](Cc1c[nH]cn1)C(=O)NC"),
    ("acetyl-histidinium-methylamide", "CC(=O)N[C@@H](Cc1c[nH]c[nH+]1)C(=O)NC"),
]


def rdkit_terms(mol, variant, terms=TERMS):
    out = []
    for term in terms:
        props = ffh.MMFFGetMoleculeProperties(mol, mmffVariant=variant)
        for t in TERMS + ["VdW", "Ele"]:
            getattr(props, "SetMMFF%sTerm" % t)(term == "all" or t == term)
        ff = ffh.MMFFGetMoleculeForceField(mol, props, nonBondedThresh=100.0, ignoreInterfragInteractions=False)
        out.append(ff.CalcEnergy())
    return out


def sane(mol):
    """No straight angle at a centre of three or more bonds, aromatic rings flat: torsions over
    near-linear angles are degenerate and each program treats them its own way."""
    conf = mol.GetConformer()
    for a in mol.GetAtoms():
        nb = [n.GetIdx() for n in a.GetNeighbors()]
        if len(nb) < 3:
            continue
        for x in range(len(nb)):
            for y in range(x + 1, len(nb)):
                if rdMolTransforms.GetAngleDeg(conf, nb[x], a.GetIdx(), nb[y]) > 165:
                    return False
    for ring in mol.GetRingInfo().AtomRings():
        if not all(mol.GetAtomWithIdx(i).GetIsAromatic() for i in ring):
            continue
        n = len(ring)
        for k in range(n):
            t = rdMolTransforms.GetDihedralDeg(conf, ring[k], ring[(k + 1) % n], ring[(k + 2) % n], ring[(k + 3) % n])
            if abs(t) > 20:
                return False
    return True


def main():
    print("# amidine, guanidine, cyanamide, imidazole and nitrile groups; made by "
          "tests/reference/mmff94/make_amidine_groups.py (RDKit 2022.09 MMFF94)")
    for name, smiles in MOLECULES:
        mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
        # Seed 42, or the next seed that gives a sane embedding.
        for seed in range(42, 142):
            if AllChem.EmbedMolecule(mol, randomSeed=seed) == 0 and sane(mol):
                break
        else:
            raise SystemExit("no embedding for " + name)
        conf = mol.GetConformer()
        for i in range(mol.GetNumAtoms()):
            p = conf.GetAtomPosition(i)
            conf.SetAtomPosition(i, (round(p.x, 4), round(p.y, 4), round(p.z, 4)))
        props = ffh.MMFFGetMoleculeProperties(mol)
        if props is None:
            raise SystemExit("RDKit cannot parameterise " + name)
        types = [props.GetMMFFAtomType(i) for i in range(mol.GetNumAtoms())]
        charges = [props.GetMMFFPartialCharge(i) for i in range(mol.GetNumAtoms())]
        r94, r94s = rdkit_terms(mol, "MMFF94"), rdkit_terms(mol, "MMFF94s")
        kek = Chem.Mol(mol)
        Chem.Kekulize(kek, clearAromaticFlags=True)
        print("MOL %s %d %d" % (name, mol.GetNumAtoms(), mol.GetNumBonds()))
        for i, a in enumerate(kek.GetAtoms()):
            p = conf.GetAtomPosition(i)
            print("A %d %.6f %.6f %.6f %.6f %d %d" % (a.GetAtomicNum(), p.x, p.y, p.z, charges[i], a.GetFormalCharge(), types[i]))
        for b in kek.GetBonds():
            print("B %d %d %d" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1, int(b.GetBondTypeAsDouble())))
        print("E %.10g %.10g %.10g %.10g %.10g" % tuple(r94))
        print("S %.10g %.10g %.10g %.10g %.10g" % tuple(r94s))
        print("N %.10g %.10g %.10g 0" % tuple(rdkit_terms(mol, "MMFF94", ["VdW", "Ele", "all"])))


if __name__ == "__main__":
    main()
