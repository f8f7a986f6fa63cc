# The psi4 side of qv_kelvo and Quorvel_LDFT, run by psi4 itself as
#   psi4 --skip-preprocessor -n N --scratch S -i kelvo_driver.py -o psi4.out
# in the step's scratch folder. It reads request.json there, computes what it asks, and writes
# result.json (through a temporary file and a rename, so that a half-written result never exists).
# The program checks the result against the request; this file decides nothing about success.
import json
import os
import signal
import threading

import numpy as np
import psi4


def end_with_the_step():
    # Standard input is a pipe the step holds open: its end means the step was killed, and psi4
    # must not go on computing for nobody.
    try:
        while os.read(0, 1):
            pass
    except OSError:
        return
    os.kill(os.getpid(), signal.SIGKILL)


if not os.isatty(0) and os.path.exists("/proc/self/fd/0") and os.readlink("/proc/self/fd/0").startswith("pipe:"):
    threading.Thread(target=end_with_the_step, daemon=True).start()

SYMBOLS = ["X", "H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne", "Na", "Mg", "Al", "Si", "P", "S",
           "Cl", "Ar", "K", "Ca", "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge",
           "As", "Se", "Br", "Kr"]

with open("request.json") as f:
    request = json.load(f)

natoms = request["natoms"]
psi4.core.be_quiet()
psi4.core.set_output_file("psi4.out", True)
# The job's limit as it is: set_memory refuses less than 250 MiB.
psi4.core.set_memory_bytes(int(request["memory_bytes"]), True)


def write_result(result):
    # Every number must be one: a NaN would reach the archive otherwise.
    text = json.dumps(result, allow_nan=False)
    with open("result.json.tmp", "w") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.rename("result.json.tmp", "result.json")


def geometry_text(bohr):
    lines = ["units bohr", "nocom", "noreorient"]
    if not request.get("symmetry", True):
        lines.append("symmetry c1")
    lines.append("%d %d" % (request["charge"], request["multiplicity"]))
    masses = request.get("masses")
    for i in range(natoms):
        z = request["z"][i]
        label = SYMBOLS[z] + ("@%.8f" % masses[i] if masses else "")
        lines.append("%s %.12f %.12f %.12f" % (label, bohr[3 * i], bohr[3 * i + 1], bohr[3 * i + 2]))
    return "\n".join(lines)


molecule = psi4.geometry(geometry_text(request["bohr"]))
basis = request["basis"]
if basis.get("text"):
    psi4.basis_helper(basis["text"], name="qvlibrary")
else:
    psi4.set_options({"basis": basis["name"]})

options = {
    "reference": request["reference"],
    "scf_type": request.get("scf_type", "pk"),
    "e_convergence": 1e-10,
    "d_convergence": 1e-8,
    "maxiter": 200,
    "guess": "core",
    "freeze_core": bool(request.get("freeze_core", False)),
}
if basis.get("text"):
    options["puream"] = bool(basis["pure"])
if request.get("mp2_type"):
    options["mp2_type"] = request["mp2_type"]
    if request["mp2_type"] == "conv":
        # MP3 and the coupled clusters conventional too, as the archived basis is used.
        options["mp_type"] = "conv"
        options["cc_type"] = "conv"
if request.get("task") == "optimize":
    options["g_convergence"] = "gau_tight"
    options["geom_maxiter"] = 100
    if request.get("opt_type") == "ts":
        options["opt_type"] = "ts"
        if request.get("start_hessian"):
            # The archived Hessian of the step before (read once, where psi4 writes its own).
            h = np.array(request["start_hessian"], dtype=float).reshape(3 * natoms, 3 * natoms)
            with open(psi4.core.get_writer_file_prefix(molecule.name()) + ".hess", "w") as f:
                f.write("%5d%5d\n" % (natoms, 3 * natoms))
                np.savetxt(f, h.reshape(-1, 3), fmt="%20.10f", delimiter="")
            options["cart_hess_read"] = True
            options["full_hess_every"] = -1
        else:
            # A saddle point from psi4's own Hessian at the start.
            options["full_hess_every"] = 0
    for key in ("fixed_distance", "fixed_bend", "fixed_dihedral"):
        if request.get(key):
            options[key] = " ".join(request[key])
    frozen = request.get("frozen_atoms", [])
    if frozen:
        options["frozen_cartesian"] = " ".join("%d xyz" % a for a in frozen)
psi4.set_options(options)

method = request["method"]

# A basis of psi4's own beyond d functions, or with core potentials, has no place in the archive.
if not basis.get("text"):
    built = psi4.core.BasisSet.build(molecule, "ORBITAL", psi4.core.get_global_option("BASIS"))
    if built.max_am() > 2 or built.n_ecp_core() > 0:
        write_result({"refusal": "%s has f or higher functions or core potentials, which the archive cannot hold"
                      % basis["name"]})
        raise SystemExit(0)
dertype = "energy" if request.get("gradient_by_energies") else None


