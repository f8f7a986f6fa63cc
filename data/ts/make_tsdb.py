#!/usr/bin/env python3
"""Builds data/ts.db: each transition state is searched offline with Debian's mopac (AM1 unless
METHOD says otherwise, TS)
from the guess in data/ts/<name>.guess.xyz (first relaxed with the reaction's held atoms fixed,
where it names any, so that only the reacting centres keep the guessed spacing), checked by a FORCE run to have exactly one imaginary
frequency, written to data/ts/<name>.xyz and added with the tsdb tool together with its bonds
(typed as the reaction search leaves the reactant: breaking single 0, breaking double 5,
forming 0) and its arrows.

Run from the repository's top folder after a build: python3 data/ts/make_tsdb.py build/data/tsdb
"""
import os, re, subprocess, sys, tempfile

# name, charge, bonds (1-based), arrows (falling pair, rising pair; labels element+position),
# atoms held in the relaxation of the guess (1-based; none: the guess goes to the search as it is)
REACTIONS = [
    ("SN2 F- + CH3Cl", "sn2", -1, "1-3:0 1-2:0 1-4:1 1-5:1 1-6:1", "C1 Cl3 F2 C1", []),
    ("Diels-Alder butadiene + ethylene", "diels_alder", 0,
     "1-2:5 2-3:5 3-4:5 5-6:5 1-5:0 4-6:0 1-7:1 1-8:1 2-9:1 3-10:1 4-11:1 4-12:1 5-13:1 5-14:1 6-15:1 6-16:1",
     "C5 C6 C4 C6 C3 C4 C2 C3 C1 C2 C1 C5", [1, 4, 5, 6]),
    ("[1,5]-H shift in (Z)-1,3-pentadiene", "h15_shift", 0,
     "5-6:0 4-5:5 3-4:5 2-3:5 1-2:5 1-6:0 1-7:1 1-8:1 2-9:1 3-10:1 4-11:1 5-12:1 5-13:1",
     "C5 H6 C4 C5 C3 C4 C2 C3 C1 C2 C1 H6", [1, 5, 6]),
    ("cyclobutene ring opening", "cyclobutene_opening", 0,
     "1-2:0 2-4:5 3-4:5 1-3:5 1-5:1 1-6:1 2-7:1 2-8:1 3-9:1 4-10:1", "C1 C2 C2 C4 C3 C4 C1 C3", []),
    ("ene propene + ethylene", "ene", 0,
     "1-2:5 1-4:0 4-5:5 5-6:0 3-6:0 2-3:5 1-7:1 1-8:1 2-9:1 3-10:1 3-11:1 4-12:1 4-13:1 5-14:1 5-15:1",
     "C1 C2 C1 C4 C4 C5 C5 H6 C3 H6 C2 C3", [1, 3, 4, 5, 6]),
    ("Claisen allyl vinyl ether", "claisen", 0,
     "1-2:5 2-3:5 3-4:0 4-5:5 5-6:5 1-6:0 1-7:1 1-8:1 2-9:1 4-10:1 4-11:1 5-12:1 6-13:1 6-14:1",
     "O3 C4 C4 C5 C5 C6 C1 C6 C1 C2 C2 O3", [1, 3, 4, 6]),
    ("Cope 1,5-hexadiene (chair)", "cope", 0,
     "3-4:0 2-3:5 1-2:5 1-6:0 5-6:5 4-5:5 1-7:1 1-8:1 2-9:1 3-10:1 3-11:1 4-12:1 4-13:1 5-14:1 6-15:1 6-16:1",
     "C3 C4 C2 C3 C1 C2 C1 C6 C5 C6 C4 C5", [1, 3, 4, 6]),
    ("epoxidation ethylene + performic acid", "epoxidation", 0,
     "1-2:5 2-3:0 3-4:0 4-5:5 5-6:5 6-7:0 3-7:0 1-3:0 5-8:1 1-9:1 1-10:1 2-11:1 2-12:1",
     "C1 C2 C2 O3 O3 O4 O4 C5 C5 O6 O6 H7 O3 H7 C1 O3", [1, 2, 3, 4]),
    # C1-Cl3 and C2-H4 anti-periplanar; the hydroxide O5 takes H4 while C1=C2 forms.
    ("E2 HO- + ethyl chloride", "e2", -1,
     "1-2:5 1-3:0 2-4:0 4-5:0 5-6:1 1-7:1 1-8:1 2-9:1 2-10:1", "C2 H4 C1 C2 C1 Cl3 O5 H4", []),
]
# AM1 unless named here: under AM1 the Cope chair relaxes to a minimum (C1-C6 1.646 A, no
# imaginary frequency); PM3 keeps it a saddle point. Free hydroxide takes ethyl chloride's proton
# without a barrier under AM1, PM6, RM1 and PM7 (the searches slide to water and the chloride, or
# to a loose complex); PM3 keeps the anti-periplanar E2 saddle point, which its search reaches
# only when the Hessian is recalculated at every step.
METHOD = {"cope": "PM3", "e2": "PM3"}
TS_OPTIONS = {"e2": "LET RECALC=1"}

