#!/usr/bin/python3
"""Writes data/params/params.MNDOD: the MNDO/d Slater exponents the guess from an MNDO/d archive
needs, as Debian's mopac (22.0.6) reports them (AO_ZETA of its auxiliary file).

MNDO/d: W. Thiel, A. A. Voityuk, Theor. Chim. Acta 81, 391 (1992); Int. J. Quantum Chem. 44, 807
(1992); J. Phys. Chem. 100, 616 (1996).

For each element of those papers (Na, Mg, Al, Si, P, S, Cl, Zn, Br, Cd, I; Hg lies beyond the rows
the minimal basis of the guess can hold) the script runs "MNDOD 1SCF" on the hydride XH (1.6 A)
and reads the exponents of atom 1. The other elements keep MNDO's exponents (params.MNDO, which the
guess reads first); what mopac uses for them under MNDOD is not from the MNDO/d papers.

    /usr/bin/python3 data/params/mndod_from_mopac.py > data/params/params.MNDOD
"""
import os
import subprocess
import tempfile

SYMBOLS = ("H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge "
           "As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe").split()
D_ROWS = set(range(11, 19)) | set(range(21, 37)) | set(range(39, 55))
MNDOD_ELEMENTS = [11, 12, 13, 14, 15, 16, 17, 30, 35, 48, 53]


def aux_entries(text):
    entries, current, want = {}, None, 0
    for line in text.splitlines():
        s = line.strip()
        if s and s[0].isupper() and "=" in s:
            head, rest = s.split("=", 1)
            current = head.split(":")[0].split("[")[0]
            want = int(head.split("[")[1].split("]")[0]) if "[" in head else -1
            entries[current] = rest.split()
        elif s and not s.startswith("#") and current and want >= 0 and len(entries[current]) < want:
            entries[current] += s.split()
    return entries


def exponents(z):
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "x.mop"), "w") as f:
            f.write("MNDOD 1SCF AUX(PRECISION=9) THREADS=1\nx\n\n%s 0 1 0 1 0 1\nH 1.6 1 0 1 0 1\n" % SYMBOLS[z - 1])
        subprocess.run(["mopac", "x.mop"], cwd=d, stdout=subprocess.DEVNULL)
        aux = os.path.join(d, "x.aux")
        if not os.path.exists(aux):
            return None
        e = aux_entries(open(aux).read())
    if "AO_ZETA" not in e:
        return None
    found = {}
    for atom, kind, zeta in zip(e["AO_ATOMINDEX"], e["ATOM_SYMTYPE"], e["AO_ZETA"]):
        if atom != "1":
            continue
        key = {"S": "zs", "PX": "zp", "Z2": "zd"}.get(kind)
        if key:
            found[key] = float(zeta.replace("D", "E"))
    return found


def main():
    print("# MNDO with d orbitals (MNDO/d): Slater exponents (bohr^-1) of the valence s, p and d orbitals,")
    print("# read after params.MNDO. W. Thiel, A. A. Voityuk, Theor. Chim. Acta 81, 391 (1992);")
    print("# J. Phys. Chem. 100, 616 (1996). Taken from what mopac 22.0.6 reports (AO_ZETA) by")
    print("# data/params/mndod_from_mopac.py.")
    for z in MNDOD_ELEMENTS:
        found = exponents(z)
        if not found:
            continue
        if z not in D_ROWS:
            found.pop("zd", None)
        print("\n; %s: MNDO/d" % SYMBOLS[z - 1])
        print("atnum %d" % z)
        for k in ("zs", "zp", "zd"):
            if k in found:
                print("%s %.7f" % (k, found[k]))


main()
