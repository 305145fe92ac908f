#!/bin/bash
# Drives the document subcommands of ostrane-cli end to end: new, info, import, export,
# upgrade, and their refusals. Usage: cli_document.sh OSTRANE_CLI DATA_DIR
set -u
cli=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/program-checks.sh"
export TZ=America/New_York XDG_STATE_HOME="$work/state"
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
[ "$err" = "1 line skipped: 1 of the wrong length (line 2)" ] || fail "import skipped: $err"
expect_exit 0 "$cli" info "$work/w.vnl" --json
echo "$out" | grep -q '{"time": 1490205933, "direction": 246.6, "velocity": 126, "alpha": 12, "beta": 12, "count": 12, "marker": ""}' ||
    fail "imported record: $out"
echo "$out" | grep -q '"time": 1483246799,' || fail "second record: $out"
expect_exit 0 "$cli" export "$work/w.vnl" "$work/out.log"
[ "$out" = "2 Data Records Written to $work/out.log" ] || fail "export said: $out"
printf '"03-22-2017 14:05:33", 246.6, 126.0,12\r\n"12-31-2016 23:59:59",   1.5,   2.0,3\r\n' > "$work/expected.log"
cmp "$work/out.log" "$work/expected.log" || fail "exported text"

# export --csv writes a table that Python's csv module reads back field for field; the text
# export above stays as it was.
expect_exit 0 "$cli" export "$work/w.vnl" "$work/out.csv" --csv
[ "$out" = "2 Data Records Written to $work/out.csv" ] || fail "csv export said: $out"
python3 - "$work/out.csv" <<'EOF' || fail "csv read back: $(cat "$work/out.csv")"
import csv, datetime, sys
rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))
# A plain table: a header row, then rows of as many cells, each with the well's details.
table = rows
assert table[0] == ['Time', 'Direction (deg)', 'Velocity (um/s)', 'Alpha Count', 'Beta Count',
                    'Particle Count', 'Marker', 'Below Resolution', 'Well Name', 'Date', 'Depth',
                    'Magnetic Declination (deg)'], table[0]
assert table[1] == ['2017-03-22T14:05:33-04:00', '246.6', '126', '12', '12', '12', '', '0',
                    'AB', 'Mar 22, 2017', '123456', '-10'], table[1]
assert all(len(r) == 12 and r[8:] == table[1][8:] for r in table[1:]), table
assert int(datetime.datetime.fromisoformat(table[1][0]).timestamp()) == 1490205933
assert int(datetime.datetime.fromisoformat(table[2][0]).timestamp()) == 1483246799
assert [float(x) for x in table[2][1:3]] == [1.5, 2.0] and len(table) == 3, table
EOF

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

# One record as every writer writes it: time 1490204589, direction given as 8 little-endian
# bytes, velocity 80, counts 20.
record() { printf '\x0a\x00\x00\x80\xad\xb7\xd2\x58\x00\x00\x00\x00'"$1"'\x00\x00\x00\x00\x00\x00\x54\x40\x14\x00\x00\x00\x14\x00\x00\x00\x14\x00\x00\x00\x00'; }
ten='\x00\x00\x00\x00\x00\x00\x24\x40'
minus_ten='\x00\x00\x00\x00\x00\x00\x24\xc0'

# Bad values are refused by import, with the reason; the well stays exportable.
expect_exit 0 "$cli" new "$work/b.vnl" --name B
printf '"12-13-2026 01:20:00",-10.0,80.0,20\n"12-13-2026 01:20:00",400,80.0,20\n"12-13-2026 01:20:00",nan,80.0,20\n"12-13-2026 01:20:00",1,inf,20\n"12-13-2026 01:20:00",abc,80.0,20\n"Dec 13, 2026 10:00:00",10,80,20\n' > "$work/bad.txt"
expect_exit 0 "$cli" import "$work/b.vnl" "$work/bad.txt"
[ "$out" = "1 Data Points Imported" ] || fail "bad import said: $out"
[ "$err" = "5 lines skipped: 3 with a direction, velocity or count that is not a finite number (first on line 3), 2 with a direction outside 0 to 360 (first on line 1)" ] ||
    fail "bad import skipped: $err"
expect_exit 0 "$cli" export "$work/b.vnl" "$work/b.log"
[ "$(cat "$work/b.log")" = "$(printf '"12-13-2026 10:00:00",  10.0,  80.0,20\r')" ] ||
    fail "exported after a bad import: $(cat "$work/b.log")"

# A well locked by a direction outside 0..360 (written before the checks existed) is mended
# by upgrade: every record kept, the direction wrapped, then export works again.
expect_exit 0 "$cli" new "$work/l.vnl" --name L
{ record "$ten"; record "$minus_ten"; } >> "$work/l.vnl"
expect_exit 0 "$cli" info "$work/l.vnl" --json
echo "$out" | grep -q '"olderFormat": true' || fail "locked well not flagged"
expect_exit 2 "$cli" export "$work/l.vnl" "$work/l.log"
expect_exit 0 "$cli" upgrade "$work/l.vnl"
[ "$out" = "$work/l.vnl mended: 2 records kept, 1 directions wrapped into 0 to 360, 0 records dropped for numbers that are not finite" ] ||
    fail "upgrade said: $out"
expect_exit 0 "$cli" export "$work/l.vnl" "$work/l.log"
grep -q '^"03-22-2017 13:43:09", 350.0,  80.0,20' "$work/l.log" || fail "mended: $(cat "$work/l.log")"

# An import into a well that ends in part of a record starts on a record boundary.
head -c 17 "$data/example-header.vnl" >> "$work/l.vnl"
printf '"12-13-2026 01:20:00",5,6,7\n' > "$work/one.txt"
expect_exit 0 "$cli" import "$work/l.vnl" "$work/one.txt"
echo "$err" | grep -q "Removed 17 bytes of a record cut short" || fail "cut: $err"
[ "$(stat -c %s "$work/l.vnl")" -eq $((203 + 3 * 41)) ] || fail "size after the cut"
expect_exit 0 "$cli" info "$work/l.vnl" --json
echo "$out" | grep -q '"direction": 5, "velocity": 6, "alpha": 7' || fail "record after the cut"

# Export never replaces what is not a regular file.
mkfifo "$work/fifo"
mkdir "$work/folder"
for target in "$work/fifo" /dev/null "$work/folder"; do
    expect_exit 1 "$cli" export "$work/l.vnl" "$target"
    echo "$err" | grep -q "Cannot write the file $target" || fail "export to $target: $err"
done
[ -p "$work/fifo" ] || fail "the FIFO was replaced"
[ -c /dev/null ] || fail "/dev/null was replaced"

# Damaged input: a clear message naming the file, exit code 2.
head -c 150 "$data/example-header.vnl" > "$work/cut.vnl"
expect_exit 2 "$cli" info "$work/cut.vnl"
echo "$err" | grep -q "cut.vnl is not a Varnel file" || fail "message: $err"
echo PASS
