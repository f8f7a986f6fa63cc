#!/usr/bin/python3
"""Reference overlap, kinetic and nuclear-attraction integrals from psi4 (Debian package psi4
1.3.2, MintsHelper ao_overlap / ao_kinetic / ao_potential and ExternalPotential for point
charges; puream false, units bohr, nocom, noreorient, symmetry c1). The basis of every case is
written out as a `basis` file from psi4's own shells, so both programs integrate the same
functions. Cartesian d functions are reordered to xx, yy, zz, xy, xz, yz and every function is
scaled to unit self-overlap (psi4 normalises xy, xz, yz to 1/3). Two cases repeat with
puream true, the five pure d functions reordered to z2, x2-y2, xy, xz, yz. Development time only:
    PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/basis/make_oneint_reference.py \
        > backend/abinitio/basis/tests/oneint_reference.inc
"""
import numpy as np
import psi4

psi4.core.be_quiet()
psi4.set_memory("500 MB")
SYM = {1: "H", 8: "O", 17: "CL", 6: "C"}
MOLS = {
    "water": [(8, 0.0, 0.0, 0.2217), (1, 0.0, 1.4309, -0.8867), (1, 0.0, -1.4309, -0.8867)],
    "hocl": [(8, 0.1, -0.2, 0.05), (1, 1.75, 0.3, -0.4), (17, -1.1, 2.9, 0.35)],
}
CHARGES = [(0.5, 3.0, 1.0, -2.0), (-0.8, -2.5, -3.0, 1.5)]
BASES = ["sto-3g", "6-31g*", "6-311g**"]
PURE = {("water", "6-31g*"), ("hocl", "6-311g**")}  # also with five pure d functions (puream true)
DORDER = [0, 3, 5, 1, 2, 4]
# psi4's real solid harmonics d0, d+1, d-1, d+2, d-2 are z2, xz, yz, x2-y2, xy; ours z2, x2-y2, xy, xz, yz.
PORDER = [0, 3, 4, 1, 2]
# and its pure p functions come as z, x, y.
PPORDER = [1, 2, 0]


def basis_text(bas, mol, atoms):
    out, done = [], set()
    for a in range(mol.natom()):
        z = atoms[a][0]
        if z in done:
            continue
        done.add(z)
        shells = [bas.shell(s) for s in range(bas.nshell()) if bas.shell(s).ncenter == a]
        out.append("%s %d" % (SYM[z], len(shells)))
        for sh in shells:
            out.append("%s %d" % ("SPD"[sh.am], sh.nprimitive))
            for k in range(sh.nprimitive):
                c = sh.original_coef(k)
                cols = [c, 0.0, 0.0] if sh.am == 0 else [0.0, c, 0.0] if sh.am == 1 else [0.0, 0.0, c]
                out.append("%r %r %r %r" % (sh.exp(k), cols[0], cols[1], cols[2]))
    return "\\n".join(out) + "\\n"


def reorder(bas, pure):
    idx = []
    for s in range(bas.nshell()):
        sh = bas.shell(s)
        f = sh.function_index
        if sh.am == 2:
            idx += [f + d for d in (PORDER if pure else DORDER)]
        elif sh.am == 1 and pure:
            idx += [f + d for d in PPORDER]
        else:
            idx += list(range(f, f + sh.nfunction))
    return idx


def packed(m):
    n = m.shape[0]
    return [m[i, j] for i in range(n) for j in range(i + 1)]


def arr(name, xs):
    return "const double %s[] = {%s};" % (name, ", ".join("%.17g" % x for x in xs))


print("// S, T, V (nuclei) and V (point charges) from psi4 1.3.2 MintsHelper, puream false, bohr,")
print("// no reorientation; written by tests/reference/basis/make_oneint_reference.py.")
cases = []
for mname, atoms in MOLS.items():
  for bname in BASES:
    for pure in (False, True):
        if pure and (mname, bname) not in PURE:
            continue
        geo = "units bohr\nnocom\nnoreorient\nsymmetry c1\n" + "\n".join(
            "%s %.10f %.10f %.10f" % (SYM[z].capitalize(), x, y, zz) for z, x, y, zz in atoms)
        mol = psi4.geometry(geo)
        psi4.set_options({"basis": bname, "puream": pure})
        wfn = psi4.core.Wavefunction.build(mol, psi4.core.get_global_option("BASIS"))
        bas = wfn.basisset()
        mints = psi4.core.MintsHelper(bas)
        S = np.array(mints.ao_overlap())
        T = np.array(mints.ao_kinetic())
        V = np.array(mints.ao_potential())
        ext = psi4.core.ExternalPotential()
        for q, x, y, z in CHARGES:
            ext.addCharge(q, x, y, z)  # bohr, as the molecule
        Vq = np.array(ext.computePotentialMatrix(bas))
        idx = reorder(bas, pure)
        S, T, V, Vq = (m[np.ix_(idx, idx)] for m in (S, T, V, Vq))
        nrm = 1.0 / np.sqrt(np.diag(S))
        S, T, V, Vq = (m * np.outer(nrm, nrm) for m in (S, T, V, Vq))
        tag = "%s_%s%s" % (mname, bname.replace("-", "").replace("*", "s"), "_pure" if pure else "")
        for key, m in (("S", S), ("T", T), ("V", V), ("Q", Vq)):
            print(arr("k%s_%s" % (key, tag), packed(m)))
        cases.append((tag, 1 if pure else 0, basis_text(bas, mol, atoms), atoms, S.shape[0]))
print("const OneIntCase kOneIntCases[] = {")
for tag, pure, text, atoms, n in cases:
    zs = ", ".join(str(a[0]) for a in atoms)
    xyz = ", ".join("%.10f, %.10f, %.10f" % a[1:] for a in atoms)
    print('    {"%s", %d, "%s", {%s}, {%s}, %d, kS_%s, kT_%s, kV_%s, kQ_%s},' % (tag, pure, text, zs, xyz, n, tag, tag, tag, tag))
print("};")
print("const double kPointCharges[] = {%s};" % ", ".join("%.10f" % v for c in CHARGES for v in c))
