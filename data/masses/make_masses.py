#!/usr/bin/python3
# Writes the mass tables of the back ends from Debian's python3-qcelemental (isotope masses of the
# 2016 atomic mass evaluation that qcelemental ships) and python3-periodictable (standard atomic
# weights, written as the records of mass number 0 for the elements with natural isotopes):
#   data/params/params.MASS                          the MASS parameter file read at run time
#   backend/property/src/mass_tables.inc      the built-in tables compiled in
# Run from the repository root: PYTHONPATH=/usr/lib/x86_64-linux-gnu /usr/bin/python3 data/masses/make_masses.py
# Default mass of an element: its most abundant isotope, except hydrogen 1.00797, oxygen 15.999,
# carbon 12.0, promethium 145 and radon 222, which the back end has always used.
import periodictable
import qcelemental as qcel

pt = qcel.periodictable
EXCEPTIONS = {1: 1.00797, 6: 12.0, 8: 15.999, 61: 145.0, 86: 222.0}


def isotopes(z):
    sym = pt.to_E(z)
    a0 = pt.to_A(z)
    out = []
    for a in range(max(1, a0 - 2), a0 + 4):
        try:
            out.append((a, float(pt.to_mass(sym + str(a)))))
        except Exception:
            pass
    return out


def atomic_weight(z):
    """The standard atomic weight, or None for an element without natural isotopes."""
    el = periodictable.elements[z]
    if not any(getattr(el[a], "abundance", 0) > 0 for a in el.isotopes):
        return None
    return float(el.mass)


def default_mass(z):
    return EXCEPTIONS.get(z, float(pt.to_mass(pt.to_E(z))))


with open("data/params/params.MASS", "w") as f:
    f.write("# Isotope masses (amu) by element: kind 0 = atomic number, symbol, default mass;\n")
    f.write("# kind 1 = pairs of mass number and mass, mass number 0 the standard atomic weight.\n")
    f.write("# From python3-qcelemental and python3-periodictable by data/masses/make_masses.py.\n")
    for z in range(1, 105):
        f.write("0 %d %s %.8f\n" % (z, pt.to_E(z), default_mass(z)))
        iso = isotopes(z)
        if atomic_weight(z) is not None:
            iso = [(0, atomic_weight(z))] + iso
        for k in range(0, len(iso), 8):
            f.write("1 " + " ".join("%d %.8f" % p for p in iso[k:k + 8]) + "\n")

with open("backend/property/src/mass_tables.inc", "w") as f:
    f.write("// Written by data/masses/make_masses.py from python3-qcelemental and python3-periodictable; do not edit.\n")
    f.write("constexpr double kDefaultMass[87] = {0.0,\n")
    f.write(",\n".join("  %.8f" % default_mass(z) for z in range(1, 87)) + "};\n")
    f.write("constexpr IsotopeRecord kBuiltinIsotopes[] = {\n")
    for z in range(1, 36):
        weight = atomic_weight(z)
        for a, m in ([(0, weight)] if weight is not None else []) + isotopes(z):
            f.write("  {%d, %d, %.8f},\n" % (z, a, m))
    f.write("  {999, 999, 0.0}};\n")
