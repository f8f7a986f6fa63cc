#!/usr/bin/python3
# Writes backend/property/tests/psi4_ion_populations.inc: psi4's Mulliken charges of ions, a
# zwitterion, a neutral drug-sized molecule and a radical cation, for the population test of
# qv_property on qv_abinitio archives (property_program_test.cpp).
# Run from the repository root:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/property/psi4_ion_populations.py
# Settings: psi4 1.3.2, basis 3-21G (psi4's library, the same contractions as ours), RHF (UHF for
# the doublet), scf_type pk, guess sad, e_convergence 1e-12, d_convergence 1e-10, units bohr, nocom,
# noreorient, symmetry c1; oeprop MULLIKEN_CHARGES, and for the closed shells the Mayer and
# Wiberg-Lowdin valencies (an open shell's are left empty: psi4 sums the spins' indices, ours come
# from the total density). Geometries: RDKit 2022.09 ETKDG (seed 7) and
# MMFF94 minimum, here in bohr.
import numpy as np
import psi4

OUT = "backend/property/tests/psi4_ion_populations.inc"

# name: charge, multiplicity, atoms (symbol, x, y, z in bohr)
MOLS = {
    "hydronium": (1, 1, [
        ("O", -0.00106424, 0.00861524, 0.42062522),
        ("H", -1.10829355, -1.40381236, -0.11431926),
        ("H", -0.65877215, 1.65745417, -0.17588378),
        ("H", 1.76812994, -0.26225705, -0.13042217),
    ]),
    "acetate": (-1, 1, [
        ("C", -1.20659660, -0.10100475, -0.00073435),
        ("C", 1.65448104, 0.12629715, -0.00068166),
        ("O", 2.83923036, -1.92257011, -0.29725482),
        ("O", 2.48211809, 2.34499717, 0.29730628),
        ("H", -1.96292734, 0.57644543, 1.80028904),
        ("H", -1.80678143, -2.06202166, -0.26557125),
        ("H", -1.99952412, 1.03785677, -1.53335323),
    ]),
    "glycine_zwitterion": (0, 1, [
        ("N", -2.15463725, -0.03059578, -0.15804443),
        ("C", 0.50204689, -1.06702582, -0.38225961),
        ("C", 2.39820252, 0.95834421, 0.53652045),
        ("O", 1.18446059, 2.92656773, 1.22217591),
        ("O", 4.68888722, 0.40863894, 0.47732848),
        ("H", -3.23105973, -0.92957787, 1.16154875),
        ("H", -3.02660715, 0.24649324, -1.85246861),
        ("H", -1.74951571, 1.77911086, 0.57556990),
        ("H", 0.80140642, -1.52864218, -2.37250127),
        ("H", 0.58681620, -2.76331333, 0.79213043),
    ]),
    "paracetamol": (0, 1, [
        ("C", -6.97369642, -0.24099063, 0.49599198),
        ("C", -4.32471766, -1.25124789, 0.19442088),
        ("O", -3.94026114, -3.52913116, 0.02598540),
        ("N", -2.54541822, 0.66046992, 0.08879470),
        ("C", 0.09289885, 0.40979807, -0.18976921),
        ("C", 1.34427479, -1.90693083, -0.38572383),
        ("C", 3.97404861, -1.99789299, -0.65708579),
        ("C", 5.34996822, 0.23707705, -0.73103961),
        ("O", 7.91144776, 0.23251932, -0.99286696),
        ("C", 4.14135126, 2.55619964, -0.53802853),
        ("C", 1.51649394, 2.64246492, -0.26744737),
        ("H", -7.72127631, 0.28264682, -1.35708601),
        ("H", -8.17369664, -1.70100004, 1.33339322),
        ("H", -7.00018684, 1.40374356, 1.74771797),
        ("H", -3.20204409, 2.45265324, 0.20997590),
        ("H", 0.32732934, -3.68770796, -0.33319604),
        ("H", 4.89455946, -3.82504731, -0.80529252),
        ("H", 8.48203407, -1.50882891, -1.10556775),
        ("H", 5.23559606, 4.29178247, -0.59773694),
        ("H", 0.61129496, 4.47942270, -0.11989772),
    ]),
    "ammonia_cation": (1, 2, [
        ("N", 0.00222849, -0.00763345, 0.55853754),
        ("H", -1.10148094, -1.39083272, -0.20083045),
        ("H", -0.65712486, 1.65235306, -0.16101249),
        ("H", 1.75637730, -0.25388689, -0.19669461),
    ]),
}


def run(name):
    charge, mult, atoms = MOLS[name]
    psi4.core.clean()
    psi4.core.clean_options()
    lines = ["units bohr", "nocom", "noreorient", "symmetry c1", "%d %d" % (charge, mult)]
    lines += ["%s %.8f %.8f %.8f" % a for a in atoms]
    psi4.geometry("\n".join(lines))
    psi4.set_options({"reference": "rhf" if mult == 1 else "uhf", "basis": "3-21G", "scf_type": "pk",
                      "guess": "sad", "e_convergence": 1e-12, "d_convergence": 1e-10})
    e, wfn = psi4.energy("scf", return_wfn=True)
    psi4.oeprop(wfn, "MULLIKEN_CHARGES")
    q = wfn.atomic_point_charges().np
    if mult != 1:
        return e, list(q), [], []
    return e, list(q), valencies(wfn, False), valencies(wfn, True)


def valencies(wfn, lowdin):
    # psi4's MAYER_INDICES and WIBERG_LOWDIN_INDICES formed from its density and overlap (this
    # psi4 keeps the matrices only in its output): B(A,B) = sum over mu on A, nu on B of
    # (PS)(mu,nu) (PS)(nu,mu), or of (S^1/2 P S^1/2)(mu,nu)^2; the valency of A sums B(A,B), B != A.
    P = wfn.Da().np + wfn.Db().np
    S = wfn.S().np
    if lowdin:
        w, v = np.linalg.eigh(S)
        half = v @ np.diag(np.sqrt(w)) @ v.T
        M = half @ P @ half
        pair = M * M
    else:
        M = P @ S
        pair = M * M.T
    basis = wfn.basisset()
    centre = np.array([basis.function_to_center(i) for i in range(basis.nbf())])
    n = wfn.molecule().natom()
    B = np.zeros((n, n))
    for a in range(n):
        for b in range(n):
            B[a, b] = pair[np.ix_(centre == a, centre == b)].sum()
    return [B[a].sum() - B[a, a] for a in range(n)]


def main():
    psi4.set_memory("2 GB")
    psi4.core.set_output_file("/tmp/psi4_ion_populations.out", False)
    rows = []
    for name, (charge, mult, atoms) in MOLS.items():
        e, q, mayer, wiberg = run(name)
        text = "\\n".join("%s %.8f %.8f %.8f" % a for a in atoms)
        numbers = lambda values: ", ".join("%.10f" % v for v in values)
        rows.append('{"%s", %d, %d, %.10f,\n {%s},\n {%s},\n {%s},\n "%s"},' %
                    (name, charge, mult, e, numbers(q), numbers(mayer), numbers(wiberg), text))
        print(name, e, sum(q), flush=True)
    with open(OUT, "w") as f:
        f.write("// psi4 1.3.2 (tests/reference/property/psi4_ion_populations.py): 3-21G, RHF/UHF, pk, guess sad, bohr, "
                "c1, e/d convergence 1e-12/1e-10, oeprop MULLIKEN_CHARGES; Mayer and Wiberg-Lowdin valencies.\n")
        f.write("\n".join(rows) + "\n")


main()
