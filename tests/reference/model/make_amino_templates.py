#!/usr/bin/python3
# Writes model/molecule/src/amino_templates.inc: the 23 amino-acid templates of the model kit (atom
# names, hybrid codes, bonds as the template table below gives them), coordinates by RDKit: the
# glycine backbone (N, CA, C, O and the two open valences) held at glycine's own coordinates,
# ETKDG from seed 5 on (the first seed giving the L configurations), then MMFF94 (UFF where MMFF94 has no parameters) with the backbone fixed.
# Open valences are placed as hydrogens. Run with Debian's /usr/bin/python3 (python3-rdkit).
import re
from rdkit import Chem
from rdkit.Chem import AllChem
from rdkit.Geometry import Point3D

# number | name | atoms | bonds | atoms after the first six | further bonds between heavy atoms
TABLE = """
| 1 | GLY | 9 | 8 | H 1HA 2HA | - |
| 2 | ALA | 12 | 11 | H HA CB 1HB 3HB 2HB | - |
| 3 | VAL | 18 | 17 | H HA CB HB CG1 CG2 2HG2 1HG2 3HG2 2HG1 1HG1 3HG1 | CB-CG1 CB-CG2 |
| 4 | LEU | 21 | 20 | H HA CB CD1 1HB CG HG 2HB CD2 2HD2 1HD2 3HD2 2HD1 1HD1 3HD1 | CB-CG CG-CD1 CG-CD2 |
| 5 | ILE | 21 | 20 | H HA CB CG2 1HB CG1 1HG1 2HG1 CD1 1HD1 2HD1 3HD1 1HG2 2HG2 3HG2 | CB-CG2 CB-CG1 CG1-CD1 |
| 6 | SER | 13 | 12 | H HA CB OG/4 2HB 1HB HG | CB-OG |
| 7 | THR | 16 | 15 | H HA CB OG1/4 CG2 HB HG1 2HG2 1HG2 3HG2 | CB-OG1 CB-CG2 |
| 8 | CYS | 13 | 12 | H HA CB SG HG 1HB 2HB | CB-SG |
| 9 | MET | 19 | 18 | H HA CB CG 1HB 2HB 1HG 2HG SD CE 2HE 1HE 3HE | CB-CG CG-SD SD-CE |
| 10 | PHE | 22 | 22 | H HA CB CG/3 2HB 1HB CZ/3 CD1/3 CD2/3 CE2/3 CE1/3 HD1 HD2 HE2 HE1 HZ | CB-CG CG:CD2 CD2:CE2 CZ:CE2 CZ:CE1 CD1:CE1 CG:CD1 |
| 11 | TYR | 23 | 23 | H HA CB CG/3 1HB 2HB CZ/3 CD1/3 CD2/3 CE2/3 CE1/3 HD1 HD2 HE2 HE1 OH/4 HH | CB-CG CG:CD2 CD2:CE2 CZ:CE2 CZ:CE1 CD1:CE1 CG:CD1 CZ-OH |
| 12 | TRP | 26 | 27 | H HA CB CG/3 1HB 2HB CD1/3 CD2/3 HD1 NE1 CE2/3 HE1 CE3/3 CZ2/3 HZ2 CH2/3 HH2 CZ3/3 HE3 HZ3 | CB-CG CG=CD1 CG-CD2 CD1-NE1 NE1-CE2 CE2:CD2 CE2:CZ2 CD2:CE3 CZ2:CH2 CH2:CZ3 CZ3:CE3 |
| 13 | ASP | 15 | 14 | H HA CB CG/3 2HB 1HB OD2 OD1/4 HD1 | CB-CG CG=OD2 CG-OD1 |
| 14 | ASN | 16 | 15 | H HA CB 2HB 1HB CG/3 OD1 ND2 2HD2 1HD2 | CB-CG CG=OD1 CG-ND2 |
| 15 | GLU | 18 | 17 | H HA CB CG 2HB 1HB 1HG 2HG CD/3 OE2 OE1/4 HE | CB-CG CG-CD CD=OE2 CD-OE1 |
| 16 | GLN | 19 | 18 | H HA CB 2HB 1HB CG 2HG 1HG CD/3 OE1 NE2 2HE2 1HE2 | CB-CG CG-CD CD=OE1 CD-NE2 |
| 17 | ARG | 25 | 24 | H HA CB 2HB 1HB CG 2HG 1HG CD 1HD NE/4 2HD CZ/3 HE NH2 NH1/4 HH2 1HH1 2HH1 | CB-CG CG-CD CD-NE NE-CZ CZ=NH2 CZ-NH1 |
| 18 | HIS | 19 | 19 | H HA CB CG/3 2HB 1HB CD2/3 ND1 HD2 HE2 CE1/3 NE2 HE1 | CB-CG CG=CD2 CG-ND1 ND1=CE1 NE2-CE1 NE2-CD2 |
| 19 | LYS | 23 | 22 | H HA CB 2HB 1HB CG 2HG 1HG CD 1HD CE 2HD 2HE 1HE NZ/4 1HZ 2HZ | CB-CG CG-CD CD-CE CE-NZ |
| 20 | PRO | 16 | 16 | CD CB 1HB CG 2HB 2HG 1HG 1HD 2HD HA | N-CD CB-CG CG-CD |
| 21 | ASP | 14 | 13 | H HA CB CG/3 2HB 1HB OD2 OD1 | CB-CG CG=OD2 CG=OD1 |
| 22 | GLU | 17 | 16 | H HA CB CG 2HB 1HB 1HG 2HG CD/3 OE2 OE1 | CB-CG CG-CD CD=OE2 CD=OE1 |
| 23 | ARG | 26 | 25 | H HA CB 2HB 1HB CG 2HG 1HG CD 1HD NE/4 2HD CZ/3 HE NH2 NH1/4 1HH2 1HH1 2HH1 2HH2 | CB-CG CG-CD CD-NE NE-CZ CZ-NH2 CZ-NH1 |
"""

