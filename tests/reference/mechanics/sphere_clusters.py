#!/usr/bin/python3
"""Writes mechanics/energy/tests/sphere_clusters.inc: exposed solid angles (area / r^2) of every
sphere of a few random clusters, from Debian freesasa (Lee-Richards, 2000 slices, probe
1e-6: its command line refuses 0).

Run: /usr/bin/python3 tests/reference/mechanics/sphere_clusters.py
"""
import json
import random
import subprocess
import sys
import tempfile

CLUSTERS = [(11, 12, 5.0), (23, 16, 6.0), (37, 20, 7.0), (41, 8, 3.0)]  # seed, spheres, box


def cluster(seed, count, box):
    rng = random.Random(seed)
    return [([rng.uniform(0, box) for _ in range(3)], rng.uniform(0.8, 2.2)) for _ in range(count)]


def freesasa(spheres):
    lines = []
    for k, (c, r) in enumerate(spheres):
        lines.append("HETATM%5d  C   UNK A   1    %8.3f%8.3f%8.3f%6.2f  0.00           C" % (k + 1, c[0], c[1], c[2], r))
    with tempfile.NamedTemporaryFile("w", suffix=".pdb") as f:
        f.write("\n".join(lines) + "\nEND\n")
        f.flush()
        out = subprocess.run(["freesasa", "--hetatm", "--radius-from-occupancy", "--probe-radius=0.000001",
                              "--lee-richards", "--resolution=2000", "--format=json", "--depth=atom", f.name],
                             check=True, capture_output=True, text=True).stdout
    doc = json.loads(out)
    atoms = doc["results"][0]["structure"][0]["chains"][0]["residues"][0]["atoms"]
    return [a["area"] for a in atoms]


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "mechanics/energy/tests/sphere_clusters.inc"
    with open(path, "w") as out:
        out.write("// freesasa 2.1.2 (Lee-Richards, 2000 slices, probe radius 1e-6), from\n")
        out.write("// tests/reference/mechanics/sphere_clusters.py: per sphere x, y, z, r (PDB precision) and\n")
        out.write("// exposed area / r^2.\n")
        for seed, count, box in CLUSTERS:
            spheres = cluster(seed, count, box)
            spheres = [([round(v, 3) for v in c], round(r, 2)) for c, r in spheres]
            areas = freesasa(spheres)
            out.write("inline const std::vector<double> kCluster%d = {\n" % seed)
            for (c, r), a in zip(spheres, areas):
                out.write("    %.3f, %.3f, %.3f, %.2f, %.9g,\n" % (c[0], c[1], c[2], r, a / (r * r)))
            out.write("};\n")


main()
