#!/usr/bin/env python3
"""scripts/output-snapshot compare: outputs that differ only in the SCF cycle table's and the
graphics request table's time columns are the same; any other difference is still found."""
import argparse
import contextlib
import importlib.machinery
import importlib.util
import io
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "output-snapshot"
loader = importlib.machinery.SourceFileLoader("output_snapshot", str(SCRIPT))
snapshot = importlib.util.module_from_spec(importlib.util.spec_from_loader("output_snapshot", loader))
loader.exec_module(snapshot)

CYCLES = """  Core Guess

                                                                Cputime 
  Iter   Elec. Energy (a.u.)    Del E     RMS P    DIIS Acurcy (minutes)
  ----   -------------------  --------  ---------- ----------- ----------
  Integral/Density Tolerance this cycle is: 0.18E-10
    1       -395.629749288    -.40E+03    2.4         0.0       {t1}
  Integral/Density Tolerance this cycle is: 0.52E-07
    2       -398.36200940{e}    -2.7        2.4         0.0       {t2}

  RMS Density converged to 0.33E-10 in   2 cycles
    3       -398.362009404    -2.7        2.4         0.0          {after}
"""
REQUESTS = """Surface    Type        Property    S.mo P.mo Resolution  Value   Size   Time

    3    Grid op.                               0.500    0.002  {size}    {t1}
    4    Grid op.                               0.500    0.002  2.000 {t2}

  Reason for exit: Successful completion
"""
BASE = dict(t1="   0.002", t2="   0.001", e="4", after="0.002", size="2.000")


class CompareTimingColumns(unittest.TestCase):
    def compare(self, old: str, new: str) -> int:
        with tempfile.TemporaryDirectory() as top:
            for side, text in (("old", old), ("new", new)):
                (Path(top) / side / "abinitio" / "job").mkdir(parents=True)
                (Path(top) / side / "abinitio" / "job" / "output").write_text(text)
            with contextlib.redirect_stdout(io.StringIO()):
                return snapshot.compare(argparse.Namespace(old=f"{top}/old", new=f"{top}/new"))

    def test_cases(self):
        cases = [
            # (what, template, changed fields, same)
            ("SCF minutes", CYCLES, dict(t1="   0.004", t2="  12.345"), True),
            ("SCF energy", CYCLES, dict(e="5"), False),
            ("a row after the table", CYCLES, dict(after="0.003"), False),
            ("graphics seconds", REQUESTS, dict(t1="   0.31", t2="  1.2e-03"), True),
            ("graphics size", REQUESTS, dict(size="2.500"), False),
        ]
        for what, template, changed, same in cases:
            with self.subTest(what):
                fields = dict(BASE, t1="    0.00", t2="   0.00") if template is REQUESTS else dict(BASE)
                old = template.format(**fields)
                new = template.format(**dict(fields, **changed))
                self.assertNotEqual(old, new)
                self.assertEqual(self.compare(old, new), 0 if same else 1)

    def test_other_lines_kept(self):
        text = CYCLES.format(**BASE) + REQUESTS.format(**dict(BASE, t1="    0.00", t2="   0.00"))
        blanked = snapshot.blank_timing_columns(text).split("\n")
        changed = [(a, b) for a, b in zip(text.split("\n"), blanked) if a != b]
        self.assertEqual(len(blanked), len(text.split("\n")))
        self.assertEqual([b for _, b in changed], [
            "    1       -395.629749288    -.40E+03    2.4         0.0         <time>",
            "    2       -398.362009404    -2.7        2.4         0.0         <time>",
            "    3    Grid op.                               0.500    0.002  2.000 <time>",
            "    4    Grid op.                               0.500    0.002  2.000 <time>",
        ])


if __name__ == "__main__":
    sys.exit(unittest.main())
