#!/usr/bin/env python3
"""OpenMM per-term energies of peptides, N-methylacetamide and propanol under amber99sb.xml.

Molecules: the capped peptide ACE-ALA-SER-PHE-GLY-VAL-NME, N-methylacetamide, propanol, the
zwitterion ALA-GLY (its carboxylate drawn C(=O)O-) and the capped ACE-ARG-HID-HIE-HIP-TRP-NME
(guanidinium, the three histidine forms and indole; charge +2), the capped ACE-LYS-ASP-GLU-CYS-MET-PRO-NME
(charge -1), ACE-LYN-ASH-GLH-CYM-TYR-ASN-GLN-THR-NME (neutral forms and a thiolate), ACE-CYX-ALA-ALA-CYX-NME
(a disulfide) and the free zwitterions NARG-HID-TRP-CMET, NPRO-HIE-CYS-CLYS and NLYS-HIP-CASP.

Run: /usr/bin/python3 tests/reference/amber/amber99sb_terms.py > mechanics/params/tests/amber_openmm_terms.inc
     /usr/bin/python3 tests/reference/amber/amber99sb_terms.py --decks tests/e2e/mechanics  (amber_<name> decks)
(Debian python3-simtk, OpenMM 7.7, Reference platform; RDKit 2022.09 for the geometries).

- Geometries: RDKit ETKDGv3 (seed 0x5EED) then MMFF94 minimisation, rounded to 1e-6 A; the values
  below are computed from the rounded coordinates.
- Types: amber99sb.xml's residue templates (ACE ALA SER PHE GLY VAL NME; N-methylacetamide is
  ACE-NME; the zwitterion takes the terminal templates NALA and CGLY). Propanol has no template:
  one is added with the types of the serine side chain (CT/H1 on the carbon bearing the
  hydroxyl, CT/HC for the others, OH, HO).
- System: NoCutoff, no constraints, rigidWater off. For the van der Waals term every particle
  charge and every 1-4 charge product is set to 0, so the nonbonded energy is the Lennard-Jones
  energy with 1-4 epsilon x 0.5.
- Terms (kcal/mol): HarmonicBondForce, HarmonicAngleForce, PeriodicTorsionForce split into the
  proper torsions (a bonded chain i-j-k-l) and the impropers, NonbondedForce.
- "amber99" torsions: the same torsions with the C-N-CT-C, N-CT-C-N, CT-CT-N-C and CT-CT-C-N
  terms of gromacs-data 2022.5 amber99.ff/ffbonded.itp (parm99) in place of ff99SB's.
- The forms this system's AMBER field is built with, evaluated on the same parameters:
  torsionShift: sum of -2 k over the terms of phase 180 with periodicity 1, 3 or 4 and of phase 0
  with periodicity 2 (the four-coefficient form drops that constant); improper3: every trigonal
  centre's improper k (1 - cos 2 phi) summed over the three rows (Q, R, c, P), (R, P, c, Q),
  (P, Q, c, R), P < Q < R its outer atoms (OpenMM CustomTorsionForce); wall: eps (R*/r)^18 / 30
  over the Lennard-Jones pairs with their epsilons (1-4 ones halved), R* = 2^(1/6) sigma.
- elec and charges: the Coulomb energy of the template charges alone (Lennard-Jones zeroed, 1-4
  pairs x 1/1.2) and the charges; the decks of the peptides and N-methylacetamide carry the
  templates' atom names (ATOMLABELS) and their residues (BEGINRES), propanol's none; a deck's charge line is the
  molecule's formal charge.
"""
import io
import math
import sys

import openmm as mm
from openmm import app, unit
from rdkit import Chem
from rdkit.Chem import AllChem

KCAL = 4.184
PEPTIDE = ("[CH3:1][C:1](=[O:1])[NH:2][C@@H:2]([CH3:2])[C:2](=[O:2])[NH:3][C@@H:3]([CH2:3][OH:3])[C:3](=[O:3])"
           "[NH:4][C@@H:4]([CH2:4][c:4]1[cH:4][cH:4][cH:4][cH:4][cH:4]1)[C:4](=[O:4])[NH:5][CH2:5][C:5](=[O:5])"
           "[NH:6][C@@H:6]([CH:6]([CH3:6])[CH3:6])[C:6](=[O:6])[NH:7][CH3:7]")
