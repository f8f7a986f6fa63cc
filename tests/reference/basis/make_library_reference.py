#!/usr/bin/python3
"""Writes the published shells (psi4-data .gbs files) of every element the built-in library
covers, for the test that compares the compiled-in tables with them. Development time only:
    /usr/bin/python3 tests/reference/basis/make_library_reference.py \
        > backend/abinitio/basis/tests/library_reference.inc
"""

SYMS = ["H", "He", "Li", "Be", "B", "C", "N", "O", "F", "Ne", "Na", "Mg", "Al", "Si", "P", "S", "Cl",
        "Ar", "K", "Ca", "Sc", "Ti", "V", "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As",
        "Se", "Br", "Kr", "Rb", "Sr", "Y", "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In",
        "Sn", "Sb", "Te", "I", "Xe"]
Z = {s: i + 1 for i, s in enumerate(SYMS)}


def parse_gbs(name):
    out, el, lines, i = {}, None, open("/usr/share/psi4/basis/" + name).read().splitlines(), 0
    while i < len(lines):
        t = lines[i].split()
        if lines[i].strip() == "****":
            el = None
        elif el is None and len(t) == 2 and t[1] == "0" and t[0] in Z:
            el = t[0]
            out[el] = []
        elif el and t and t[0] in ("S", "P", "D", "SP"):
            n = int(t[1])
            out[el].append((t[0], [[float(x) for x in lines[i + 1 + k].split()] for k in range(n)]))
            i += n
        i += 1
    return out


# family code, file, elements the library builds from that file
FAMILIES = [
    (0, "sto-3g.gbs", [z for z in range(1, 54) if z not in (39, 40)]),
    (1, "3-21g.gbs", [z for z in range(1, 55) if z not in (2, 10)]),
    (2, "6-31g.gbs", [1] + list(range(3, 19)) + [35]),
    (3, "6-311g.gbs", list(range(1, 19)) + list(range(31, 37))),
]
print("// Published shells of the elements the built-in library covers (psi4-data .gbs files),")
print("// written by tests/reference/basis/make_library_reference.py: family, Z, type, reduced, n,")
print("// then n rows of exponent and s, p, d coefficients.")
for fam, fname, zs in FAMILIES:
    data = parse_gbs(fname)
    for z in zs:
        for t, prims in data[SYMS[z - 1]]:
            code = {"S": 0, "SP": 1, "P": 1, "D": 2}[t]
            red = 1 if t == "P" else 0
            print("%d, %d, %d, %d, %d," % (fam, z, code, red, len(prims)))
            for p in prims:
                s = p[1] if t in ("S", "SP") else 0.0
                pc = p[2] if t == "SP" else (p[1] if t == "P" else 0.0)
                d = p[1] if t == "D" else 0.0
                print("%r, %r, %r, %r," % (p[0], s, pc, d))
