# MMFF94 Hessian eigenvalues at the decks' geometries (RDKit, MMFF94, no cut-offs), by central
# differences of RDKit's analytic gradient (RDKit has no analytic MMFF94 Hessian).
# Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/mechanics/mmff94_hessian.py
# Prints, per deck, the eigenvalues in hartree/bohr^2, lowest first.
import numpy as np
import rdkit
from rdkit import Chem
from rdkit.Chem import rdForceFieldHelpers as ffh
from rdkit.ForceField import rdForceField  # noqa: F401 (registers the force-field classes)
from rdkit.Geometry import Point3D

DECKS = ["mmff_water", "mmff_methyl_acetate"]
HARTREE_BOHR2_PER_KCAL_ANGSTROM2 = 4.4625351458523377e-4
STEP = 1e-4  # Angstrom


def read_deck(path):
    lines = open(path).read().split("\n")
    atoms, bonds, i = [], [], 3
    while lines[i] != "END":
        s, x, y, z = lines[i].split()
        atoms.append((s, float(x), float(y), float(z)))
        i += 1
    i += 2
    while lines[i] != "END":
        a, b, o = map(int, lines[i].split())
        bonds.append((a - 1, b - 1, o))
        i += 1
    mol = Chem.RWMol()
    for s, *_ in atoms:
        mol.AddAtom(Chem.Atom(s))
    kinds = {1: Chem.BondType.SINGLE, 2: Chem.BondType.DOUBLE, 3: Chem.BondType.TRIPLE}
    for a, b, o in bonds:
        mol.AddBond(a, b, kinds[o])
    mol = mol.GetMol()
    Chem.SanitizeMol(mol)
    conf = Chem.Conformer(len(atoms))
    for k, (_, x, y, z) in enumerate(atoms):
        conf.SetAtomPosition(k, Point3D(x, y, z))
    mol.AddConformer(conf)
    return mol


def main():
    print("RDKit", rdkit.__version__)
    for name in DECKS:
        mol = read_deck("tests/e2e/mechanics/%s.qmol_Fld/input" % name)
        props = ffh.MMFFGetMoleculeProperties(mol, mmffVariant="MMFF94")
        conf = mol.GetConformer()
        x0 = [c for p in conf.GetPositions() for c in p]
        n = len(x0)

        def grad(x):
            # A force field built at x: CalcGrad(positions) of this RDKit leaves its state moved.
            for k in range(n // 3):
                conf.SetAtomPosition(k, Point3D(x[3 * k], x[3 * k + 1], x[3 * k + 2]))
            return np.array(ffh.MMFFGetMoleculeForceField(mol, props, nonBondedThresh=1000.0).CalcGrad())

        h = np.zeros((n, n))
        for k in range(n):
            xp, xm = list(x0), list(x0)
            xp[k] += STEP
            xm[k] -= STEP
            h[k] = (grad(xp) - grad(xm)) / (2 * STEP)
        h = 0.5 * (h + h.T) * HARTREE_BOHR2_PER_KCAL_ANGSTROM2
        w = np.linalg.eigvalsh(h)
        print(name, ", ".join("%.9f" % v for v in w))


if __name__ == "__main__":
    main()