GLY = {"N": (-0.899931669, 1.064044316, 0.194741278), "CA": (-0.074738333, -0.015181063, 0.592014961),
       "C": (1.134107796, -0.121387948, -0.336852841), "O": (1.280020671, 0.653676037, -1.268010827),
       "2H": (-1.762601399, 1.290755812, 0.714154536), "HC": (1.821941871, -0.928739817, -0.083136207),
       "H": (-0.557500949, 1.575995709, -0.634558251), "1HA": (0.266675711, 0.148587667, 1.626517554),
       "2HA": (-0.652349309, -0.952561463, 0.547072315)}
ELEMENT = {"C": 6, "N": 7, "O": 8, "S": 16, "H": 1}
ORDER = {"-": 1, "=": 2, ":": 5}


def is_hydrogen(name):
    return name[0] == "H" or (name[0].isdigit() and name[1] == "H")


def relax(m, held):
    """Superposes the conformer onto glycine's backbone, puts the held atoms back exactly and
    relaxes the rest."""
    import numpy as np
    conf = m.GetConformer()
    props = AllChem.MMFFGetMoleculeProperties(m)
    P = np.array([list(conf.GetAtomPosition(k)) for k in held])
    Q = np.array([[p.x, p.y, p.z] for p in held.values()])
    pc, qc = P.mean(0), Q.mean(0)
    U, S, Vt = np.linalg.svd((P - pc).T @ (Q - qc))
    d = np.sign(np.linalg.det(U @ Vt))
    R = U @ np.diag([1, 1, d]) @ Vt
    for k in range(m.GetNumAtoms()):
        x = (np.array(list(conf.GetAtomPosition(k))) - pc) @ R + qc
        conf.SetAtomPosition(k, Point3D(*x))
    for k, p in held.items():
        conf.SetAtomPosition(k, p)
    ff = AllChem.MMFFGetMoleculeForceField(m, props) if props is not None else AllChem.UFFGetMoleculeForceField(m)
    for k in held:
        ff.AddFixedPoint(k)
    ff.Minimize(maxIts=5000)
    return True


def configurations(m):
    """CIP labels of the stereocentres, taken from the 3D coordinates."""
    c = Chem.Mol(m)
    Chem.AssignStereochemistryFrom3D(c)
    return {a.GetIdx(): a.GetProp("_CIPCode") for a in c.GetAtoms() if a.HasProp("_CIPCode")}