RINGS = ("[CH3:1][C:1](=[O:1])[NH:2][C@@H:2]([CH2:2][CH2:2][CH2:2][NH:2][C:2](=[NH2+:2])[NH2:2])[C:2](=[O:2])"
         "[NH:3][C@@H:3]([CH2:3][c:3]1[nH:3][cH:3][n:3][cH:3]1)[C:3](=[O:3])"
         "[NH:4][C@@H:4]([CH2:4][c:4]1[n:4][cH:4][nH:4][cH:4]1)[C:4](=[O:4])"
         "[NH:5][C@@H:5]([CH2:5][c:5]1[nH:5][cH:5][nH+:5][cH:5]1)[C:5](=[O:5])"
         "[NH:6][C@@H:6]([CH2:6][c:6]1[cH:6][nH:6][c:6]2[cH:6][cH:6][cH:6][cH:6][c:6]12)[C:6](=[O:6])[NH:7][CH3:7]")
SIDE = {
    "LYS": "[CH2:{k}][CH2:{k}][CH2:{k}][CH2:{k}][NH3+:{k}]",
    "LYN": "[CH2:{k}][CH2:{k}][CH2:{k}][CH2:{k}][NH2:{k}]",
    "ASP": "[CH2:{k}][C:{k}](=[O:{k}])[O-:{k}]",
    "ASH": "[CH2:{k}][C:{k}](=[O:{k}])[OH:{k}]",
    "GLU": "[CH2:{k}][CH2:{k}][C:{k}](=[O:{k}])[O-:{k}]",
    "GLH": "[CH2:{k}][CH2:{k}][C:{k}](=[O:{k}])[OH:{k}]",
    "CYS": "[CH2:{k}][SH:{k}]",
    "CYM": "[CH2:{k}][S-:{k}]",
    "CYX": "[CH2:{k}][S:{k}]%99",
    "MET": "[CH2:{k}][CH2:{k}][S:{k}][CH3:{k}]",
    "ARG": "[CH2:{k}][CH2:{k}][CH2:{k}][NH:{k}][C:{k}](=[NH2+:{k}])[NH2:{k}]",
    "HID": "[CH2:{k}][c:{k}]1[nH:{k}][cH:{k}][n:{k}][cH:{k}]1",
    "HIE": "[CH2:{k}][c:{k}]1[n:{k}][cH:{k}][nH:{k}][cH:{k}]1",
    "HIP": "[CH2:{k}][c:{k}]1[nH:{k}][cH:{k}][nH+:{k}][cH:{k}]1",
    "TRP": "[CH2:{k}][c:{k}]1[cH:{k}][nH:{k}][c:{k}]2[cH:{k}][cH:{k}][cH:{k}][cH:{k}][c:{k}]12",
    "TYR": "[CH2:{k}][c:{k}]1[cH:{k}][cH:{k}][c:{k}]([OH:{k}])[cH:{k}][cH:{k}]1",
    "ASN": "[CH2:{k}][C:{k}](=[O:{k}])[NH2:{k}]",
    "GLN": "[CH2:{k}][CH2:{k}][C:{k}](=[O:{k}])[NH2:{k}]",
    "THR": "[C@@H:{k}]([OH:{k}])[CH3:{k}]",
    "ALA": "[CH3:{k}]",
}