def dipole_of(wfn):
    # SCF dipole in Debye in this psi4 (variables "SCF DIPOLE X/Y/Z"); in au for the archive.
    debye = psi4.constants.dipmom_au2debye
    d = []
    for c in "XYZ":
        name = "CURRENT DIPOLE " + c
        v = psi4.core.variable(name) if psi4.core.has_variable(name) else wfn.variable("SCF DIPOLE " + c)
        d.append(v / debye)
    return d


def gradient_at(bohr):
    molecule.set_geometry(psi4.core.Matrix.from_array(np.array(bohr).reshape(natoms, 3)))
    molecule.update_geometry()
    kwargs = {"return_wfn": True}
    if dertype:
        kwargs["dertype"] = dertype
    g, wfn = psi4.gradient(method, **kwargs)
    psi4.oeprop(wfn, "DIPOLE")
    return np.array(g).reshape(-1).tolist(), dipole_of(wfn)


def orbitals(w, spin):
    c = np.array(w.Ca_subset("AO", "ALL") if spin == "a" else w.Cb_subset("AO", "ALL"))
    e = np.array(w.epsilon_a_subset("AO", "ALL") if spin == "a" else w.epsilon_b_subset("AO", "ALL"))
    return {"energies": e.tolist(), "coefficients": c.T.reshape(-1).tolist()}  # by orbital


result = {"natoms": natoms}
task = request.get("task", "energy")
if task == "optimize":
    kwargs = {"return_wfn": True}
    if dertype:
        kwargs["dertype"] = dertype
    energy, wfn = psi4.optimize(method, molecule=molecule, **kwargs)
elif task == "gradient":
    g, wfn = psi4.gradient(method, molecule=molecule, return_wfn=True)
    energy = psi4.core.variable("CURRENT ENERGY")
    result["gradient"] = np.array(g).reshape(-1).tolist()
elif task == "irc":
    # Both ways down from the saddle, each from its Hessian there (the archived one, or psi4's
    # computed once); psi4 writes each path's points (Angstrom) to irc_<direction>.xyz.
    saddle = list(request["bohr"])
    if request.get("start_hessian"):
        saddle_hessian = np.array(request["start_hessian"], dtype=float).reshape(3 * natoms, 3 * natoms)
    else:
        saddle_hessian = np.array(psi4.hessian(method, molecule=molecule))

    def path_points(direction):
        molecule.set_geometry(psi4.core.Matrix.from_array(np.array(saddle).reshape(natoms, 3)))
        molecule.update_geometry()
        with open(psi4.core.get_writer_file_prefix(molecule.name()) + ".hess", "w") as f:
            f.write("%5d%5d\n" % (natoms, 3 * natoms))
            np.savetxt(f, saddle_hessian.reshape(-1, 3), fmt="%20.10f", delimiter="")
        name = "irc_%s.xyz" % direction
        if os.path.exists(name):
            os.remove(name)
        psi4.set_options({"opt_type": "irc", "irc_direction": direction, "cart_hess_read": True,
                          "full_hess_every": -1, "geom_maxiter": 500, "irc_step_size": 0.5})
        psi4.optimize(method, molecule=molecule)
        points = []
        with open(name) as f:
            lines = f.read().split("\n")
        at = 0
        while at + 2 + natoms <= len(lines) and lines[at].strip():
            xyz = []
            for line in lines[at + 2:at + 2 + natoms]:
                xyz += [float(v) / psi4.constants.bohr2angstroms for v in line.split()[1:4]]
            points.append(xyz)
            at += 2 + natoms
        return points

    backward = path_points("backward")
    forward = path_points("forward")
    # From the backward end to the forward end; the saddle itself once.
    path = list(reversed(backward[1:])) + [saddle] + forward[1:]
    result["irc_saddle"] = len(backward) - 1
    result["hessian"] = saddle_hessian.reshape(-1).tolist()
    result["irc_points"] = []
    for bohr in path:
        molecule.set_geometry(psi4.core.Matrix.from_array(np.array(bohr).reshape(natoms, 3)))
        molecule.update_geometry()
        e, w = psi4.energy(method, molecule=molecule, return_wfn=True)
        if request.get("mp2_type") and w.reference_wavefunction() is not None:
            w = w.reference_wavefunction()
        point = {"bohr": np.array(molecule.geometry()).reshape(-1).tolist(), "energy": e,
                 "scf_energy": psi4.core.variable("SCF TOTAL ENERGY"), "alpha": orbitals(w, "a")}
        if request["reference"] in ("uhf", "uks", "rohf"):
            point["beta"] = orbitals(w, "b")
        result["irc_points"].append(point)
    # The step's own result is the saddle's.
    molecule.set_geometry(psi4.core.Matrix.from_array(np.array(saddle).reshape(natoms, 3)))
    molecule.update_geometry()
    energy, wfn = psi4.energy(method, molecule=molecule, return_wfn=True)
