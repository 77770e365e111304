#!/bin/sh
# dravo-utf8 writes what dravo writes, converted from CP932 to UTF-8, byte for byte: standard
# output, standard error and every file, with the same exit status.
#
# Usage: utf8_program_test.sh DRAVO DRAVO_UTF8
set -u
dravo=$(realpath "$1")
dravo_utf8=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failed=0
check() {
  rm -rf "$scratch/sjis" "$scratch/utf8"
  mkdir "$scratch/sjis" "$scratch/utf8"
  (cd "$scratch/sjis" && "$dravo" "$@" >../sjis.out 2>../sjis.err)
  sjis_status=$?
  (cd "$scratch/utf8" && "$dravo_utf8" "$@" >../utf8.out 2>../utf8.err)
  utf8_status=$?
  if [ "$sjis_status" -ge 126 ]; then
    echo "FAILED: $*: $dravo did not run ($sjis_status)"
    failed=1
  elif [ "$sjis_status" -ne "$utf8_status" ]; then
    echo "FAILED: $*: dravo exited with $sjis_status, dravo-utf8 with $utf8_status"
    failed=1
  fi
  for name in out err; do
    iconv -f CP932 -t UTF-8 "$scratch/sjis.$name" >"$scratch/expected"
    cmp "$scratch/expected" "$scratch/utf8.$name" || { echo "FAILED: $*: standard $name"; failed=1; }
  done
  files=$(cd "$scratch/sjis" && ls)
  [ "$files" = "$(cd "$scratch/utf8" && ls)" ] || { echo "FAILED: $*: the files written differ"; failed=1; }
  for file in $files; do
    iconv -f CP932 -t UTF-8 "$scratch/sjis/$file" >"$scratch/expected"
    cmp "$scratch/expected" "$scratch/utf8/$file" || { echo "FAILED: $*: $file"; failed=1; }
  done
}

check -p -s1 -w10 -t                 # list layout and summary, plain
check -s1 -l -t -w25                 # table layout, coloured
check -p -s7 -x4 -m -i -n3000 -T     # list columns, summary in DRAVO.INF
check -p -s1 -w2500 -B log.txt       # log file, progress lines, brief layout
check -z                             # usage text, status 1
check -p -s1 ./missing/log.txt       # log file that cannot be opened, status 2
exit "$failed"
