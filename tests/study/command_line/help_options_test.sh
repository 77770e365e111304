#!/bin/sh
# Every option that dravo-study --help lists is offered by the bash completion and described on
# the manual page, and the completion offers no option that the help does not list. The ranges
# the help gives ("N from 4 to 999") stand in the option's entry on the manual page, and the
# values it lists (--format text|json|csv) are the ones the completion offers after the option.
#
# Usage: help_options_test.sh DRAVO_STUDY COMPLETION MAN_PAGE_SOURCE
set -u
study=$1
completion=$2
page=$3

help=$("$study" --help) || { echo "FAILED: $study --help"; exit 1; }
# The option lines: "  -h, --help    show ..." and "  --odds LIST   base ...", up to the gap
# before the description.
options=$(printf '%s\n' "$help" | sed -n 's/^  \(-[^ ].*\)/\1/p' | sed 's/  .*//' |
          grep -oE -- '(^| )--?[a-z][a-z-]*' | tr -d ' ')
[ -n "$options" ] || { echo "FAILED: no options found in the help"; exit 1; }

failed=0
for option in $options; do
  grep -qE -- "(^|[ '])$option([ ']|\$)" "$completion" || { echo "FAILED: the completion lacks $option"; failed=1; }
  escaped=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
  grep -qE -- "$escaped([^a-z-]|\$)" "$page" || { echo "FAILED: the manual page lacks $option"; failed=1; }
done
# An option's entry on the manual page: from its tag line to the next paragraph. Every hyphen of
# a name is escaped there (\-\-yen\-per\-ball).
entry() {
  name=$(printf '%s' "$1" | sed 's/-/\\\\-/g')
  sed -n "/^\.B[IR]* \\\\-\\\\-$name\( \|\$\)/,/^\.TP/p" "$page"
}
ranges=$(printf '%s\n' "$help" | sed -n 's/^  --\([a-z-]*\) .*[^0-9]\([0-9][0-9]* to [0-9][0-9]*\).*/\1 \2/p')
[ -n "$ranges" ] || { echo "FAILED: no ranges found in the help"; exit 1; }
while read -r option range; do
  entry "$option" | grep -qF -- "$range" || { echo "FAILED: the manual page's --$option lacks $range"; failed=1; }
done <<EOF_RANGES
$ranges
EOF_RANGES
choices=$(printf '%s\n' "$help" | grep -oE -- '--[a-z]+ [a-z]+(\|[a-z]+)+' | sort -u)
[ -n "$choices" ] || { echo "FAILED: no listed values found in the help"; exit 1; }
while read -r option values; do
  words=$(printf '%s' "$values" | tr '|' ' ')
  grep -qF -- "$option) COMPREPLY=(\$(compgen -W '$words'" "$completion" ||
    { echo "FAILED: the completion does not offer $words after $option"; failed=1; }
done <<EOF_CHOICES
$choices
EOF_CHOICES
# The completion's option words: those of compgen -W '...', which runs over two lines.
offered=$(sed -n "/compgen -W '--/,/'/p" "$completion" | sed "s/.*compgen -W '//; s/'.*//" | tr ' ' '\n' | grep -- '^-')
for option in $offered; do
  printf '%s\n' "$options" | grep -qxF -- "$option" || { echo "FAILED: the completion offers $option, which --help does not list"; failed=1; }
done
[ "$failed" -eq 0 ] && echo "$(printf '%s\n' $options | wc -l) options in the help, the completion and the manual page"
exit "$failed"