def peptide(names, capped):
    """SMILES of a capped (ACE ... NME) or free (NH3+ ... COO-) chain, atom maps = residue numbers."""
    out, residues, k = "", [], 1
    if capped:
        out, residues, k = "[CH3:1][C:1](=[O:1])", ["ACE"], 2
    for i, name in enumerate(names):
        first = i == 0 and not capped
        if name == "PRO":
            out += ("[NH2+:{k}]" if first else "[N:{k}]") + "%50[C@@H:{k}]([CH2:{k}][CH2:{k}][CH2:{k}]%50)"
        else:
            out += ("[NH3+:{k}]" if first else "[NH:{k}]") + "[C@@H:{k}](" + SIDE[name] + ")"
        out = out.format(k=k) + "[C:{k}](=[O:{k}])".format(k=k)
        residues.append(("N" if first else "") + name)
        k += 1
    if capped:
        out += "[NH:{k}][CH3:{k}]".format(k=k)
        residues.append("NME")
    else:
        out += "[O-:{k}]".format(k=k - 1)
        residues[-1] = "C" + residues[-1]
    return out, residues


MOLECULES = [
    ("peptide", PEPTIDE, ["ACE", "ALA", "SER", "PHE", "GLY", "VAL", "NME"]),
    ("nma", "[CH3:1][C:1](=[O:1])[NH:2][CH3:2]", ["ACE", "NME"]),
    ("propanol", "[CH3:1][CH2:1][CH2:1][OH:1]", ["POH"]),
    ("zwitterion", "[NH3+:1][C@@H:1]([CH3:1])[C:1](=[O:1])[NH:2][CH2:2][C:2](=[O:2])[O-:2]", ["ALA", "GLY"]),
    ("rings", RINGS, ["ACE", "ARG", "HID", "HIE", "HIP", "TRP", "NME"]),
    ("charged", *peptide(["LYS", "ASP", "GLU", "CYS", "MET", "PRO"], True)),
    ("neutral", *peptide(["LYN", "ASH", "GLH", "CYM", "TYR", "ASN", "GLN", "THR"], True)),
    ("disulfide", *peptide(["CYX", "ALA", "ALA", "CYX"], True)),
    ("free_arg", *peptide(["ARG", "HID", "TRP", "MET"], False)),
    ("free_pro", *peptide(["PRO", "HIE", "CYS", "LYS"], False)),
    ("free_lys", *peptide(["LYS", "HIP", "ASP"], False)),
    ("rings_kekule", RINGS, ["ACE", "ARG", "HID", "HIE", "HIP", "TRP", "NME"]),  # rings drawn with alternating bonds
]
PROPANOL = """<ForceField><Residues><Residue name="POH">
<Atom name="C3" type="4"/><Atom name="C2" type="4"/><Atom name="C1" type="4"/><Atom name="O" type="{oh}"/>
<Atom name="H31" type="{hc}"/><Atom name="H32" type="{hc}"/><Atom name="H33" type="{hc}"/>
<Atom name="H21" type="{hc}"/><Atom name="H22" type="{hc}"/><Atom name="H11" type="{h1}"/>
<Atom name="H12" type="{h1}"/><Atom name="HO" type="{ho}"/>
<Bond atomName1="C3" atomName2="C2"/><Bond atomName1="C2" atomName2="C1"/><Bond atomName1="C1" atomName2="O"/>
<Bond atomName1="C3" atomName2="H31"/><Bond atomName1="C3" atomName2="H32"/><Bond atomName1="C3" atomName2="H33"/>
<Bond atomName1="C2" atomName2="H21"/><Bond atomName1="C2" atomName2="H22"/><Bond atomName1="C1" atomName2="H11"/>
<Bond atomName1="C1" atomName2="H12"/><Bond atomName1="O" atomName2="HO"/>
</Residue></Residues></ForceField>"""
NAMED = ("peptide", "nma", "zwitterion", "rings", "charged", "neutral", "disulfide", "free_arg", "free_pro",
         "free_lys")  # decks and references that carry residue names and atom labels
BACKBONE = [("C", "N", "CT", "C"), ("N", "CT", "C", "N"), ("CT", "CT", "N", "C"), ("CT", "CT", "C", "N")]


