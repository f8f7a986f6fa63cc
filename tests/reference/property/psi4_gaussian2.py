#!/usr/bin/python3
# Writes backend/property/tests/psi4_g2_reference.inc: psi4 1.3.2 energy('gaussian-2') of H2O, CH4,
# NH3 and HF (its G1 and G2 0 K energies and scaled zero-point energy), and the component energies
# of the recipes at psi4's final MP2(full)/6-31G(d) geometry: HF, MP2, MP4 and QCISD(T) in
# 6-311G(d,p); MP2 and MP4 in 6-311+G(d,p) and 6-311G(2df,p); MP2 in 6-311+G(3df,2p); frozen core
# as psi4's recipe freezes it; thermal terms from psi4's HF/6-31G(d) frequency step (its printed table).
# Run from the repository root:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/property/psi4_gaussian2.py
import re

import psi4

INC = "backend/property/tests/psi4_g2_reference.inc"
MOLS = {
    "water": "O\nH 1 0.96\nH 1 0.96 2 104.5",
    "methane": "C 0 0 0\nH 0.63 0.63 0.63\nH -0.63 -0.63 0.63\nH -0.63 0.63 -0.63\nH 0.63 -0.63 -0.63",
    "ammonia": "N 0 0 0.117\nH 0 0.94 -0.273\nH 0.8140638 -0.47 -0.273\nH -0.8140638 -0.47 -0.273",
    "hydrogen_fluoride": "F\nH 1 0.92",
}
K = psi4.constants.hartree2kcalmol
out = ["// Written by tests/reference/property/psi4_gaussian2.py (psi4 1.3.2 energy('gaussian-2'), settings there)."]
psi4.set_memory("2 GB")
for name, zmat in MOLS.items():
    log = "/tmp/psi4_g2_%s.out" % name
    psi4.core.set_output_file(log, False)
    psi4.core.clean()
    psi4.core.clean_options()
    mol = psi4.geometry(zmat)
    psi4.set_options({"reference": "rhf", "e_convergence": 1e-10, "d_convergence": 1e-8})
    psi4.energy("gaussian-2", molecule=mol)
    g1 = psi4.variable("G1 TOTAL ENERGY")
    g2 = psi4.variable("G2 TOTAL ENERGY")
    text = open(log).read()
    zpe = float(re.findall(r"E\(ZPE\):\s+(-?[0-9.]+)", text)[-1])
    natoms = mol.natom()

    def eh(term):  # the last thermochemistry line of the term, in Eh, as kcal/mol
        pat = term + r"\s+-?[0-9.]+ \[kcal/mol\]\s+-?[0-9.]+ \[kJ/mol\]\s+(-?[0-9.]+) \[Eh\]"
        return float(re.findall(pat, text)[-1]) * K

    # The vibrational energy holds the (scaled) zero-point energy and the thermal part of the frequencies.
    vib = zpe * K + eh("Vibrational E") - eh("Vibrational ZPE")
    trans = eh("Translational E")
    rot = eh("Rotational E")
    rt = eh("Correction H") - eh("Correction E")
    comp = {}
    psi4.set_options({"scf_type": "pk", "freeze_core": True, "mp2_type": "conv"})
    psi4.core.set_local_option("FNOCC", "COMPUTE_MP4_TRIPLES", True)
    psi4.set_options({"basis": "6-311G(d_p)"})
    psi4.core.clean()
    psi4.energy("qcisd(t)", molecule=mol)
    comp["hf"] = psi4.variable("SCF TOTAL ENERGY")
    comp["qci"] = psi4.variable("QCISD(T) TOTAL ENERGY")
    comp["mp4"] = psi4.variable("MP4 TOTAL ENERGY")
    comp["mp2"] = psi4.variable("MP2 TOTAL ENERGY")
    for basis, tag in (("6-311+G(d_p)", "plus"), ("6-311G(2df_p)", "2df")):
        psi4.set_options({"basis": basis})
        psi4.core.clean()
        psi4.energy("mp4", molecule=mol)
        comp["mp4" + tag] = psi4.variable("MP4 TOTAL ENERGY")
        comp["mp2" + tag] = psi4.variable("MP2 TOTAL ENERGY")
    psi4.set_options({"basis": "6-311+G(3df_2p)"})
    psi4.core.clean()
    psi4.energy("mp2", molecule=mol)
    comp["mp2big"] = psi4.variable("MP2 TOTAL ENERGY")
    zs = [int(mol.Z(i)) for i in range(natoms)]
    out.append("const Psi4G2 k_%s = {" % name)
    out.append("  {%s}," % ", ".join(str(z) for z in zs))
    out.append("  %.10f, %.10f, %.10f,  // G1 and G2 0 K energies, scaled ZPE (Eh)" % (g1, g2, zpe))
    out.append("  {%.6f, %.6f, %.6f, %.6f, %.6f},  // GX_THERMO kcal/mol" % (zpe * K, vib, trans, rot, rt))
    out.append("  {%s}," % ", ".join("%.10f" % comp[k] for k in
                                    ("hf", "mp2", "mp4", "mp2plus", "mp4plus", "mp22df", "mp42df",
                                     "qci", "mp2big")))
    out.append("};")
    print(name, g1, g2, flush=True)
with open(INC, "w") as f:
    f.write("\n".join(out) + "\n")
