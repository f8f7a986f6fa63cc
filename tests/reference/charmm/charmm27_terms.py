#!/usr/bin/env python3
"""OpenMM per-term energies of lipid-like molecules under CHARMM27 (gromacs-data's charmm27.ff).

Run: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/charmm/charmm27_terms.py \
         > mechanics/params/tests/charmm_openmm_terms.inc
     PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/charmm/charmm27_terms.py \
         --decks tests/e2e/mechanics   (charmm_<name> decks, "CHARMM PURE LONGVDW"; the total each
         prints is its single-point energy in the built forms, bondBuilt + vdwPlain14 + wall)
(Debian python3-simtk, OpenMM 7.7, Reference platform, GromacsTopFile over
/usr/share/gromacs/top/charmm27.ff of gromacs-data 2022.5; RDKit 2022.09 for the geometries.)

- Molecules: the residues GPE, PCGL, SDS (with a sodium ion), PALM, OLEO, DHA and LPPC of
  charmm27.ff/lipids.rtp, drawn as a chemist draws them (C=O, P=O, S=O double bonds, charged O-,
  N+), from the SMILES below; the sodium ion sits 2.4 A out from a sulfate oxygen, along its bond. OLEO and DHA lack their C1-O2 bond in the file; it is added.
- Types: the residue's own types, each RDKit atom matched to the residue's atom by graph
  isomorphism (networkx, elements on the nodes).
- Geometries: RDKit ETKDGv3 (seed 0x5EED) then MMFF94 minimisation, rounded to 1e-6 A.
- System: a topology file with the residue's types, charge 0 on every atom, the bonds and the 1-4
  pairs (CHARMM27's pair types), read by GromacsTopFile; NoCutoff, no constraints.
- Terms (kcal/mol): HarmonicBondForce (bond); NonbondedForce, charges zero (vdw: Lennard-Jones with
  CHARMM27's own 1-4 values).
- The forms this system's CHARMM field is built with, on the same parameters: bondBuilt, the
  cubic-quartic stretch (Kb/2) dr^2 (1 - 2 dr + 7/3 dr^2), dr in A (CHARMM's is Kb dr^2);
  vdwPlain14, the Lennard-Jones energy with the plain values on the 1-4 pairs too; wall,
  eps (R*/r)^18 / 30 over the same pairs (R* = 2^(1/6) sigma, eps and sigma combined as CHARMM does).
"""
import math
import re
import sys
import tempfile

import networkx as nx
from networkx.algorithms import isomorphism
import openmm as mm
from openmm import app, unit
from rdkit import Chem
from rdkit.Chem import AllChem

KCAL = 4.184
FF = "/usr/share/gromacs/top"
MOLECULES = [
    ("gpe", "GPE", "[NH3+]CCOP(=O)([O-])OCC(O)CO"),
    ("pcgl", "PCGL", "C[N+](C)(C)CCOP(=O)([O-])OCC(O)CO"),
    ("sds", "SDS", "CCCCCCCCCCCCOS(=O)(=O)[O-].[Na+]"),
    ("palmitate", "PALM", "CCCCCCCCCCCCCCCC(=O)[O-]"),
    ("oleate", "OLEO", "CCCCCCCC/C=C\\CCCCCCCC(=O)[O-]"),
    ("dha", "DHA", "CC/C=C\\C/C=C\\C/C=C\\C/C=C\\C/C=C\\C/C=C\\CCC(=O)[O-]"),
    ("lppc", "LPPC", "C[N+](C)(C)CCOP(=O)([O-])OCCCOC(=O)CCCCCCCCCCC"),
]
ELEMENT = {"C": 6, "H": 1, "O": 8, "N": 7, "P": 15, "S": 16, "SOD": 11}


def residues():
    text = open(FF + "/charmm27.ff/lipids.rtp").read()
    parts = re.split(r"^\[ (\w+) \]\s*$", text, flags=re.M)
    out = {}
    for name, body in zip(parts[1::2], parts[2::2]):
        sec = re.split(r"^\s*\[ (\w+) \]\s*$", body, flags=re.M)
        d = {k: [l.split(";")[0].split() for l in v.splitlines() if l.split(";")[0].strip()]
             for k, v in zip(sec[1::2], sec[2::2])}
        if "atoms" in d:
            out[name] = ([(a[0], a[1]) for a in d["atoms"]], [tuple(b[:2]) for b in d.get("bonds", [])])
    return out


def element_of(t):
    return ELEMENT.get(t, ELEMENT.get(t[0]))