def geometry(smiles):
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    # atoms residue by residue, each residue's hydrogens after its heavy atoms
    order = sorted(range(m.GetNumAtoms()), key=lambda i: (residue_of(m.GetAtomWithIdx(i)), i))
    m = Chem.RenumberAtoms(m, order)
    params = AllChem.ETKDGv3()
    params.randomSeed = 0x5EED
    AllChem.EmbedMolecule(m, params)
    AllChem.MMFFOptimizeMolecule(m, maxIters=2000)
    xyz = [[round(v, 6) for v in m.GetConformer().GetAtomPosition(a.GetIdx())] for a in m.GetAtoms()]
    return m, xyz


def residue_of(a):
    return (a if a.GetAtomicNum() > 1 else a.GetNeighbors()[0]).GetAtomMapNum()


def topology(m, residues):
    top = app.Topology()
    chain = top.addChain()
    res = [top.addResidue(name, chain) for name in residues]
    atoms = []
    for a in m.GetAtoms():
        e = app.Element.getByAtomicNumber(a.GetAtomicNum())
        atoms.append(top.addAtom(e.symbol + str(a.GetIdx()), e, res[residue_of(a) - 1]))
    for b in m.GetBonds():
        top.addBond(atoms[b.GetBeginAtomIdx()], atoms[b.GetEndAtomIdx()])
    return top


def type_ids(ff):
    ids = {}
    for name, t in ff._atomTypes.items():
        ids.setdefault(t.atomClass, name)
    return ids


def parm99_backbone():
    out = {}
    for line in open("/usr/share/gromacs/top/amber99.ff/ffbonded.itp"):
        w = line.split(";")[0].split()
        if len(w) == 8 and w[4] == "9" and tuple(w[:4]) in BACKBONE:
            out.setdefault(tuple(w[:4]), []).append((int(w[7]), math.radians(float(w[5])), float(w[6])))
    return out


def energy(system, xyz, force):
    s = mm.System()
    for i in range(system.getNumParticles()):
        s.addParticle(system.getParticleMass(i))
    s.addForce(force)
    ctx = mm.Context(s, mm.VerletIntegrator(0.001), mm.Platform.getPlatformByName("Reference"))
    ctx.setPositions([mm.Vec3(*p) * 0.1 for p in xyz])
    return ctx.getState(getEnergy=True).getPotentialEnergy().value_in_unit(unit.kilojoule_per_mole) / KCAL


def copy_torsions(terms):
    f = mm.PeriodicTorsionForce()
    for (i, j, k, l), n, phase, kk in terms:
        f.addTorsion(i, j, k, l, n, phase, kk)
    return f


def shift(terms):
    total = 0.0
    for _, n, phase, k in terms:
        if (abs(phase - math.pi) < 1e-6 and n != 2) or (abs(phase) < 1e-6 and n == 2):
            total -= 2 * k / KCAL
    return total


