#!/usr/bin/python3
"""Peak memory of qv_molconv on files of many small records.

Makes an XYZ file of 200,000 one-atom frames and an SD file of 100,000 water records, converts them
(record by record for structure outputs) and prints each conversion's peak resident size, with the
input's size beside it. With --before DIR the same runs of another build's qv_molconv are printed in a
second column (a build of the tree before the records were streamed took 4 GB and 2 GB).

  bench/formats_memory/run.py [--build DIR] [--before DIR] [--scratch DIR]
"""
import argparse
import os
import subprocess
import sys
import tempfile


def peak_kb(argv, cwd):
    """Runs argv to its end: its status and its peak resident size in kilobytes. Measured by
    /usr/bin/time, a small parent, since a child's peak counts its parent's at the fork."""
    proc = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, cwd=cwd, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    return proc.returncode, int(proc.stderr.strip().splitlines()[-1])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build"))
    parser.add_argument("--before", help="another build folder to compare with")
    parser.add_argument("--scratch", help="folder for the generated files (a temporary one by default)")
    args = parser.parse_args()
    scratch = args.scratch or tempfile.mkdtemp(prefix="qv-formats-memory-")
    os.makedirs(scratch, exist_ok=True)
    builds = [("now", args.build)] + ([("before", args.before)] if args.before else [])

    xyz = os.path.join(scratch, "frames.xyz")
    with open(xyz, "w") as f:
        f.write("1\n\nH 0 0 0\n" * 200000)
    water = os.path.join(scratch, "water3.xyz")
    with open(water, "w") as f:
        for i in range(100000):
            f.write("3\nwater %d\nO 0 0 0.1178\nH 0 0.7555 -0.4712\nH 0 -0.7555 -0.4712\n" % i)
    sd = os.path.join(scratch, "water.sdf")
    conv = os.path.join(args.build, "formats", "qv_molconv")
    if subprocess.call([conv, water, sd], cwd=scratch) != 0:
        sys.exit("could not make the SD file")
    small_sd = os.path.join(scratch, "water_10000.sdf")
    with open(sd) as f, open(small_sd, "w") as out:
        text = f.read()
        out.write("$$$$\n".join(text.split("$$$$\n")[:10000]) + "$$$$\n")

    runs = [
        ("xyz 200,000 frames -> sdf", [xyz, "out.sdf"], xyz),
        ("xyz 200,000 frames -> xyz frames", ["--out", "xyzj", xyz, "out.xyz"], xyz),
        ("sdf 100,000 records -> sdf", [sd, "out2.sdf"], sd),
        ("sdf 100,000 records -> smiles", [sd, "out.smi"], sd),
        ("sdf 100,000 records --dump", ["--dump", sd], sd),
        ("sdf 10,000 records -> exchange list", [small_sd, "out.qxf"], small_sd),
    ]
    print("%-38s %10s" % ("conversion", "input MB") + "".join("%14s" % ("%s MB" % n) for n, _ in builds))
    for label, argv, source in runs:
        cells = []
        for _, build in builds:
            status, kb = peak_kb([os.path.join(build, "formats", "qv_molconv")] + argv, scratch)
            cells.append("%14s" % ("%.1f" % (kb / 1024) if status == 0 else "fail %d" % status))
        print("%-38s %10.1f" % (label, os.path.getsize(source) / 1e6) + "".join(cells))


if __name__ == "__main__":
    main()
