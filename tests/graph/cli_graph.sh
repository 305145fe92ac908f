#!/bin/bash
# ostrane-cli graph and summary --page: pictures and pages of a small well, read back by
# the system's own tools (wmf2svg, pdftotext).
# Usage: cli_graph.sh OSTRANE_CLI
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/program-checks.sh"
export TZ=America/New_York

expect_exit 0 "$cli" new "$work/w.vnl" --name North --date "Mar 22, 2017" --depth "40 ft"
printf '"03-22-2017 14:05:33", 350, 2, 5\n"03-22-2017 14:05:40", 20, 9, 4\n"03-22-2017 14:06:01", 10, 4, 5\n' \
    > "$work/in.txt"
expect_exit 0 "$cli" import "$work/w.vnl" "$work/in.txt"

# The format by extension, whatever its case.
for pair in x.PNG:PNG x.BMP:'PC bitmap' x.jpg:JPEG x.tiff:JPEG x.pdf:PDF x.svg:SVG x.wmf:'Windows metafile'; do
    name=${pair%%:*}; kind=${pair#*:}
    expect_exit 0 "$cli" graph "$work/w.vnl" "$work/$name"
    file -b "$work/$name" | grep -q "$kind" || fail "$name is $(file -b "$work/$name")"
done
wmf2svg -o "$work/x_wmf.svg" "$work/x.wmf" 2>"$work/wmf.err" || fail "wmf2svg: $(cat "$work/wmf.err")"
grep -q '>North<\|North</text>' "$work/x_wmf.svg" || grep -q 'North' "$work/x_wmf.svg" || fail "no title in the metafile"
[ "$(grep -c '<polyline\|<polygon' "$work/x_wmf.svg")" -gt 20 ] || fail "no lines or markers in the metafile"

# The summary page as PDF and as a picture in colour.
expect_exit 0 "$cli" summary "$work/w.vnl" --page "$work/s.pdf"
text=$(pdftotext "$work/s.pdf" -) || fail "pdftotext"
for want in "Well Analysis Summary" "North" "40 ft" "14:05:33 - 14:06:01" "350.00" "Velocity Vector:"; do
    grep -qF "$want" <<<"$text" || fail "'$want' not on the page: $text"
done
expect_exit 0 "$cli" summary "$work/w.vnl" --page "$work/s.png"
file -b "$work/s.png" | grep -q 'PNG image data, 3300 x 2550, 8-bit/color RGB' || fail "s.png is $(file -b "$work/s.png")"

# Refusals: no output, a folder that does not exist, a damaged file.
expect_exit 2 "$cli" graph "$work/w.vnl"
expect_exit 1 "$cli" graph "$work/w.vnl" "$work/none/x.png"
grep -q "cannot write" <<<"$err" || fail "message: $err"
[ ! -e "$work/none" ] || fail "a folder was made"
head -c 100 "$work/w.vnl" > "$work/cut.vnl"
expect_exit 2 "$cli" graph "$work/cut.vnl" "$work/c.png"
[ ! -e "$work/c.png" ] || fail "a picture of a damaged file"
echo PASS
