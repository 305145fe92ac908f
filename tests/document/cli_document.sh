#!/bin/bash
# Drives the document subcommands of ostrane-cli end to end: new, info, import, export,
# upgrade, and their refusals. Usage: cli_document.sh OSTRANE_CLI DATA_DIR
set -u
cli=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=America/New_York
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
out=$("$cli" import "$work/w.vnl" "$work/in.txt" 2>"$work/err") || fail "import"
[ "$out" = "2 Data Points Imported" ] || fail "import said: $out"
[ "$(cat "$work/err")" = "1 line skipped: 1 of the wrong length (line 2)" ] ||
    fail "import skipped: $(cat "$work/err")"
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

# One record as every writer writes it: time 1490204589, direction given as 8 little-endian
# bytes, velocity 80, counts 20.
record() { printf '\x0a\x00\x00\x80\xad\xb7\xd2\x58\x00\x00\x00\x00'"$1"'\x00\x00\x00\x00\x00\x00\x54\x40\x14\x00\x00\x00\x14\x00\x00\x00\x14\x00\x00\x00\x00'; }
ten='\x00\x00\x00\x00\x00\x00\x24\x40'
minus_ten='\x00\x00\x00\x00\x00\x00\x24\xc0'

# Bad values are refused by import, with the reason; the well stays exportable.
"$cli" new "$work/b.vnl" --name B >/dev/null || fail "new b"
printf '"12-13-2026 01:20:00",-10.0,80.0,20\n"12-13-2026 01:20:00",400,80.0,20\n"12-13-2026 01:20:00",nan,80.0,20\n"12-13-2026 01:20:00",1,inf,20\n"12-13-2026 01:20:00",abc,80.0,20\n"Dec 13, 2026 10:00:00",10,80,20\n' > "$work/bad.txt"
out=$("$cli" import "$work/b.vnl" "$work/bad.txt" 2>"$work/err") || fail "import of bad values"
[ "$out" = "1 Data Points Imported" ] || fail "bad import said: $out"
grep -q "^5 lines skipped: 3 with a direction, velocity or count that is not a finite number (first on line 3), 2 with a direction outside 0 to 360 (first on line 1)$" "$work/err" ||
    fail "bad import skipped: $(cat "$work/err")"
"$cli" export "$work/b.vnl" "$work/b.log" >/dev/null || fail "export after a bad import"
[ "$(cat "$work/b.log")" = "$(printf '"12-13-2026 10:00:00",  10.0,  80.0,20\r')" ] ||
    fail "exported after a bad import: $(cat "$work/b.log")"

# A well locked by a direction outside 0..360 (written before the checks existed) is mended
# by upgrade: every record kept, the direction wrapped, then export works again.
"$cli" new "$work/l.vnl" --name L >/dev/null || fail "new l"
{ record "$ten"; record "$minus_ten"; } >> "$work/l.vnl"
"$cli" info "$work/l.vnl" --json | grep -q '"olderFormat": true' || fail "locked well not flagged"
"$cli" export "$work/l.vnl" "$work/l.log" 2>/dev/null && fail "export of a locked well"
out=$("$cli" upgrade "$work/l.vnl") || fail "upgrade of a locked well"
[ "$out" = "$work/l.vnl mended: 2 records kept, 1 directions wrapped into 0 to 360, 0 records dropped for numbers that are not finite" ] ||
    fail "upgrade said: $out"
"$cli" export "$work/l.vnl" "$work/l.log" >/dev/null || fail "export of the mended well"
grep -q '^"03-22-2017 13:43:09", 350.0,  80.0,20' "$work/l.log" || fail "mended: $(cat "$work/l.log")"

# An import into a well that ends in part of a record starts on a record boundary.
head -c 17 "$data/example-header.vnl" >> "$work/l.vnl"
printf '"12-13-2026 01:20:00",5,6,7\n' > "$work/one.txt"
"$cli" import "$work/l.vnl" "$work/one.txt" 2>"$work/err" >/dev/null || fail "import after a cut"
grep -q "Removed 17 bytes of a record cut short" "$work/err" || fail "cut: $(cat "$work/err")"
[ "$(stat -c %s "$work/l.vnl")" -eq $((203 + 3 * 41)) ] || fail "size after the cut"
"$cli" info "$work/l.vnl" --json | grep -q '"direction": 5, "velocity": 6, "alpha": 7' ||
    fail "record after the cut"

# Export never replaces what is not a regular file.
mkfifo "$work/fifo"
mkdir "$work/folder"
for target in "$work/fifo" /dev/null "$work/folder"; do
    msg=$("$cli" export "$work/l.vnl" "$target" 2>&1) && fail "export to $target: $msg"
    echo "$msg" | grep -q "Cannot write the file $target" || fail "export to $target: $msg"
done
[ -p "$work/fifo" ] || fail "the FIFO was replaced"
[ -c /dev/null ] || fail "/dev/null was replaced"

# Damaged input: a clear message naming the file, exit code 2.
head -c 150 "$data/example-header.vnl" > "$work/cut.vnl"
msg=$("$cli" info "$work/cut.vnl" 2>&1)
[ $? -eq 2 ] || fail "damaged file accepted"
echo "$msg" | grep -q "cut.vnl is not a Varnel file" || fail "message: $msg"
echo PASS