def run(name, smiles, residues):
    m, xyz = geometry(smiles)
    ff = app.ForceField("amber99sb.xml")
    ids = type_ids(ff)
    ff.loadFile(io.StringIO(PROPANOL.format(oh=ids["OH"], hc=ids["HC"], h1=ids["H1"], ho=ids["HO"])))
    top = topology(m, residues)
    system = ff.createSystem(top, nonbondedMethod=app.NoCutoff, constraints=None, rigidWater=False)
    # the atom classes of the matched templates
    data = app.ForceField._SystemData(top)
    templates = ff._matchAllResiduesToTemplates(data, top, dict(), False)
    classes = [ff._atomTypes[data.atomType[atom]].atomClass for atom in top.atoms()]
    # the templates' atom names (PDB names), the labels a deck read from a PDB file carries
    labels = [templates[atom.residue.index].atoms[data.atomTemplateIndexes[atom]].name for atom in top.atoms()]
    bonded = {i: set() for i in range(m.GetNumAtoms())}
    for b in m.GetBonds():
        bonded[b.GetBeginAtomIdx()].add(b.GetEndAtomIdx())
        bonded[b.GetEndAtomIdx()].add(b.GetBeginAtomIdx())
    out = {}
    proper, improper = [], []
    for f in system.getForces():
        if isinstance(f, mm.HarmonicBondForce):
            out["bond"] = energy(system, xyz, mm.XmlSerializer.clone(f))
        elif isinstance(f, mm.HarmonicAngleForce):
            out["angle"] = energy(system, xyz, mm.XmlSerializer.clone(f))
        elif isinstance(f, mm.PeriodicTorsionForce):
            for t in range(f.getNumTorsions()):
                i, j, k, l, n, phase, kk = f.getTorsionParameters(t)
                row = ((i, j, k, l), n, phase.value_in_unit(unit.radian), kk.value_in_unit(unit.kilojoule_per_mole))
                chain = j in bonded[i] and k in bonded[j] and l in bonded[k]
                (proper if chain else improper).append(row)
        elif isinstance(f, mm.NonbondedForce):
            coulomb = mm.XmlSerializer.clone(f)
            charges = []
            for p in range(coulomb.getNumParticles()):
                q, sig, eps = coulomb.getParticleParameters(p)
                coulomb.setParticleParameters(p, q, sig, 0.0)
                charges.append(q.value_in_unit(unit.elementary_charge))
            for e in range(coulomb.getNumExceptions()):
                a, b, qq, sig, eps = coulomb.getExceptionParameters(e)
                coulomb.setExceptionParameters(e, a, b, qq, sig, 0.0)
            out["elec"] = energy(system, xyz, coulomb)
            out["charges"] = charges
            nb = mm.XmlSerializer.clone(f)
            lj = {}
            for p in range(nb.getNumParticles()):
                q, sig, eps = nb.getParticleParameters(p)
                nb.setParticleParameters(p, 0.0, sig, eps)
                lj[p] = (sig.value_in_unit(unit.nanometer), eps.value_in_unit(unit.kilojoule_per_mole))
            special = {}
            for e in range(nb.getNumExceptions()):
                a, b, qq, sig, eps = nb.getExceptionParameters(e)
                nb.setExceptionParameters(e, a, b, 0.0, sig, eps)
                special[(min(a, b), max(a, b))] = (sig.value_in_unit(unit.nanometer),
                                                   eps.value_in_unit(unit.kilojoule_per_mole))
            out["vdw"] = energy(system, xyz, nb)
            wall = 0.0
            for a in range(len(lj)):
                for b in range(a + 1, len(lj)):
                    if (a, b) in special:
                        sig, eps = special[(a, b)]
                    else:
                        sig, eps = 0.5 * (lj[a][0] + lj[b][0]), math.sqrt(lj[a][1] * lj[b][1])
                    if eps == 0:
                        continue
                    r = math.dist(xyz[a], xyz[b]) * 0.1
                    wall += eps * (2 ** (1 / 6) * sig / r) ** 18 / 30
            out["wall"] = wall / KCAL
    out["torsion"] = energy(system, xyz, copy_torsions(proper))
    out["torsionShift"] = shift(proper)
    out["improper"] = energy(system, xyz, copy_torsions(improper))
    three = mm.CustomTorsionForce("k*(1-cos(2*theta))")
    three.addPerTorsionParameter("k")
    for (i, j, k, l), n, phase, kk in improper:
        atoms = (i, j, k, l)
        c = next(a for a in atoms if all(b in bonded[a] for b in atoms if b != a))
        p, q, r = sorted(a for a in atoms if a != c)
        for row in ((q, r, c, p), (r, p, c, q), (p, q, c, r)):
            three.addTorsion(*row, [kk])
    out["improper3"] = energy(system, xyz, three)
    # parm99's backbone torsions in place of ff99SB's
    old = parm99_backbone()
    p99 = []
    done = set()
    for (atoms, n, phase, kk) in proper:
        key = tuple(classes[a] for a in atoms)
        pattern = key if key in old else key[::-1] if key[::-1] in old else None
        if pattern is None:
            p99.append((atoms, n, phase, kk))
        elif atoms not in done:
            done.add(atoms)
            p99 += [(atoms, pn, ph, kd) for pn, ph, kd in old[pattern]]
    out["torsion99"] = energy(system, xyz, copy_torsions(p99))
    out["torsionShift99"] = shift(p99)
    out["labels"] = labels
    return m, xyz, out


