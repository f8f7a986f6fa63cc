#!/usr/bin/env python3
"""Small peer files for the reader and writer faults tests (formats/tests/peer_files_test.cpp):
RDKit 2022.09.3 (ETKDGv3, seed 42, all hydrogens) builds each molecule and writes its PDB file;
Open Babel 3.1.1 (`obabel -isdf X.sdf -opdb` and `-omol2`) writes the others from RDKit's SD file.
stereo.smi and stereo_NAME.sdf: each molecule's SMILES as RDKit writes it and as Open Babel writes
it (`obabel -isdf -osmi`), with RDKit's 3D structure of it (a few, STEREO_SD_ONLY, the structure
alone).
drawing_NAME.sdf: RDKit's drawing (Compute2DCoords, wedged stereo bonds) of some of the stereo
molecules.
charged.txt and charged_NAME.sdf: RDKit's 3D structure of each charged molecule (metal complexes
with dative bonds written in V3000, as RDKit does) and, per line, the name and every charged atom
as index:charge (0-based, Atom.GetFormalCharge).
dna_2d.sdf: RDKit's drawing (Compute2DCoords, wedged stereo bonds) of the DNA strand ACGTACGTACGT.

    PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/formats/make_fault_fixtures.py
"""
import os
import subprocess

from rdkit import Chem
from rdkit.Chem import AllChem

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures", "faults")
MOLECULES = {
    "acetic_acid": "CC(=O)O",
    "sodium_acetate": "CC(=O)[O-].[Na+]",
    "pyridinium_chloride": "c1cc[nH+]cc1.[Cl-]",
    "glycine_zwitterion": "[NH3+]CC(=O)[O-]",
    "nitromethane": "C[N+](=O)[O-]",
    "tetramethylammonium": "C[N+](C)(C)C",
    "methyl_acetate": "COC(C)=O",
}


STEREO = {
    "E_stilbene": "C(=C/c1ccccc1)\\c1ccccc1",
    "Z_stilbene": "C(=C\\c1ccccc1)\\c1ccccc1",
    "fumaric_acid": "OC(=O)/C=C/C(=O)O",
    "maleic_acid": "OC(=O)/C=C\\C(=O)O",
    "penicillin_G": "CC1(C)S[C@@H]2[C@H](NC(=O)Cc3ccccc3)C(=O)N2[C@H]1C(=O)O",
    "testosterone": "C[C@]12CC[C@H]3[C@@H](CCC4=CC(=O)CC[C@@]34C)[C@@H]1CC[C@@H]2O",
    "trans_decalol": "O[C@@H]1CC[C@@H]2CCCC[C@H]2C1",
    "L_alanine": "C[C@@H](C(=O)O)N",
    "omeprazole": "COc1ccc2[nH]c(nc2c1)[S@@](=O)Cc1ncc(C)c(OC)c1C",
    "esomeprazole": "COc1ccc2[nH]c(nc2c1)[S@](=O)Cc1ncc(C)c(OC)c1C",
    "methyl_phenyl_sulfoxide": "C[S@](=O)c1ccccc1",
    "sulfonium": "C[S@+](CC)c1ccccc1",
    "thiolane_oxide": "C[C@@H]1CC[S@@](=O)C1",
    "tert_butanesulfinamide": "CC(C)(C)[S@@](=O)N",
    "phosphate_triester": "CO[P@](=O)(OCC)Oc1ccccc1",
    "estradiol": "C[C@]12CC[C@H]3[C@H]([C@@H]1CC[C@@H]2O)CCc4c3ccc(c4)O",
    "cholesterol": "C[C@H](CCCC(C)C)[C@H]1CC[C@@H]2[C@@]1(CC[C@H]3[C@H]2CC=C4[C@@]3(CC[C@@H](C4)O)C)C",
    "morphine": "CN1CC[C@]23[C@@H]4[C@H]1CC5=C2C(=C(C=C5)O)O[C@H]3[C@H](C=C4)O",
}

# Open Babel's SMILES writer keeps no stereo at a three-bonded P: these get their SD file alone.
STEREO_SD_ONLY = {
    "phosphine": "CC[P@@](C)c1ccc(Cl)cc1",
}


