#!/bin/sh
# AM1 heat of formation of ethane minimised by MOPAC v22.0.6 (Debian package mopac) from the
# geometry of tests/e2e/conformers/ethane.qmol_Fld, for the conformer sub-job test in
# tests/e2e/conformers/conformer_jobs_test.cpp. Prints "FINAL HEAT OF FORMATION = -17.44039 KCAL/MOL".
set -e
dir=$(mktemp -d)
cat > "$dir/ethane.mop" <<'MOP'
AM1 PRECISE
ethane

C 0 1 0 1 0 1
C 1.53 1 0 1 0 1
H -0.36 1 1.02 1 0 1
H -0.36 1 -0.51 1 0.88 1
H -0.36 1 -0.51 1 -0.88 1
H 1.89 1 -1.02 1 0 1
H 1.89 1 0.51 1 0.88 1
H 1.89 1 0.51 1 -0.88 1
MOP
(cd "$dir" && mopac ethane.mop >/dev/null 2>&1)
grep "FINAL HEAT OF FORMATION" "$dir/ethane.out"
rm -rf "$dir"