def read_xyz(path):
    lines = open(path).read().split("\n")
    n = int(lines[0])
    return [(l.split()[0], *map(float, l.split()[1:4])) for l in lines[2:2 + n]]

def mopac(keywords, atoms, work, flags=1, held=()):
    inp = os.path.join(work, "job.mop")
    with open(inp, "w") as f:
        f.write(keywords + "\nqv\n\n")
        for i, (s, x, y, z) in enumerate(atoms):
            fl = 0 if i + 1 in held else flags
            f.write("%-2s %12.6f %d %12.6f %d %12.6f %d\n" % (s, x, fl, y, fl, z, fl))
    subprocess.run(["mopac", inp], check=True, capture_output=True)
    return open(os.path.join(work, "job.out")).read()

def final_geometry(out, n):
    block = out.rsplit("CARTESIAN COORDINATES", 1)[1].split("\n")
    rows = [l.split() for l in block if re.match(r"\s+\d+\s+[A-Z][a-z]?\s+-?\d", l)]
    return [(r[1], float(r[2]), float(r[3]), float(r[4])) for r in rows[:n]]

def imaginary_count(out):
    # mopac's description of the vibrations: one "FREQUENCY <value> ..." line per mode
    freqs = [float(l.split()[1]) for l in out.split("\n") if l.strip().startswith("FREQUENCY ")]
    return sum(1 for v in freqs if v < 0)

def main():
    tool = sys.argv[1]
    db = "data/ts.db"
    if os.path.exists(db):
        os.remove(db)
    open(db, "wb").close()
    for name, stem, charge, bonds, arrows, held in REACTIONS:
        guess = read_xyz("data/ts/%s.guess.xyz" % stem)
        with tempfile.TemporaryDirectory() as work:
            method = METHOD.get(stem, "AM1")
            if held:
                relaxed = mopac("%s PRECISE CHARGE=%d" % (method, charge), guess, work, held=held)
                guess = final_geometry(relaxed, len(guess))
            out = mopac("%s TS %s PRECISE CHARGE=%d" % (method, TS_OPTIONS.get(stem, ""), charge), guess, work)
            ts = final_geometry(out, len(guess))
            force = mopac("%s FORCE CHARGE=%d" % (method, charge), ts, work, flags=0)
        assert imaginary_count(force) == 1, name
        xyz = "data/ts/%s.xyz" % stem
        with open(xyz, "w") as f:
            f.write("%d\n%s (mopac %s TS, one imaginary frequency)\n" % (len(ts), name, method))
            for s, x, y, z in ts:
                f.write("%-2s %12.6f %12.6f %12.6f\n" % (s, x, y, z))
        subprocess.run([tool, "insert", db, name, xyz, bonds, arrows], check=True)
    subprocess.run([tool, "list", db], check=True)

if __name__ == "__main__":
    main()
