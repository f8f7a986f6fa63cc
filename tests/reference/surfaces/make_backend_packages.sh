#!/bin/bash
# Packages of surfaces computed by our own back ends, for the viewer's pictures of back-end results
# (gui/surfaces/tests/surface_view_test.cpp): water and formaldehyde RHF/6-31G* from qv_abinitio, then
# qv_graphics at resolution=Medium: the 0.002 density surface with the potential mapped, the HOMO
# at +/-0.032 and the potential grid (for a slice). Each package is a document folder the
# application opens: _quorvel, input (the molecule), info (the completed requests), archive and
# the gr_request.N files.
# Usage: bash tests/reference/surfaces/make_backend_packages.sh BUILD_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build directory}" && pwd)
bin=$(ls -d "$build"/root/SharedSupport/*/ | grep -v params | head -1)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_package() {  # name, title, atoms (element Z x y z per line, Angstrom)
  local name=$1 title=$2 atoms=$3 job="$work/$1" pkg="$here/backend_$1"
  mkdir -p "$job"
  {
    echo "RHF 6-31G* CONVERGE=0.0000000001"
    echo "$title"
    echo "0 1"
    echo "$atoms" | awk '{ printf "%-2s %15.7f %15.7f %15.7f\n", $1, $3, $4, $5 }'
    echo "ENDCART"
    echo "ENDJOB"
  } > "$job/input"
  (cd "$job" && HOME="$job" "$bin/qv_abinitio" "$job/input" > /dev/null)
  cat > "$job/info" <<INFO
surface=density property=potential value=0.002 resolution=Medium pending
gr_request.1
surface=HOMO value=0.032 resolution=Medium pending
gr_request.2
volume=potential resolution=Medium pending
gr_request.3
INFO
  (cd "$job" && HOME="$job" "$bin/qv_graphics" "$job/input" > /dev/null)
  rm -rf "$pkg"
  mkdir -p "$pkg"
  cp "$here/water_package/_quorvel" "$pkg/_quorvel"
  {
    echo "  HF 6-31G* "
    echo "$title"
    echo "0 1"
    echo "$atoms" | awk '{ printf "%3d %15.9f %15.9f %15.9f\n", $2, $3, $4, $5 }'
    echo "ENDCART"
    echo "ENDINPUT"
  } > "$pkg/input"
  cp "$job/info" "$job/archive" "$job"/gr_request.[123] "$pkg/"
  echo "$pkg: $(head -c 300 "$job/info" | tr '\n' ' ')"
}

make_package water "water RHF/6-31G* (qv_abinitio, qv_graphics Medium)" "O 8 0.0 0.0 0.1173
H 1 0.0 0.7572 -0.4692
H 1 0.0 -0.7572 -0.4692"
make_package formaldehyde "formaldehyde RHF/6-31G* (qv_abinitio, qv_graphics Medium)" "C 6 0.0 0.0 -0.5296
O 8 0.0 0.0 0.6768
H 1 0.0 0.9348 -1.1186
H 1 0.0 -0.9348 -1.1186"
