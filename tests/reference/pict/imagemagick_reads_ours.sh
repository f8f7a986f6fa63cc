#!/bin/sh
# Checks that ImageMagick reads the PICT files of the unit test as the pixels they were made from.
# Needs Debian's imagemagick (convert-im6.q16) and a build tree: imagemagick_reads_ours.sh <build>
set -eu
build=${1:-build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QV_PICT_DUMP_DIR="$out" "$build/gui/appcore/qv_appcore_tests" --gtest_filter='Pict.PixelsReadBackAtEveryRowForm' >/dev/null
for w in 1 3 40 62 129 300 2 63; do
  convert-im6.q16 "$out/w$w.pict" "ppm:$out/w$w.read.ppm" 2>/dev/null || true
  if cmp -s "$out/w$w.ppm" "$out/w$w.read.ppm"; then echo "width $w: same pixels"; else echo "width $w: differs"; fi
done
