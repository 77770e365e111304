#!/bin/sh
# Builds the Debian package, installs it into this machine with dpkg, runs the installed programs,
# finds their manual page with man, and removes the package again.
#
# Usage: DRAVO_TEST_INSTALL=1 package_test.sh CPACK CPACK_CONFIG
# Exit status 77 (skipped) unless DRAVO_TEST_INSTALL=1 asks for it, as it changes this machine;
# and when it cannot install safely: not root, or dravo already installed.
set -eu
cpack=$1
config=$2

if [ "${DRAVO_TEST_INSTALL:-}" != 1 ]; then
  echo "skipped: installing the package into this machine runs only with DRAVO_TEST_INSTALL=1"
  exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: installing the package needs root"
  exit 77
fi
for tool in dpkg dpkg-deb man iconv; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool"; exit 1; }
done
if dpkg-query -W -f='${Status}' dravo 2>/dev/null | grep -q 'ok installed' || [ -e /usr/bin/dravo ]; then
  echo "skipped: dravo is already installed here, and this test would replace and remove it"
  exit 77
fi

scratch=$(mktemp -d)
installed=no
cleanup() {
  [ "$installed" = yes ] && dpkg --purge dravo >/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  exit 1
}

"$cpack" --config "$config" -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
deb=$(ls "$scratch"/package/dravo_*.deb)
dpkg-deb --info "$deb"
dpkg-deb --field "$deb" Depends | grep -q libc6 || fail "the package names no libc6 dependency"

# Minimal container images exclude /usr/share/man from dpkg; the manual page is wanted here.
installed=yes
dpkg -i --path-include='/usr/share/man/man1/dravo*' "$deb"

[ "$(command -v dravo)" = /usr/bin/dravo ] || fail "dravo is not /usr/bin/dravo on PATH"
cd "$scratch"
status=0
dravo -p -s1 -w10 -t >out.txt 2>err.txt || status=$?
[ "$status" -eq 0 ] || fail "dravo -p -s1 -w10 -t exited with $status"
cr=$(printf '\r')
[ "$(head -n 1 out.txt)" = "  456$cr" ] || fail "first log line: $(head -n 1 out.txt)"
[ "$(tail -n 1 out.txt)" = "[04]:   1(50.00%)|*$cr" ] || fail "last chart row: $(tail -n 1 out.txt)"
[ "$(wc -l <out.txt)" -eq 22 ] || fail "standard output has $(wc -l <out.txt) lines, not 22"
[ -s err.txt ] || fail "no console messages on standard error"
# dravo-utf8 writes the same, in UTF-8.
[ "$(command -v dravo-utf8)" = /usr/bin/dravo-utf8 ] || fail "dravo-utf8 is not /usr/bin/dravo-utf8 on PATH"
dravo-utf8 -p -s1 -w10 -t >utf8.txt 2>/dev/null || fail "dravo-utf8 -p -s1 -w10 -t exited with $?"
iconv -f CP932 -t UTF-8 out.txt | cmp -s - utf8.txt || fail "dravo-utf8 does not write dravo's output in UTF-8"

# The page is installed compressed, and dravo-utf8's is a link to it (which man may resolve).
for program in dravo dravo-utf8; do
  page=$(man -w "$program") || fail "man -w $program finds no page"
  case "$page" in
    "/usr/share/man/man1/$program.1.gz" | /usr/share/man/man1/dravo.1.gz) ;;
    *) fail "man -w $program gives $page" ;;
  esac
  man "$program" | grep -q 'EXIT STATUS' || fail "man $program does not show the page"
done
[ "$(readlink /usr/share/man/man1/dravo-utf8.1.gz)" = dravo.1.gz ] ||
  fail "dravo-utf8's manual page is not a link to dravo's"

dpkg --purge dravo >/dev/null
installed=no
for file in /usr/bin/dravo /usr/bin/dravo-utf8 /usr/share/man/man1/dravo.1.gz; do
  [ ! -e "$file" ] || fail "$file is still there after the package was removed"
done
echo "package installed, ran, showed its manual pages and was removed"