def decks(folder):
    import os
    symbols = {1: "H", 6: "C", 7: "N", 8: "O", 16: "S"}
    orders = {Chem.BondType.SINGLE: 1, Chem.BondType.DOUBLE: 2, Chem.BondType.AROMATIC: 5}
    for name, smiles, residues in MOLECULES:
        m, xyz, e = run(name, smiles, residues)
        path = os.path.join(folder, "amber_%s.qmol_Fld" % name)
        os.makedirs(path, exist_ok=True)
        with open(os.path.join(path, "input"), "w") as f:
            f.write("AMBER99=SB PURE LONGVDW\namber_%s\n%d 1\n" % (name, Chem.GetFormalCharge(m)))
            for a, p in zip(m.GetAtoms(), xyz):
                f.write("%s %.6f %.6f %.6f\n" % (symbols[a.GetAtomicNum()], *p))
            f.write("END\nBONDS\n")
            for b in m.GetBonds():
                f.write("%d %d %d\n" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1, orders[b.GetBondType()]))
            f.write("END\n")
            if name in NAMED:
                f.write("ATOMLABELS\n")
                for label in e["labels"]:
                    f.write('"%s"\n' % label)
                f.write("ENDATOMLABELS\nBEGINRES\n")
                for k, res in enumerate(residues):
                    members = [a.GetIdx() + 1 for a in m.GetAtoms() if residue_of(a) == k + 1]
                    f.write('"%s" "A"\n%d 1 0 0 0 %d\n' % (res, k + 1, len(members)))
                    named = {e["labels"][i - 1]: i for i in members}
                    if all(n in named for n in ("N", "CA", "O", "C")):
                        f.write("PEP %s %d %d %d %d\n" % (res, named["N"], named["CA"], named["O"], named["C"]))
                    else:
                        f.write("HET %s 0 0 0 0 0\n" % res)
                    for at in range(0, len(members), 12):
                        f.write("".join(" %d" % i for i in members[at:at + 12]) + "\n")
                f.write("ENDRES\n")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--decks":
        decks(sys.argv[2])
        return
    w = sys.stdout.write
    w("// Written by tests/reference/amber/amber99sb_terms.py (OpenMM 7.7 amber99sb.xml, Reference platform,\n"
      "// NoCutoff, charges zeroed; RDKit ETKDGv3 + MMFF94 geometries). kcal/mol.\n")
    for name, smiles, residues in MOLECULES:
        m, xyz, e = run(name, smiles, residues)
        if name.endswith("_kekule"):
            Chem.Kekulize(m, clearAromaticFlags=True)
        ident = "".join(w.capitalize() if i else w for i, w in enumerate(name.split("_")))
        w("const AmberReference k_%s = {\n  \"%s\",\n  {" % (ident, name))
        w(", ".join(str(a.GetAtomicNum()) for a in m.GetAtoms()))
        w("},\n  {\n")
        for p in xyz:
            w("    %.6f, %.6f, %.6f,\n" % tuple(p))
        w("  },\n  {")
        orders = {Chem.BondType.SINGLE: 1, Chem.BondType.DOUBLE: 2, Chem.BondType.AROMATIC: 5}
        w(", ".join("{%d, %d, %d}" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1, orders[b.GetBondType()])
                    for b in m.GetBonds()))
        w("},\n")
        for key in ("bond", "angle", "torsion", "torsionShift", "torsion99", "torsionShift99", "improper",
                    "improper3", "vdw", "wall", "elec"):
            w("  %.12f,  // %s\n" % (e[key], key))
        named = name in NAMED
        w("  {%s},\n" % ", ".join('"%s"' % l for l in e["labels"]) if named else "  {},\n")
        w("  {%s},\n" % ", ".join('"%s"' % r for r in residues) if named else "  {},\n")
        w("  {%s},\n" % ", ".join(str(residue_of(a) - 1) for a in m.GetAtoms()) if named else "  {},\n")
        w("  {%s},\n" % ", ".join("%.5f" % q for q in e["charges"]))
        w("};\n")


if __name__ == "__main__":
    main()