CHARGED = {
    "alanine_zwitterion": "C[C@@H](C(=O)[O-])[NH3+]",
    "betaine": "C[N+](C)(C)CC(=O)[O-]",
    "benzyltrimethylammonium": "C[N+](C)(C)Cc1ccccc1",
    "dinitrobenzene": "O=[N+]([O-])c1ccc(cc1)[N+](=O)[O-]",
    "trisodium_citrate": "[O-]C(=O)CC(O)(CC(=O)[O-])C(=O)[O-].[Na+].[Na+].[Na+]",
    "tetraamminecopper": "N->[Cu+2](<-N)(<-N)<-N",
    "cisplatin": "Cl[Pt](Cl)(<-N)<-N",
    "hexacyanoferrate": "[K+].[K+].[K+].[K+].N#C[Fe-4](C#N)(C#N)(C#N)(C#N)C#N",
}


DRAWINGS = ("omeprazole", "esomeprazole", "sulfonium", "thiolane_oxide", "phosphine", "testosterone", "estradiol",
            "cholesterol", "morphine", "penicillin_G")


def drawings():
    for name in DRAWINGS:
        smiles = STEREO.get(name) or STEREO_SD_ONLY[name]
        Chem.MolToMolFile(Chem.MolFromSmiles(smiles), os.path.join(OUT, "drawing_" + name + ".sdf"))


def charged():
    lines = []
    for name, smiles in CHARGED.items():
        m = Chem.AddHs(Chem.MolFromSmiles(smiles))
        p = AllChem.ETKDGv3()
        p.randomSeed = 42
        if AllChem.EmbedMolecule(m, p) != 0:
            p.useRandomCoords = True
            AllChem.EmbedMolecule(m, p)
        Chem.MolToMolFile(m, os.path.join(OUT, "charged_" + name + ".sdf"))
        q = ["%d:%d" % (a.GetIdx(), a.GetFormalCharge()) for a in m.GetAtoms() if a.GetFormalCharge()]
        lines.append(name + " " + " ".join(q) + "\n")
    with open(os.path.join(OUT, "charged.txt"), "w") as f:
        f.write("".join(lines))


def embedded(smiles):
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    p = AllChem.ETKDGv3()
    p.randomSeed = 42
    AllChem.EmbedMolecule(m, p)
    return m


def stereo():
    lines = []
    for name, smiles in STEREO.items():
        m = Chem.AddHs(Chem.MolFromSmiles(smiles))
        p = AllChem.ETKDGv3()
        p.randomSeed = 42
        AllChem.EmbedMolecule(m, p)
        sd = os.path.join(OUT, "stereo_" + name + ".sdf")
        Chem.MolToMolFile(m, sd)
        ob = subprocess.run(["obabel", "-isdf", sd, "-osmi"], check=True, capture_output=True, text=True).stdout.split()[0]
        lines.append("%s %s %s\n" % (name, Chem.MolToSmiles(Chem.RemoveHs(m)), ob))
    with open(os.path.join(OUT, "stereo.smi"), "w") as f:
        f.write("".join(lines))
    for name, smiles in STEREO_SD_ONLY.items():
        Chem.MolToMolFile(embedded(smiles), os.path.join(OUT, "stereo_" + name + ".sdf"))


def main():
    os.makedirs(OUT, exist_ok=True)
    stereo()
    drawings()
    charged()
    dna = Chem.MolFromSequence("ACGTACGTACGT", flavor=6)
    AllChem.Compute2DCoords(dna)
    Chem.MolToMolFile(dna, os.path.join(OUT, "dna_2d.sdf"))
    for name, smiles in MOLECULES.items():
        m = Chem.AddHs(Chem.MolFromSmiles(smiles))
        p = AllChem.ETKDGv3()
        p.randomSeed = 42
        AllChem.EmbedMolecule(m, p)
        sd = os.path.join(OUT, name + ".sdf")
        Chem.MolToMolFile(m, sd)
        Chem.MolToPDBFile(m, os.path.join(OUT, name + ".rdkit.pdb"))
        for fmt in ("pdb", "mol2"):
            subprocess.run(["obabel", "-isdf", sd, "-o" + fmt, "-O", os.path.join(OUT, name + ".obabel." + fmt)],
                           check=True, capture_output=True)


if __name__ == "__main__":
    main()