out = ["// Made by tests/reference/model/make_amino_templates.py (RDKit %s)." % Chem.rdBase.rdkitVersion]
for line in TABLE.strip().splitlines():
    cells = [c.strip() for c in line.strip("|").split("|")]
    number, name, natoms, nbonds, more, further = int(cells[0]), cells[1], int(cells[2]), int(cells[3]), cells[4], cells[5]
    atoms = [("N", 3), ("CA", 4), ("C", 3), ("O", 3), ("2H", 1), ("HC", 1)]
    for token in more.split():
        label, _, hyb = token.partition("/")
        if hyb:
            atoms.append((label, int(hyb)))
        elif is_hydrogen(label):
            atoms.append((label, 1))
        else:
            atoms.append((label, 4 if label[0] in "CS" else 3))
    assert len(atoms) == natoms, (name, len(atoms), natoms)
    index = {label: i for i, (label, _) in enumerate(atoms)}
    bonds = [(0, 1, 1), (1, 2, 1), (2, 3, 2), (0, 4, 1), (2, 5, 1)]
    if "CB" in index:
        bonds.append((1, index["CB"], 1))
    heavy = [l for l, _ in atoms if not is_hydrogen(l)]
    for label, _ in atoms[6:]:
        if not is_hydrogen(label):
            continue
        suffix = label.lstrip("0123456789")[1:]
        if number == 15 and label == "HE":
            target = "OE1"
        else:
            target = next(h for h in heavy if h[1:] == suffix)
        bonds.append((index[target], index[label], 1))
    if further != "-":
        for b in further.split():
            m = re.match(r"([A-Z0-9]+)([-=:])([A-Z0-9]+)", b)
            bonds.append((index[m.group(1)], index[m.group(3)], ORDER[m.group(2)]))
    assert len(bonds) == nbonds, (name, len(bonds), nbonds)
    mol = Chem.RWMol()
    for label, hyb in atoms:
        z = 1 if is_hydrogen(label) else ELEMENT[label[0]]
        a = Chem.Atom(z)
        a.SetNoImplicit(True)
        mol.AddAtom(a)
    for a, b, o in bonds:
        bt = {1: Chem.BondType.SINGLE, 2: Chem.BondType.DOUBLE, 5: Chem.BondType.AROMATIC}[o]
        mol.AddBond(a, b, bt)
        if o == 5:
            mol.GetBondBetweenAtoms(a, b).SetIsAromatic(True)
            mol.GetAtomWithIdx(a).SetIsAromatic(True)
            mol.GetAtomWithIdx(b).SetIsAromatic(True)
    # Ions and the carboxylates' two double bonds: a charge per atom from its valence, and one
    # C=O of each carboxylate taken as single for the embedding only.
    if number in (21, 22):
        c = index["CG" if number == 21 else "CD"]
        o2 = index["OD1" if number == 21 else "OE1"]
        mol.GetBondBetweenAtoms(c, o2).SetBondType(Chem.BondType.SINGLE)
        mol.GetAtomWithIdx(o2).SetFormalCharge(-1)
    if number == 23:
        mol.GetBondBetweenAtoms(index["NE"], index["CZ"]).SetBondType(Chem.BondType.DOUBLE)
        mol.GetAtomWithIdx(index["NE"]).SetFormalCharge(1)
    m = mol.GetMol()
    m.UpdatePropertyCache(strict=False)
    Chem.FastFindRings(m)
    Chem.SetHybridization(m)
    held = {index[k]: Point3D(*GLY[k]) for k in ("N", "CA", "C", "O", "2H", "HC")}
    # The L forms: the first seed from 5 on whose relaxed conformer has the natural
    # configurations (CA S, cysteine's R; the beta carbons of threonine R, of isoleucine S).
    want = {} if number == 1 else {index["CA"]: "R" if number == 8 else "S"}
    if number == 7:
        want[index["CB"]] = "R"
    if number == 5:
        want[index["CB"]] = "S"
    base = Chem.Mol(m)
    for seed in range(5, 105):
        m = Chem.Mol(base)
        if AllChem.EmbedMolecule(m, coordMap=held, randomSeed=seed, useRandomCoords=True) != 0:
            continue
        if relax(m, held) and configurations(m) == want:
            break
    else:
        raise SystemExit("no L embedding for %s" % name)
    conf = m.GetConformer()
    if number == 1:
        for k, (label, _) in enumerate(atoms):
            conf.SetAtomPosition(k, Point3D(*GLY[label]))
    rows = []
    for k, (label, hyb) in enumerate(atoms):
        z = 1 if is_hydrogen(label) else ELEMENT[label[0]]
        open_valence = 1 if label in ("2H", "HC") else 0
        p = conf.GetAtomPosition(k)
        rows.append('{"%s", %d, %d, %d, %.6f, %.6f, %.6f}' % (label, z, hyb, open_valence, p.x, p.y, p.z))
    out.append('{"%s", {%s},\n {%s}},' % (name, ", ".join(rows), ", ".join("{%d, %d, %d}" % b for b in bonds)))
open("model/molecule/src/amino_templates.inc", "w").write("\n".join(out) + "\n")
