#!/usr/bin/python3
# Writes tests/e2e/abinitio/open_shell_states.inc: psi4's UHF ground states of radicals and a
# triplet, for the open-shell guess test of qv_abinitio (open_shell_jobs_test.cpp).
# Run from the repository root:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/abinitio/psi4_open_shell_states.py
# Settings: psi4 1.3.2, reference uhf, basis 3-21G (psi4's library, the same contractions as ours),
# scf_type pk, guess sad (psi4's default), e_convergence 1e-10, d_convergence 1e-8, units bohr, nocom,
# noreorient, symmetry c1. Each state then goes through stability_analysis follow (c1, every
# rotation): the script stops if that finds a lower state.
# Geometries: NO2, CH3, O2, NH2 by hand; allyl, phenoxyl and TEMPO from RDKit 2022.09 (ETKDG, seed
# 7, MMFF94 minimum) in Angstrom, here in bohr.
import psi4

OUT = "tests/e2e/abinitio/open_shell_states.inc"

# name: atoms (symbol, x, y, z in bohr); charge and multiplicity in SPIN below
MOLS_ATOMS = {
    "no2": [
        ("N", 0.00000000, 0.00000000, 0.00000000),
        ("O", 0.00000000, 2.07773498, 0.87980735),
        ("O", 0.00000000, -2.07773498, 0.87980735),
    ],
    "ch3": [
        ("C", 0.00000000, 0.00000000, 0.00000000),
        ("H", 2.04090422, 0.00000000, 0.00000000),
        ("H", -1.02045211, 1.76747407, 0.00000000),
        ("H", -1.02045211, -1.76747407, 0.00000000),
    ],
    "o2": [
        ("O", 0.00000000, 0.00000000, 1.13383568),
        ("O", 0.00000000, 0.00000000, -1.13383568),
    ],
    "nh2": [
        ("N", 0.00000000, 0.00000000, 0.28345892),
        ("H", 0.00000000, 1.51178090, -0.98265759),
        ("H", 0.00000000, -1.51178090, -0.98265759),
    ],
    "allyl": [
        ("C", 2.33521961, 0.21344079, 0.18319761),
        ("C", -0.13448992, -0.89872351, 0.21536075),
        ("C", -2.24063504, 0.42006533, -0.23568097),
        ("H", 3.97015585, -0.95914939, 0.56474276),
        ("H", 2.59877404, 2.20434285, -0.21534185),
        ("H", -0.25177766, -2.90848504, 0.62987784),
        ("H", -2.20308996, 2.42727195, -0.65619795),
        ("H", -4.07415693, -0.49876298, -0.19214168),
    ],
    "phenoxyl": [
        ("O", 5.10785791, 0.35885332, -0.17945217),
        ("C", 2.70579112, 0.19009511, -0.09506267),
        ("C", 1.11183548, 2.31937615, -0.10723440),
        ("C", -1.53261702, 2.15753433, -0.01505734),
        ("C", -2.69960794, -0.18966047, 0.09484913),
        ("C", -1.21147129, -2.35032230, 0.11146550),
        ("C", 1.42958726, -2.14082726, 0.01794484),
        ("H", 1.98566185, 4.18121369, -0.19269726),
        ("H", -2.64557689, 3.87718889, -0.03064758),
        ("H", -4.74058397, -0.33305100, 0.16655857),
        ("H", -2.06954490, -4.20845221, 0.19630097),
        ("H", 2.55866839, -3.86195202, 0.03303430),
    ],
    "tempo": [
        ("C", 2.88581966, -0.13715443, -2.88608989),
        ("C", 2.46905002, -0.34547406, 0.00997586),
        ("C", 5.00755502, -1.51050534, 0.98057700),
        ("C", 2.20011553, 2.33391759, 1.16714966),
        ("C", -0.34100486, 3.57175245, 0.60864110),
        ("C", -2.51551838, 1.84705611, 1.38219293),
        ("C", -2.33559945, -0.84152906, 0.22908772),
        ("C", -3.04518405, -0.74951640, -2.61560961),
        ("C", -4.48528386, -2.49057966, 1.41350380),
        ("N", 0.23195821, -2.00592350, 0.54509339),
        ("O", 0.43656642, -2.83918500, 3.14524505),
        ("H", 1.58600367, 1.15741757, -3.81862249),
        ("H", 2.73538235, -1.99065640, -3.79941154),
        ("H", 4.77628089, 0.59682086, -3.31944567),
        ("H", 6.63028175, -0.37684918, 0.36417668),
        ("H", 5.11720071, -1.58130770, 3.04723062),
        ("H", 5.27793137, -3.43005134, 0.24757680),
        ("H", 3.71598769, 3.56742120, 0.47243342),
        ("H", 2.43848747, 2.23894940, 3.22688121),
        ("H", -0.48326344, 4.06445319, -1.39539078),
        ("H", -0.47784749, 5.35744915, 1.65060774),
        ("H", -2.54303090, 1.72464532, 3.45405275),
        ("H", -4.30731890, 2.73905030, 0.83830897),
        ("H", -2.60272546, -2.54176479, -3.55599970),
        ("H", -2.12611764, 0.77425481, -3.64928603),
        ("H", -5.07678892, -0.42061713, -2.87010659),
        ("H", -4.39158368, -2.56304310, 3.48088308),
        ("H", -6.35384694, -1.71737365, 0.95634126),
        ("H", -4.42350304, -4.43165721, 0.69000704),
    ],
}
SPIN = {"no2": (0, 2), "ch3": (0, 2), "o2": (0, 3), "nh2": (0, 2), "allyl": (0, 2), "phenoxyl": (0, 2),
        "tempo": (0, 2)}


