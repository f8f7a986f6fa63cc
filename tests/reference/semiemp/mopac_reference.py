#!/usr/bin/python3
"""Reference results of MOPAC run directly, for the qv_semiemp job tests.

Runs Debian's mopac (22.0.6) on the geometries and keywords qv_semiemp gives it (the same input
file it writes: keywords, title, blank line, one atom a line with optimisation flags 1) and prints
the C++ table tests/e2e/semiemp/mopac_reference.inc:

    /usr/bin/python3 tests/reference/semiemp/mopac_reference.py > tests/e2e/semiemp/mopac_reference.inc
"""
import os
import subprocess
import tempfile

MOLECULES = {
    "water": (0, 1, [("O", 0.0, 0.0, 0.117790), ("H", 0.0, 0.755453, -0.471161),
                     ("H", 0.0, -0.755453, -0.471161)]),
    "formaldehyde": (0, 1, [("C", 0.0, 0.0, -0.529500), ("O", 0.0, 0.0, 0.677000),
                            ("H", 0.0, 0.935000, -1.114000), ("H", 0.0, -0.935000, -1.114000)]),
    "methyl": (0, 2, [("C", 0.0, 0.0, 0.0), ("H", 1.079000, 0.0, 0.0),
                      ("H", -0.539500, 0.934441, 0.0), ("H", -0.539500, -0.934441, 0.0)]),
    "hydrogen_sulfide": (0, 1, [("S", 0.0, 0.0, 0.103000), ("H", 0.0, 0.966000, -0.825000),
                                ("H", 0.0, -0.966000, -0.825000)]),
    "hcn_isomerisation": (0, 1, [("C", 0.0, 0.0, 0.0), ("N", 1.18, 0.0, 0.0), ("H", 0.55, 1.15, 0.0)]),
    "ammonia": (0, 1, [("N", 0.0, 0.0, 0.116489), ("H", 0.0, 0.939731, -0.271808),
                       ("H", 0.813831, -0.469865, -0.271808), ("H", -0.813831, -0.469865, -0.271808)]),
}
METHODS = ["PM3", "AM1", "MNDO"]
# Methods run for one molecule only: RM1 passes through as it is; MNDO/d brings d functions.
EXTRA = {"water": ["RM1"], "hydrogen_sulfide": ["MNDOD"]}
# (step words of the deck, what qv_semiemp hands MOPAC after the method)
RUNS = [("SOPT", " 1SCF"), ("OPT", "")]
# (molecule, method, search): the search, then the Hessian at its geometry.
FREQ_CASES = [("water", "PM3", "OPT"), ("formaldehyde", "AM1", "OPT"), ("hcn_isomerisation", "PM3", "TSOPT")]
SEARCH = {"OPT": "", "TSOPT": " TS"}
SPIN = {2: " UHF DOUBLET", 3: " UHF TRIPLET"}


def mopac_input(keywords, title, atoms):
    text = keywords + "\n" + title + "\n\n"
    for sym, x, y, z in atoms:
        text += "%-2s %18.10f %d %18.10f %d %18.10f %d\n" % (sym, x, 1, y, 1, z, 1)
    return text


def run(keywords, title, atoms):
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "job.mop"), "w") as f:
            f.write(mopac_input(keywords, title, atoms))
        subprocess.run(["mopac", "job.mop"], cwd=d, check=True, stdout=subprocess.DEVNULL)
        return parse_aux(open(os.path.join(d, "job.aux")).read())


def parse_aux(text):
    entries, current, want = {}, None, 0
    for line in text.splitlines():
        s = line.strip()
        if s and s[0].isupper() and "=" in s:
            head, rest = s.split("=", 1)
            name = head.split(":")[0].split("[")[0]
            want = int(head.split("[")[1].split("]")[0]) if "[" in head else -1
            current = name
            entries[name] = rest.split()
            continue
        if not s or s.startswith("#") or current is None:
            continue
        if want >= 0 and len(entries[current]) < want:
            entries[current] += s.split()
    return entries


def num(t):
    return float(t.replace("D", "E"))


def main():
    print("// Written by tests/reference/semiemp/mopac_reference.py: mopac 22.0.6 (Debian) run directly")
    print("// on the same geometries and keywords, SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1.")
    print("struct MopacReference {\n  const char* molecule;\n  const char* method;\n  const char* run;")
    print("  double heat;            // kcal/mol\n  double geometry[12];    // Angstrom")
    print("  double charges[4];      // atomic charges (single points)\n};")
    print("const MopacReference kMopacReference[] = {")
    for mol, (charge, mult, atoms) in MOLECULES.items():
        if mol == "hcn_isomerisation":
            continue
        for method in (METHODS if mol != "hydrogen_sulfide" else []) + EXTRA.get(mol, []):
            for step, words in RUNS:
                keys = method + words + SPIN.get(mult, "") + " SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1"
                aux = run(keys, mol, atoms)
                heat = num(aux["HEAT_OF_FORMATION"][0])
                geo = [num(v) for v in aux["ATOM_X_OPT"]]
                q = [num(v) for v in aux["ATOM_CHARGES"]]
                geo += [0.0] * (12 - len(geo))
                q += [0.0] * (4 - len(q))
                print('    {"%s", "%s", "%s", %.10f,\n     {%s},\n     {%s}},' %
                      (mol, method, step, heat, ", ".join("%.10f" % v for v in geo),
                       ", ".join("%.10f" % v for v in q)))
    print("};")
    print("struct MopacFrequencies {\n  const char* molecule;\n  const char* method;\n  const char* run;")
    print("  double heat;\n  double masses[4];\n  double cm[6];\n};")
    print("// The search, then FORCE LET at its geometry: VIB._FREQ without its six of least magnitude")
    print("// (translations and rotations), in increasing order (cm-1; a transition state's first is")
    print("// negative), and the masses MOPAC used.")
    print("const MopacFrequencies kMopacFrequencies[] = {")
    for mol, method, search in FREQ_CASES:
        charge, mult, atoms = MOLECULES[mol]
        opt = run(method + SEARCH[search] + " SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1", mol, atoms)
        g = [num(v) for v in opt["ATOM_X_OPT"]]
        found = [(a[0], g[3 * i], g[3 * i + 1], g[3 * i + 2]) for i, a in enumerate(atoms)]
        aux = run(method + " FORCE LET SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1", mol, found)
        freqs = sorted(sorted((num(v) for v in aux["VIB._FREQ"]), key=abs)[6:])
        masses = [num(v) for v in aux["ISOTOPIC_MASSES"]] + [0.0] * (4 - len(atoms))
        freqs += [0.0] * (6 - len(freqs))
        print('    {"%s", "%s", "%s", %.10f, {%s}, {%s}},' % (
            mol, method, search, num(aux["HEAT_OF_FORMATION"][0]), ", ".join("%.4f" % m for m in masses),
            ", ".join("%.2f" % f for f in freqs)))
    print("};")


main()
