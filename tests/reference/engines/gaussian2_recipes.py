#!/usr/bin/python3
# psi4 run directly on the G1/G2 jobs of tests/e2e/engines (kelvo_jobs_test.cpp): psi4 1.3.2's own
# energy('gaussian-2') from the start geometry the engine reads (the deck's Angstrom times our bohr
# factor), with the masses of our properties step's table (H 1.00797, C 12, N 14.003074, O 15.999,
# F 18.99840316), and its G1 and G2 0 K energies; then, at its final MP2(full)/6-31G(d) geometry,
# the component energies the recipe combines (frozen core, psi4's bases): HF, MP2, MP4 and
# QCISD(T) in 6-311G(d,p); MP2 and MP4 in 6-311+G(d,p) and 6-311G(2df,p); MP2 in 6-311+G(3df,2p).
# Writes tests/e2e/engines/gaussian2_recipes.inc.
# Run from the repository root:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/engines/gaussian2_recipes.py
# Settings: bohr, nocom, noreorient, reference rhf, scf_type pk, guess core, e_convergence 1e-10,
# d_convergence 1e-8, maxiter 200, g_convergence gau_tight, geom_maxiter 100.
import psi4

OUT = "tests/e2e/engines/gaussian2_recipes.inc"
BOHR = 1.8897259885789233
SYM = {1: "H", 6: "C", 7: "N", 8: "O", 9: "F"}
MASS = {1: 1.00797, 6: 12.0, 7: 14.003074, 8: 15.999, 9: 18.99840316}
# Angstrom, as in the decks of the tests.
MOLS = {
    "water": [(8, 0.0, 0.0, 0.117790), (1, 0.0, 0.755453, -0.471161), (1, 0.0, -0.755453, -0.471161)],
    "ammonia": [(7, 0.0, 0.0, 0.116489), (1, 0.0, 0.939731, -0.271808), (1, 0.813831, -0.469865, -0.271808),
                (1, -0.813831, -0.469865, -0.271808)],
    "methane": [(6, 0.0, 0.0, 0.0), (1, 0.629118, 0.629118, 0.629118), (1, -0.629118, -0.629118, 0.629118),
                (1, -0.629118, 0.629118, -0.629118), (1, 0.629118, -0.629118, -0.629118)],
    "hydrogen fluoride": [(9, 0.0, 0.0, 0.093389), (1, 0.0, 0.0, -0.840502)],
}
OPTIONS = {"reference": "rhf", "scf_type": "pk", "guess": "core", "e_convergence": 1e-10, "d_convergence": 1e-8,
           "maxiter": 200, "g_convergence": "gau_tight", "geom_maxiter": 100}

psi4.core.be_quiet()
psi4.set_num_threads(4)
psi4.set_memory("2 GB")
rows = ["// psi4 1.3.2 run directly (tests/reference/engines/gaussian2_recipes.py): energy('gaussian-2'), our",
        "// masses, pk, guess core, e/d_convergence 1e-10/1e-8, gau_tight. G1, G2 (0 K), then the components:",
        "// hf, mp2, mp4, qcisd(t) 6-311G(d,p); mp2, mp4 6-311+G(d,p); mp2, mp4 6-311G(2df,p); mp2 6-311+G(3df,2p)."]
for name, atoms in MOLS.items():
    psi4.core.clean()
    psi4.core.clean_options()
    psi4.core.clean_variables()
    text = ["units bohr", "nocom", "noreorient", "0 1"]
    text += ["%s@%.8f %.12f %.12f %.12f" % (SYM[z], MASS[z], x * BOHR, y * BOHR, w * BOHR) for z, x, y, w in atoms]
    mol = psi4.geometry("\n".join(text))
    psi4.set_options(OPTIONS)
    psi4.energy("gaussian-2", molecule=mol)
    g1 = psi4.variable("G1 TOTAL ENERGY")
    g2 = psi4.variable("G2 TOTAL ENERGY")
    comp = []
    psi4.set_options({"freeze_core": True, "mp2_type": "conv"})
    psi4.core.set_local_option("FNOCC", "COMPUTE_MP4_TRIPLES", True)
    for basis, method, wanted in (("6-311G(D_P)", "qcisd(t)", ("SCF", "MP2", "MP4", "QCISD(T)")),
                                  ("6-311+G(D_P)", "mp4", ("MP2", "MP4")), ("6-311G(2DF_P)", "mp4", ("MP2", "MP4")),
                                  ("6-311+G(3DF_2P)", "mp2", ("MP2",))):
        psi4.core.clean()
        psi4.set_options({"basis": basis})
        psi4.energy(method, molecule=mol)
        comp += [psi4.variable(w + " TOTAL ENERGY") for w in wanted]
    rows.append('{"%s", %.10f, %.10f, {%s}},' % (name, g1, g2, ", ".join("%.10f" % e for e in comp)))
    print(name, g1, g2, flush=True)
with open(OUT, "w") as f:
    f.write("\n".join(rows) + "\n")
