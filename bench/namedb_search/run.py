#!/usr/bin/env python3
"""Name database speed: load, exact look-up, the retrieve refill for "", "ol" and "benz", and three
substructure searches (a benzene ring with any substituents, a carboxylic acid with a wildcard on
its carbon, a ring and an acid as two fragments), over the shipped database and over an index made
from rdkit-data's first_5K.smi for this benchmark only, beside RDKit on the same molecules in the
same run: parse, pattern-fingerprint screen, HasSubstructMatch. Our first search also parses each
candidate past the screen once (RDKit's parse is counted in its load); the ratio is the search after.

  /usr/bin/python3 bench/namedb_search/run.py build/gui/namedb/qv_namedb

Goals: look-up under 1 ms, refill under 50 ms, a shipped-database search under 0.25 s, at most
2 x RDKit (screen and match on parsed molecules) on the 5,000.
"""
import os, subprocess, sys, tempfile, time

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SHIPPED = os.path.join(TOP, "data", "StandardNames_Kestrin.qvdatabase")
FIVE_K = "/usr/share/RDKit/Data/NCI/first_5K.smi"
# The same three queries in SMARTS: ring atoms with one substituent bond each, the acid's carbon with
# a single bond to anything, both on disjoint atoms.
SMARTS = {
    "benzene ring": "[cX3]1[cX3][cX3][cX3][cX3][cX3]1",
    "carboxylic acid, wildcard on C": "[OX2H1]-[CX3](=O)-*",
    "ring and acid, two fragments": "[cX3]1[cX3][cX3][cX3][cX3][cX3]1.[OX2H1]-[CX3](=O)-*",
}


def ours(tool, folder):
    out = subprocess.run([tool, "bench", folder], check=True, capture_output=True, text=True).stdout
    rows = {}
    for line in out.splitlines():
        f = line.split("\t")
        rows[f[0]] = (float(f[1]), f[3] if len(f) > 3 else "")
    return rows


def rdkit(smiles):
    from rdkit import Chem, DataStructs, RDLogger
    RDLogger.DisableLog("rdApp.*")
    t = time.perf_counter()
    mols = [m for m in (Chem.MolFromSmiles(s) for s in smiles) if m is not None]
    parse = time.perf_counter() - t
    t = time.perf_counter()
    fps = [Chem.PatternFingerprint(m) for m in mols]
    fingerprints = time.perf_counter() - t
    searches = {}
    for name, smarts in SMARTS.items():
        q = Chem.MolFromSmarts(smarts)
        qfp = Chem.PatternFingerprint(q)
        t = time.perf_counter()
        hits = sum(1 for m, fp in zip(mols, fps) if DataStructs.AllProbeBitsMatch(qfp, fp) and m.HasSubstructMatch(q))
        searches[name] = (time.perf_counter() - t, hits)
    return parse, fingerprints, searches


def report(title, tool, folder, smiles):
    from rdkit import rdBase
    o = ours(tool, folder)
    parse, fps, r = rdkit(smiles)
    print("## %s (%s clusters)\n" % (title, o["load"][1]))
    print("| measure | ours | RDKit %s | ratio |" % rdBase.rdkitVersion)
    print("|---|---|---|---|")
    print("| load | %.1f ms | parse %.1f ms + pattern fingerprints %.1f ms | |" % (o["load"][0] * 1e3, parse * 1e3, fps * 1e3))
    print("| exact look-up | %.2f us | | |" % (o["lookup"][0] * 1e6))
    for text in ("", "ol", "benz"):
        k = 'refill "%s"' % text
        print("| refill \"%s\" | %.3f ms (%s rows) | | |" % (text, o[k][0] * 1e3, o[k][1]))
    for name, (secs, hits) in r.items():
        first, mine = o["first search " + name], o["search " + name]
        print("| search: %s | %.1f ms (%s hits; first %.1f ms) | %.1f ms (%d hits) | %.2f |" % (
            name, mine[0] * 1e3, mine[1], first[0] * 1e3, secs * 1e3, hits, mine[0] / secs if secs else 0))
    print()


def main():
    tool = sys.argv[1]
    listing = subprocess.run([tool, "list", SHIPPED], check=True, capture_output=True, text=True).stdout
    shipped = sorted({l.split("\t")[1] for l in listing.splitlines()})
    report("Shipped database", tool, SHIPPED, shipped)
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([tool, "index", FIVE_K, work], check=True, capture_output=True)
        listing = subprocess.run([tool, "list", work], check=True, capture_output=True, text=True).stdout
        five = sorted({l.split("\t")[1] for l in listing.splitlines()})
        report("first_5K.smi", tool, work, five)


if __name__ == "__main__":
    main()