def energy(name, guess, follow):
    charge, mult = SPIN[name]
    psi4.core.clean()
    psi4.core.clean_options()
    lines = ["units bohr", "nocom", "noreorient", "symmetry c1", "%d %d" % (charge, mult)]
    lines += ["%s %.8f %.8f %.8f" % a for a in MOLS_ATOMS[name]]
    psi4.geometry("\n".join(lines))
    options = {"reference": "uhf", "basis": "3-21G", "scf_type": "pk", "guess": guess, "e_convergence": 1e-10,
               "d_convergence": 1e-8, "maxiter": 300}
    if follow:
        options.update({"stability_analysis": "follow", "max_attempts": 5})
    psi4.set_options(options)
    e, wfn = psi4.energy("scf", return_wfn=True)
    return e, wfn


def main():
    psi4.set_memory("2 GB")
    psi4.core.set_output_file("/tmp/psi4_open_shell_states.out", False)
    rows = []
    for name in MOLS_ATOMS:
        e, wfn = energy(name, "sad", False)
        na, nb = wfn.nalpha(), wfn.nbeta()
        ca = wfn.Ca_subset("AO", "OCC").np
        cb = wfn.Cb_subset("AO", "OCC").np
        s = wfn.S().np
        ov = ca.T @ s @ cb
        sz = 0.5 * (na - nb)
        s2 = sz * (sz + 1) + nb - (ov * ov).sum()
        followed, _ = energy(name, "sad", True)
        if followed < e - 1e-7:
            raise SystemExit("%s: stability following finds %.10f below %.10f" % (name, followed, e))
        charge, mult = SPIN[name]
        atoms = "\\n".join("%s %.8f %.8f %.8f" % a for a in MOLS_ATOMS[name])
        rows.append('{"%s", %d, %d, %.10f, %.6f,\n "%s"},' % (name, charge, mult, e, s2, atoms))
        print(name, e, s2, followed, flush=True)
    with open(OUT, "w") as f:
        f.write("// psi4 1.3.2 (tests/reference/abinitio/psi4_open_shell_states.py): UHF/3-21G, guess sad, pk, bohr, "
                "c1, e/d convergence 1e-10/1e-8; no lower state by stability following.\n")
        f.write("\n".join(rows) + "\n")


main()