def residue_graph(atoms, bonds):
    g = nx.Graph()
    for name, t in atoms:
        g.add_node(name, z=element_of(t), type=t)
    g.add_edges_from(bonds)
    for name, t in atoms:  # a carboxylate oxygen the file leaves unbonded joins its CL carbon
        if g.degree(name) == 0 and t == "OCL":
            g.add_edge(name, next(n for n, tt in atoms if tt == "CL"))
    return g


def geometry(smiles):
    m = Chem.AddHs(Chem.MolFromSmiles(smiles))
    p = AllChem.ETKDGv3()
    p.randomSeed = 0x5EED
    AllChem.EmbedMolecule(m, p)
    AllChem.MMFFOptimizeMolecule(m, maxIters=2000)
    Chem.Kekulize(m, clearAromaticFlags=True)
    conf = m.GetConformer()
    for ion in (a for a in m.GetAtoms() if a.GetDegree() == 0):
        # a free ion 2.4 A out from the anion's charged oxygen, along its bond
        o = next(a for a in m.GetAtoms() if a.GetFormalCharge() < 0)
        centre = conf.GetAtomPosition(o.GetNeighbors()[0].GetIdx())
        out = conf.GetAtomPosition(o.GetIdx()) - centre
        out.Normalize()
        conf.SetAtomPosition(ion.GetIdx(), conf.GetAtomPosition(o.GetIdx()) + out * 2.4)
    xyz = [[round(v, 6) for v in m.GetConformer().GetAtomPosition(i)] for i in range(m.GetNumAtoms())]
    return m, xyz


def types_of(m, atoms, bonds, extra):
    g = residue_graph(atoms, bonds)
    mg = nx.Graph()
    for a in m.GetAtoms():
        if a.GetDegree() > 0:
            mg.add_node(a.GetIdx(), z=a.GetAtomicNum())
    mg.add_edges_from((b.GetBeginAtomIdx(), b.GetEndAtomIdx()) for b in m.GetBonds())
    gm = isomorphism.GraphMatcher(mg, g, node_match=lambda x, y: x["z"] == y["z"])
    match = next(gm.isomorphisms_iter())
    out = []
    for a in m.GetAtoms():
        out.append(g.nodes[match[a.GetIdx()]]["type"] if a.GetIdx() in match else extra[a.GetSymbol()])
    return out


def pairs14(m):
    n = m.GetNumAtoms()
    dist = Chem.GetDistanceMatrix(m)
    return [(i, j) for i in range(n) for j in range(i + 1, n) if dist[i][j] == 3]


def topology_file(m, types):
    lines = ['#include "charmm27.ff/forcefield.itp"', "", "[ moleculetype ]", "MOL 3", "", "[ atoms ]"]
    for i, (a, t) in enumerate(zip(m.GetAtoms(), types)):
        lines.append("%d %s 1 MOL %s%d 1 0.0 %.4f" % (i + 1, t, a.GetSymbol(), i + 1, a.GetMass()))
    lines += ["", "[ bonds ]"] + ["%d %d 1" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1) for b in m.GetBonds()]
    lines += ["", "[ pairs ]"] + ["%d %d 1" % (i + 1, j + 1) for i, j in pairs14(m)]
    lines += ["", "[ system ]", "reference", "", "[ molecules ]", "MOL 1", ""]
    return "\n".join(lines)


def energy(system, xyz, force):
    s = mm.System()
    for i in range(system.getNumParticles()):
        s.addParticle(system.getParticleMass(i))
    s.addForce(mm.XmlSerializer.clone(force))
    ctx = mm.Context(s, mm.VerletIntegrator(0.001), mm.Platform.getPlatformByName("Reference"))
    ctx.setPositions([mm.Vec3(*p) * 0.1 for p in xyz])
    return ctx.getState(getEnergy=True).getPotentialEnergy().value_in_unit(unit.kilojoule_per_mole) / KCAL


