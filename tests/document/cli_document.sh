#!/bin/bash
# Drives the document subcommands of ostrane-cli end to end: new, info, import, export,
# upgrade, and their refusals. Usage: cli_document.sh OSTRANE_CLI DATA_DIR
set -u
cli=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=America/New_York XDG_STATE_HOME="$work/state"
fail() { echo "FAIL: $*"; exit 1; }

# new writes the example header byte for byte and never replaces a file.
"$cli" new "$work/w.vnl" --name AB --date "Mar 22, 2017" --depth 123456 --declination -10 ||
    fail "new"
cmp "$work/w.vnl" "$data/example-header.vnl" || fail "header differs from the example"
"$cli" new "$work/w.vnl" --name Other 2>/dev/null
[ $? -eq 2 ] || fail "new replaced an existing file"
cmp -s "$work/w.vnl" "$data/example-header.vnl" || fail "existing file changed"
"$cli" new "$work/x.vnl" --name AB --declination 400 2>/dev/null && fail "declination 400 taken"

# info reads the texts back without their padding.
json=$("$cli" info "$work/w.vnl" --json)
[ "$json" = '{"wellName": "AB", "date": "Mar 22, 2017", "depth": "123456", "declination": -10, "olderFormat": false, "records": []}' ] ||
    fail "info --json: $json"

# import keeps the year of the text; export writes it back in the same form.
printf '"03-22-2017 14:05:33", 246.6, 126.0,12\r\nshort\r\n"12-31-2016 23:59:59",1.5,2,3\n' > "$work/in.txt"
out=$("$cli" import "$work/w.vnl" "$work/in.txt") || fail "import"
[ "$out" = "2 Data Points Imported" ] || fail "import said: $out"
json=$("$cli" info "$work/w.vnl" --json)
echo "$json" | grep -q '{"time": 1490205933, "direction": 246.6, "velocity": 126, "alpha": 12, "beta": 12, "count": 12, "marker": ""}' ||
    fail "imported record: $json"
echo "$json" | grep -q '"time": 1483246799,' || fail "second record: $json"
out=$("$cli" export "$work/w.vnl" "$work/out.log") || fail "export"
[ "$out" = "2 Data Records Written to $work/out.log" ] || fail "export said: $out"
printf '"03-22-2017 14:05:33", 246.6, 126.0,12\r\n"12-31-2016 23:59:59",   1.5,   2.0,3\r\n' > "$work/expected.log"
cmp "$work/out.log" "$work/expected.log" || fail "exported text"

# upgrade re-generates an older layout; export refuses it before.
cp "$data/older-layout.vnl" "$work/old.vnl"
"$cli" info "$work/old.vnl" --json | grep -q '"olderFormat": true' || fail "older flag"
"$cli" export "$work/old.vnl" "$work/old.log" 2>/dev/null && fail "export of an older layout"
out=$("$cli" upgrade "$work/old.vnl") || fail "upgrade"
echo "$out" | grep -q "2 records" || fail "upgrade said: $out"
json=$("$cli" info "$work/old.vnl" --json)
echo "$json" | grep -q '"olderFormat": false' || fail "still older: $json"
echo "$json" | grep -q '{"time": 1490191533, "direction": 10, "velocity": 126, "alpha": 40, "beta": 42, "count": 12, "marker": "A"}' ||
    fail "upgraded record: $json"
[ "$(stat -c %s "$work/old.vnl")" -eq $((203 + 2 * 41)) ] || fail "upgraded size"
[ "$(ls "$work" | grep -c '^old')" -eq 1 ] || fail "temporary file left: $(ls "$work")"

# Damaged input: a clear message naming the file, exit code 2.
head -c 150 "$data/example-header.vnl" > "$work/cut.vnl"
msg=$("$cli" info "$work/cut.vnl" 2>&1)
[ $? -eq 2 ] || fail "damaged file accepted"
echo "$msg" | grep -q "cut.vnl is not a Varnel file" || fail "message: $msg"
echo PASS
