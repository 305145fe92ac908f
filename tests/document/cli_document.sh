#!/bin/bash
# Drives the document subcommands of ostrane-cli end to end: new, info, import, export,
# upgrade, and their refusals. Usage: cli_document.sh OSTRANE_CLI DATA_DIR
set -u
cli=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/program-checks.sh"
export TZ=America/New_York
export OSTRANE_PROFILE="$work/profile.ini"

# new writes the example header byte for byte and never replaces a file.
expect_exit 0 "$cli" new "$work/w.vnl" --name AB --date "Mar 22, 2017" --depth 123456 \
    --declination -10
cmp "$work/w.vnl" "$data/example-header.vnl" || fail "header differs from the example"
expect_exit 2 "$cli" new "$work/w.vnl" --name Other
cmp -s "$work/w.vnl" "$data/example-header.vnl" || fail "existing file changed"
expect_exit 2 "$cli" new "$work/x.vnl" --name AB --declination 400
echo "$err" | grep -q "Magnetic Declination Must Be Between -360 and 360" ||
    fail "declination 400 refused with: $err"
[ -e "$work/x.vnl" ] && fail "a refused new created the file"

# info reads the texts back without their padding.
expect_exit 0 "$cli" info "$work/w.vnl" --json
[ "$out" = '{"wellName": "AB", "date": "Mar 22, 2017", "depth": "123456", "declination": -10, "olderFormat": false, "records": []}' ] ||
    fail "info --json: $out"

# import keeps the year of the text; export writes it back in the same form.
printf '"03-22-2017 14:05:33", 246.6, 126.0,12\r\nshort\r\n"12-31-2016 23:59:59",1.5,2,3\n' > "$work/in.txt"
expect_exit 0 "$cli" import "$work/w.vnl" "$work/in.txt"
[ "$out" = "2 Data Points Imported" ] || fail "import said: $out"
expect_exit 0 "$cli" info "$work/w.vnl" --json
echo "$out" | grep -q '{"time": 1490205933, "direction": 246.6, "velocity": 126, "alpha": 12, "beta": 12, "count": 12, "marker": ""}' ||
    fail "imported record: $out"
echo "$out" | grep -q '"time": 1483246799,' || fail "second record: $out"
expect_exit 0 "$cli" export "$work/w.vnl" "$work/out.log"
[ "$out" = "2 Data Records Written to $work/out.log" ] || fail "export said: $out"
printf '"03-22-2017 14:05:33", 246.6, 126.0,12\r\n"12-31-2016 23:59:59",   1.5,   2.0,3\r\n' > "$work/expected.log"
cmp "$work/out.log" "$work/expected.log" || fail "exported text"

# upgrade re-generates an older layout; export refuses it before.
cp "$data/older-layout.vnl" "$work/old.vnl"
expect_exit 0 "$cli" info "$work/old.vnl" --json
echo "$out" | grep -q '"olderFormat": true' || fail "older flag"
expect_exit 2 "$cli" export "$work/old.vnl" "$work/old.log"
[ -n "$err" ] || fail "export of an older layout refused without a word"
[ -e "$work/old.log" ] && fail "a refused export wrote its file"
expect_exit 0 "$cli" upgrade "$work/old.vnl"
echo "$out" | grep -q "2 records" || fail "upgrade said: $out"
expect_exit 0 "$cli" info "$work/old.vnl" --json
echo "$out" | grep -q '"olderFormat": false' || fail "still older: $out"
echo "$out" | grep -q '{"time": 1490191533, "direction": 10, "velocity": 126, "alpha": 40, "beta": 42, "count": 12, "marker": "A"}' ||
    fail "upgraded record: $out"
[ "$(stat -c %s "$work/old.vnl")" -eq $((203 + 2 * 41)) ] || fail "upgraded size"
[ "$(ls "$work" | grep -c '^old')" -eq 1 ] || fail "temporary file left: $(ls "$work")"

# Damaged input: a clear message naming the file, exit code 2.
head -c 150 "$data/example-header.vnl" > "$work/cut.vnl"
expect_exit 2 "$cli" info "$work/cut.vnl"
echo "$err" | grep -q "cut.vnl is not a Varnel file" || fail "message: $err"
echo PASS
