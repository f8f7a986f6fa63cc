#!/usr/bin/env python3
"""The expected sheet of the six-molecule list (tests/e2e/sheet): reads each molecule file of a
list run by Batchwell (HF/3-21G energy and the properties step; keep one with
QV_SHEET_E2E_KEEP=DIR), takes the energy of its archive and the values of its property archive,
and computes the ten columns with Totals and Averages with numpy and the rule language's
constants, printed "%#.9g" as the sheet prints them.

    QV_SHEET_E2E_KEEP=/tmp/six build/tests/e2e/qv_sheet_list_e2e_tests
    /usr/bin/python3 sheet_reference.py /tmp/six > sheet_expected.tsv
"""
import os
import re
import sys

import numpy as np

NAMES = ["water", "methanol", "ethanol", "formaldehyde", "ammonia", "acetic acid"]
HART2KCAL, HART2EV, HART2KJ, GAS, T = 627.51, 27.212, 2625.5, 8.31504041816, 298.15
TITLES = ["E (kcal/mol)", "rel. E", "E HOMO (eV)", "E LUMO (eV)", "Dipole", "Weight", "CPK Area",
          "CPK Volume", "LogP (Ghose-Crippen)", "Boltzmann"]


def values(path):
    text = open(path, encoding="latin-1").read()
    archive = text[text.index("BEGINARCHIVE"):]
    energy = float(re.search(r"\nENERGY\s*\n\s*(\S+)", archive).group(1))
    prop = text[text.index("BEGINPROPARC"):]

    def number(name):
        m = re.search(r"PROP VALUE %s =\s*(\S+)" % re.escape(name), prop)
        return float(m.group(1)) if m else None

    dipole = np.array([float(x) for x in re.search(r"\nDIPOLE\s*\n(.*)\n", prop).group(1).split()])
    return {"energy": energy, "homo": number("E_HOMO"), "lumo": number("E_LUMO"),
            "dipole": dipole, "weight": number("WEIGHT"), "area": number("CPKAREA"),
            "volume": number("CPKVOLUME"), "logp": number("LogP_GC")}


def printed(v):
    return "Label?" if v is None else "%#.9g" % v


def main():
    folder = sys.argv[1]
    rows = [values(os.path.join(folder, n + ".qmol")) for n in NAMES]
    e = np.array([r["energy"] for r in rows])
    kj = e * HART2KJ
    lowest = min(2147483647.0, kj.min())
    w = np.exp((1000.0 / (T * GAS)) * (lowest - kj))
    table = []
    for i, r in enumerate(rows):
        d = r["dipole"]
        table.append([e[i] * HART2KCAL, (e[i] - e[0]) * HART2KCAL, r["homo"] * HART2EV,
                      r["lumo"] * HART2EV, np.sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), r["weight"],
                      r["area"], r["volume"], r["logp"], w[i] / np.sum(w)])
    print("# sheet_reference.py, numpy %s, from a Batchwell run of six_molecules.sdf (HF 3-21G, "
          "properties step); constants 627.51, 27.212, 2625.5, 8.31504041816 J/(mol K), 298.15 K" % np.__version__)
    print("\t".join(["Name"] + TITLES))
    for name, row in zip(NAMES, table):
        print("\t".join([name] + [printed(v) for v in row]))
    for legend, op in (("Totals", "sum"), ("Averages", "avg")):
        out = [legend]
        for c in range(len(TITLES)):
            col = [row[c] for row in table]
            if any(v is None for v in col):
                out.append("Label?")  # the bare aggregate stops at a row without the value
                continue
            a = np.array(col)
            out.append(printed(np.sum(a) if op == "sum" else np.sum(a) / len(a)))
        print("\t".join(out))


if __name__ == "__main__":
    main()
