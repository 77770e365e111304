#!/bin/sh
# Builds the Debian package and checks it with lintian: no error and no warning may remain.
#
# Usage: lintian_test.sh CPACK CPACK_CONFIG
# Exit status 77 (skipped) when lintian is not installed.
set -eu
cpack=$1
config=$2
command -v lintian >/dev/null || { echo "skipped: lintian is not installed"; exit 77; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$cpack" --config "$config" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAILED: cpack"; exit 1; }
deb=$(ls "$scratch"/package/dravo_*.deb)
# Informational tags are shown but do not fail the test.
lintian --fail-on error,warning --info --display-info "$deb" ||
  { echo "FAILED: lintian reports errors or warnings"; exit 1; }
echo "lintian: no errors or warnings"