def terms(m, xyz, types):
    with tempfile.NamedTemporaryFile("w", suffix=".top") as f:
        f.write(topology_file(m, types))
        f.flush()
        top = app.GromacsTopFile(f.name, includeDir=FF)
        system = top.createSystem(nonbondedMethod=app.NoCutoff, constraints=None)
    bonds = nb = None
    for force in system.getForces():
        if isinstance(force, mm.HarmonicBondForce):
            bonds = force
        elif isinstance(force, mm.NonbondedForce):
            nb = force
    built = mm.CustomBondForce("0.25*k*(r-r0)^2*(1-2*d+7/3*d^2); d=10*(r-r0)")
    built.addPerBondParameter("r0")
    built.addPerBondParameter("k")
    for b in range(bonds.getNumBonds()):
        i, j, r0, k = bonds.getBondParameters(b)
        built.addBond(i, j, [r0, k])
    out = {"bond": energy(system, xyz, bonds), "bondBuilt": energy(system, xyz, built)}
    nb.setNonbondedMethod(mm.NonbondedForce.NoCutoff)
    out["vdw"] = energy(system, xyz, nb)
    plain = mm.XmlSerializer.clone(nb)
    wall = mm.CustomBondForce("eps*(2^(1/6)*sig/r)^18/30")
    wall.addPerBondParameter("sig")
    wall.addPerBondParameter("eps")
    lj = [(q, sg.value_in_unit(unit.nanometer), ep.value_in_unit(unit.kilojoule_per_mole))
          for q, sg, ep in (plain.getParticleParameters(i) for i in range(plain.getNumParticles()))]
    mix = lambda i, j: (0.5 * (lj[i][1] + lj[j][1]), math.sqrt(lj[i][2] * lj[j][2]))
    excluded = set()
    for e in range(plain.getNumExceptions()):
        i, j, q, sig, eps = plain.getExceptionParameters(e)
        if eps.value_in_unit(unit.kilojoule_per_mole) != 0:
            s, ep = mix(i, j)
            plain.setExceptionParameters(e, i, j, 0.0, s, ep)
        else:
            excluded.add((min(i, j), max(i, j)))
    n = plain.getNumParticles()
    for i in range(n):
        for j in range(i + 1, n):
            if (i, j) not in excluded:
                s, ep = mix(i, j)
                wall.addBond(i, j, [s, ep])
    out["vdwPlain14"] = energy(system, xyz, plain)
    out["wall"] = energy(system, xyz, wall)
    return out


def camel(name):
    return "k_" + name


def decks(folder):
    import os
    lib = residues()
    symbols = {1: "H", 6: "C", 7: "N", 8: "O", 11: "Na", 15: "P", 16: "S"}
    orders = {Chem.BondType.SINGLE: 1, Chem.BondType.DOUBLE: 2}
    for name, res, smiles in MOLECULES:
        m, xyz = geometry(smiles)
        atoms, bonds = lib[res]
        e = terms(m, xyz, types_of(m, atoms, bonds, {"Na": "SOD"}))
        path = os.path.join(folder, "charmm_%s.qmol_Fld" % name)
        os.makedirs(path, exist_ok=True)
        with open(os.path.join(path, "input"), "w") as f:
            f.write("CHARMM PURE LONGVDW\ncharmm_%s\n%d 1\n" % (name, Chem.GetFormalCharge(m)))
            for a, p in zip(m.GetAtoms(), xyz):
                f.write("%s %.6f %.6f %.6f\n" % (symbols[a.GetAtomicNum()], *p))
            f.write("END\nBONDS\n")
            for b in m.GetBonds():
                f.write("%d %d %d\n" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1, orders[b.GetBondType()]))
            f.write("END\n")
        print("%s %.7f" % (name, e["bondBuilt"] + e["vdwPlain14"] + e["wall"]))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--decks":
        decks(sys.argv[2])
        return
    lib = residues()
    w = sys.stdout.write
    w("// Written by tests/reference/charmm/charmm27_terms.py (OpenMM 7.7 GromacsTopFile over gromacs-data\n"
      "// 2022.5 charmm27.ff, Reference platform, NoCutoff, charges zero; types from lipids.rtp; RDKit\n"
      "// ETKDGv3 + MMFF94 geometries). kcal/mol.\n")
    for name, res, smiles in MOLECULES:
        m, xyz = geometry(smiles)
        atoms, bonds = lib[res]
        types = types_of(m, atoms, bonds, {"Na": "SOD"})
        e = terms(m, xyz, types)
        w("const CharmmReference %s = {\n  \"%s\",\n" % (camel(name), name))
        w("  {%s},\n" % ", ".join(str(a.GetAtomicNum()) for a in m.GetAtoms()))
        w("  {\n%s\n  },\n" % ",\n".join("    %.6f, %.6f, %.6f" % tuple(p) for p in xyz))
        orders = {Chem.BondType.SINGLE: 1, Chem.BondType.DOUBLE: 2, Chem.BondType.TRIPLE: 3}
        w("  {%s},\n" % ", ".join("{%d, %d, %d}" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1,
                                                   orders[b.GetBondType()]) for b in m.GetBonds()))
        w("  {%s},\n" % ", ".join('"%s"' % t for t in types))
        w("  %.9f, %.9f, %.9f, %.9f, %.9f,\n};\n" % (e["bond"], e["bondBuilt"], e["vdw"], e["vdwPlain14"], e["wall"]))


main()
