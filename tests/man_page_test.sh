#!/bin/sh
# Checks the manual page that the build made: it renders with groff on the PostScript, UTF-8 and
# ASCII devices, and with man in a UTF-8 and in the C locale, without a warning; its title line
# names this version and its release date, and nothing of the template is left; and the chart
# row that LIMITS quotes is the row the program writes. Exit status 77 (skipped) without groff.
#
# Usage: man_page_test.sh PAGE [VERSION DATE DRAVO]: without the last three, only the rendering.
set -u
page=$1
version=${2:-}
date=${3:-}
dravo=${4:-}
command -v groff >/dev/null || { echo "skipped: groff is not installed"; exit 77; }

failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
check() {
  output=$("$@" 2>&1 >/dev/null)
  status=$?
  if [ "$status" -ne 0 ] || [ -n "$output" ]; then
    fail "($status) $*"
    echo "$output"
  fi
}
check groff -man -ww -z "$page"
check groff -man -Tutf8 -ww -z "$page"
check groff -man -Tascii -ww -z "$page"
if command -v man >/dev/null; then
  check env LC_ALL=C.UTF-8 man --warnings -l "$page"
  check env LC_ALL=C man --warnings -l "$page"
fi

[ -n "$dravo" ] || exit "$failed"

title=".TH DRAVO 1 $date \"dravo $version\" \"User Commands\""
grep -qxF "$title" "$page" || fail "the title line is not: $title"
if grep -n '@[A-Za-z_]*@' "$page"; then fail "template variables are left in the page"; fi

row=$("$dravo" -p -s1 -w2000000 -b 2>/dev/null | tr -d '\r' | grep -a '^\[04\]:')
[ -n "$row" ] || fail "dravo -p -s1 -w2000000 -b writes no chart row for chains of four"
sed 's/\\-/-/g' "$page" | grep -qF "$row" || fail "LIMITS does not quote the row dravo writes: $row"
exit "$failed"
