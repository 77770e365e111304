#!/bin/sh
# Renders the manual page with groff on the PostScript, UTF-8 and ASCII devices, and with man in a
# UTF-8 and in the C locale; any warning is a failure. Exit status 77 (skipped) without groff.
#
# Usage: man_page_test.sh PAGE
set -u
page=$1
command -v groff >/dev/null || { echo "skipped: groff is not installed"; exit 77; }

failed=0
check() {
  output=$("$@" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 0 ] || [ -n "$output" ]; then
    echo "FAILED ($status): $*"
    echo "$output"
    failed=1
  fi
}
check groff -man -ww -z "$page"
check groff -man -Tutf8 -ww -z "$page"
check groff -man -Tascii -ww -z "$page"
if command -v man >/dev/null; then
  check env LC_ALL=C.UTF-8 man --warnings -l "$page"
  check env LC_ALL=C man --warnings -l "$page"
fi
exit "$failed"
