#!/bin/sh
# Writes a help file with Debian's halibut and has help_tests read it. Exits 77 (skipped)
# when halibut is not installed.
set -e
tests="$1"
command -v halibut >/dev/null 2>&1 || exit 77
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
{
  printf '%s\n' '\title Sample help'  # dash's echo would take \t for a tab
  for c in $(seq 1 40); do
    echo
    echo "\\C{c$c} Chapter $c"
    echo
    next=$((c % 40 + 1))
    echo "See \\k{c$next} and the index term \\i{term $c}."
    for p in 1 2 3; do
      echo
      seq -f "word%g of chapter $c paragraph $p" 1 40 | tr '\n' ' '
      echo
    done
  done
} > "$dir/doc.but"
(cd "$dir" && halibut --winhelp=doc.hlp doc.but)
OBD_HALIBUT_HLP="$dir/doc.hlp" QT_QPA_PLATFORM=offscreen "$tests" --gtest_filter='OtherWriters.*'
