#!/usr/bin/env bash
# Regenerates the gfortran reference data of the fortio tests: expected_lines.txt (what gfortran
# writes and reads for each line of cases.txt) and two binary files written by gfortran, an
# unformatted sequential one and a direct-access one.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gfortran -O0 -ffree-line-length-none -o "$work/fortio_reference" "$here/fortio_reference.f90"
gfortran -O0 -o "$work/binary_layout" "$here/binary_layout.f90"
(cd "$here" && "$work/fortio_reference") > "$here/expected_lines.txt"
(cd "$here" && "$work/binary_layout")
echo "wrote expected_lines.txt, gfortran_unformatted.bin and gfortran_direct.bin in $here"
