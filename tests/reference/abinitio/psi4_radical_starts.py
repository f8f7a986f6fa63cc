#!/usr/bin/python3
# Which start and which stability step reach psi4's UHF/3-21G state of three radicals that
# qv_abinitio does not reach from its own starts: the formamidyl radical HC(O)NH, NO3 and methoxy.
# Prints one line per molecule, start (core, gwh, sad) and stability step (none, follow): the
# energy, or FAILED when psi4 does not converge.
# Settings: psi4 1.3.2, reference uhf, basis 3-21G, scf_type pk, e_convergence 1e-10,
# d_convergence 1e-8, maxiter 300, stability_analysis follow with max_attempts 10, Angstrom, nocom,
# noreorient, symmetry c1. Geometries: RDKit 2022.09 ETKDG (seed 7) and MMFF94 minimum.
# Run from the top folder:
#   PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 tests/reference/abinitio/psi4_radical_starts.py
# Found (hartree):
#   formamidyl  core -167.288721824, gwh -167.288721824, sad -167.345131414; follow from core or
#               gwh does not converge, from sad it stays at -167.345131414.
#   NO3         core -277.219819812, gwh -277.164979776, sad -277.129206304; follow reaches
#               -277.2198198 from every start.
#   methoxy     no start converges, with or without follow.
# qv_abinitio (UHF 3-21G, default convergence, NOSYMTRY): formamidyl -167.288721821, NO3
# -277.164979763 (psi4's gwh state), methoxy -113.776281604.
import psi4

MOLS = {
    "formamidyl": [
        ("N", 0.813857, -0.541050, -0.052758),
        ("C", -0.401763, -0.030969, 0.047986),
        ("O", -0.716397, 1.150018, -0.003159),
        ("H", 1.453120, 0.250139, -0.183726),
        ("H", -1.148818, -0.828137, 0.191657),
    ],
    "no3": [
        ("O", -0.646862, -1.060465, 0.000221),
        ("N", -0.000000, 0.000000, -0.000000),
        ("O", -0.594958, 1.090433, 0.000185),
        ("O", 1.241821, -0.029968, -0.000406),
    ],
    "methoxy": [
        ("C", 0.037855, -0.005296, -0.003473),
        ("O", 1.344258, -0.188055, -0.123315),
        ("H", -0.401388, -0.139351, 0.999666),
        ("H", -0.359991, 0.988771, -0.269448),
        ("H", -0.620734, -0.656068, -0.603430),
    ],
}


def run(name, guess, follow):
    xyz = "".join("%s %s %s %s\n" % a for a in MOLS[name])
    m = psi4.geometry("0 2\n" + xyz + "nocom\nnoreorient\nsymmetry c1\n")
    psi4.set_options({"reference": "uhf", "basis": "3-21G", "scf_type": "pk", "e_convergence": 1e-10,
                      "d_convergence": 1e-8, "guess": guess, "maxiter": 300})
    if follow:
        psi4.set_options({"stability_analysis": "follow", "max_attempts": 10})
    try:
        return "%.9f" % psi4.energy("scf", molecule=m)
    except psi4.ConvergenceError:
        return "FAILED"
    finally:
        psi4.core.clean_options()
        psi4.core.clean()


if __name__ == "__main__":
    psi4.core.be_quiet()
    for name in MOLS:
        for guess in ("core", "gwh", "sad"):
            for follow in (False, True):
                print(name, guess, "follow" if follow else "none", run(name, guess, follow), flush=True)