elif task == "gn":
    # The G1/G2 recipe's steps as psi4's own gaussian-2 takes them: HF/6-31G(d) optimisation and
    # frequencies, MP2(full)/6-31G(d) optimisation, then the frozen-core single points in psi4's
    # bases there. The wave function kept is the HF/6-31G(d) one at the final geometry.
    psi4.set_options({"freeze_core": False, "mp2_type": "conv"})
    gn = {}
    if request.get("gn_optimise"):
        psi4.set_options({"g_convergence": "gau_tight", "geom_maxiter": 100})
        psi4.optimize("scf", molecule=molecule)
        psi4.core.clean()
        e_hf, hf_wfn = psi4.frequency("scf", molecule=molecule, return_wfn=True)
        gn["frequencies"] = np.array(hf_wfn.frequencies()).tolist()
        psi4.core.clean()
        psi4.optimize("mp2", molecule=molecule)
        psi4.core.clean()
    energy, wfn = psi4.energy("scf", molecule=molecule, return_wfn=True)
    result["scf_energy_kept"] = energy
    psi4.set_options({"freeze_core": True})
    # Their bases are psi4's own, spherical or Cartesian as its basis files say.
    psi4.core.revoke_global_option_changed("PUREAM")
    psi4.core.set_local_option("FNOCC", "COMPUTE_MP4_TRIPLES", True)
    steps = [("6-311G(D_P)", "qcisd(t)", {"hf": "SCF TOTAL ENERGY", "mp2": "MP2 TOTAL ENERGY",
                                         "mp4": "MP4 TOTAL ENERGY", "qcisd(t)": "QCISD(T) TOTAL ENERGY"}),
             ("6-311+G(D_P)", "mp4", {"mp2+": "MP2 TOTAL ENERGY", "mp4+": "MP4 TOTAL ENERGY"}),
             ("6-311G(2DF_P)", "mp4", {"mp2 2df": "MP2 TOTAL ENERGY", "mp4 2df": "MP4 TOTAL ENERGY"})]
    if request.get("recipe") == "G2":
        steps.append(("6-311+G(3DF_2P)", "mp2", {"mp2 large": "MP2 TOTAL ENERGY"}))
    energies = {}
    for basis_name, step, wanted in steps:
        psi4.core.clean()
        psi4.set_options({"basis": basis_name})
        psi4.energy(step, molecule=molecule)
        for key, variable in wanted.items():
            energies[key] = psi4.core.variable(variable)
    gn["energies"] = energies
    result["gn"] = gn
    energy = result.pop("scf_energy_kept")
    psi4.core.set_variable("SCF TOTAL ENERGY", energy)
else:
    energy, wfn = psi4.energy(method, molecule=molecule, return_wfn=True)

final = np.array(molecule.geometry()).reshape(-1).tolist()
result["energy"] = energy
result["scf_energy"] = psi4.core.variable("SCF TOTAL ENERGY")
result["bohr"] = final
psi4.oeprop(wfn, "DIPOLE", "MULLIKEN_CHARGES")
result["dipole"] = dipole_of(wfn)

# The wave function in the AO basis, with what the program needs to put the functions in its order:
# the SCF one (a correlated method's own wave function may not carry the orbitals).
if request.get("mp2_type"):
    reference = wfn.reference_wavefunction()
    if reference is not None:
        wfn = reference
bs = wfn.basisset()
shells = []
for s in range(bs.nshell()):
    sh = bs.shell(s)
    shells.append({"center": bs.shell_to_center(s), "l": sh.am, "pure": bool(sh.is_pure()),
                   "first": bs.shell_to_basis_function(s), "n": sh.nfunction,
                   "exponents": [sh.exp(k) for k in range(sh.nprimitive)],
                   "coefficients": [sh.original_coef(k) for k in range(sh.nprimitive)]})
result["shells"] = shells
mints = psi4.core.MintsHelper(bs)
result["overlap_diagonal"] = np.diag(np.array(mints.ao_overlap())).tolist()
result["nbf"] = bs.nbf()


result["nmo"] = wfn.nmo()
result["alpha"] = orbitals(wfn, "a")
if request["reference"] in ("uhf", "uks", "rohf"):
    result["beta"] = orbitals(wfn, "b")

if request.get("frequencies"):
    h = float(request.get("step", 0.005))
    n3 = 3 * natoms
    hessian = np.zeros((n3, n3))
    dipderiv = np.zeros((n3, 3))
    for k in range(n3):
        plus = list(final)
        minus = list(final)
        plus[k] += h
        minus[k] -= h
        gp, dp = gradient_at(plus)
        gm, dm = gradient_at(minus)
        hessian[k, :] = (np.array(gp) - np.array(gm)) / (2 * h)
        dipderiv[k, :] = (np.array(dp) - np.array(dm)) / (2 * h)
    hessian = 0.5 * (hessian + hessian.T)
    result["hessian"] = hessian.reshape(-1).tolist()
    result["dipole_derivatives"] = dipderiv.reshape(-1).tolist()

write_result(result)
