#!/bin/bash
# Damaged wells, hostile recordings, imports and settings for ostrane-cli: each row a small
# fixture, the exit code, a text standard error must hold, and what must hold afterwards.
# Every run must also be free of sanitizer reports (the test configuration has UBSan).
# Usage: cli_damage.sh OSTRANE_CLI
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export OSTRANE_PROFILE="$work/profile.ini" XDG_STATE_HOME="$work/state"
fail() { echo "FAIL: $*"; exit 1; }

# expect CODE TEXT COMMAND...: runs the command (stdout to out.txt, stderr to err.txt), checks
# its exit code, that standard error holds TEXT and that no sanitizer spoke.
expect() {
    local code=$1 text=$2
    shift 2
    "$@" > out.txt 2> err.txt < /dev/null
    local rc=$?
    grep -Eq 'runtime error: |Sanitizer' err.txt && fail "$*: sanitizer report: $(cat err.txt)"
    [ $rc -eq "$code" ] || fail "$*: exit $rc, not $code: $(cat err.txt)"
    [ -z "$text" ] || grep -qF -- "$text" err.txt || fail "$*: no '$text' in: $(cat err.txt)"
}
records() { "$cli" info "$1" --json | grep -c '"velocity"'; }
# patch FILE OFFSET BYTES: writes the printf-escaped BYTES at OFFSET, in place.
patch() { printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }

# A well of five records; its header size and record size.
"$cli" new w.vnl --name W --depth "10 m" > /dev/null || fail "new"
header=$(stat -c %s w.vnl)
for i in 1 2 3 4 5; do echo "\"12-13-2026 01:2$i:00\",1$i.0,8$i.0,2$i"; done > five.txt
"$cli" import w.vnl five.txt > /dev/null || fail "import"
size=$((($(stat -c %s w.vnl) - header) / 5))
[ "$size" -eq 41 ] || fail "records of $size bytes"

# C: one byte of the third record's time marker changed (c.vnl), or of the last one's (l.vnl:
# read on without its marker, that record's bytes look like a sound record). Every reader of
# records refuses both wells with one verdict, the depth profile too (alone it has no well
# to show; beside a sound well it leaves the damaged one out); upgrade recovers the four
# intact records, the two after the damage among them, and says how many bytes it dropped.
cp w.vnl c.vnl
patch c.vnl $((header + 2 * size)) '\x0B'
cp w.vnl l.vnl
patch l.vnl $((header + 4 * size)) '\x0B'
for well in c l; do
    for command in "summary $well.vnl --json" "graph $well.vnl $well.png" \
        "export $well.vnl $well.log" "export $well.vnl $well.csv --csv" "profile $well.vnl" \
        "graph $well.vnl $well-rose.png --rose"; do
        expect 2 "$well.vnl is damaged: the record at byte" "$cli" $command
        grep -qF "re-generate it first (ostrane-cli upgrade FILE)" err.txt ||
            fail "$command: no way out in: $(cat err.txt)"
    done
    [ -e $well.png ] || [ -e $well.log ] || [ -e $well.csv ] || [ -e $well-rose.png ] &&
        fail "a refused command wrote its file"
    expect 0 "left out: $well.vnl is damaged" "$cli" profile w.vnl $well.vnl --json
    [ "$(jq length out.txt)" -eq 1 ] || fail "profile of a damaged well: $(cat out.txt)"
done
expect 0 "" "$cli" upgrade c.vnl
grep -q "mended: 4 records kept, .*, 41 bytes of damaged data dropped" out.txt ||
    fail "upgrade said: $(cat out.txt)"
[ "$("$cli" info c.vnl --json | jq -c '[.records[].count]')" = "[21,22,24,25]" ] ||
    fail "records after the upgrade: $("$cli" info c.vnl)"
expect 0 "" "$cli" summary c.vnl --json
[ "$(jq .points out.txt)" -eq 4 ] || fail "summary after the upgrade: $(cat out.txt)"

# G: zeros. At the end of the file they are no records: readers stop there, and an append
# removes them first (as a record cut short) and says so. Between records they are damage:
# summary refuses the well, upgrade recovers the records on both sides.
cp w.vnl z.vnl
head -c 4096 /dev/zero >> z.vnl
[ "$(records z.vnl)" -eq 5 ] || fail "zero tail read as records: $("$cli" info z.vnl | tail -3)"
expect 0 "" "$cli" export z.vnl z.log
[ "$(wc -l < z.log)" -eq 5 ] || fail "export of a zero tail: $(cat z.log)"
sed -n 1p five.txt > one.txt
expect 0 "Removed 4096 bytes" "$cli" import z.vnl one.txt
[ "$(records z.vnl)" -eq 6 ] || fail "records appended after a zero tail"
{ head -c $((header + 2 * size)) w.vnl; head -c $((3 * size)) /dev/zero
  tail -c $((3 * size)) w.vnl; } > m.vnl
expect 2 "re-generate it first" "$cli" summary m.vnl
expect 0 "" "$cli" upgrade m.vnl
grep -q "mended: 5 records kept, .*, 123 bytes of damaged data dropped" out.txt ||
    fail "upgrade of zeros between records: $(cat out.txt)"
# A header followed by nothing but zeros holds no records, whatever its size.
{ head -c "$header" w.vnl; head -c 1000000 /dev/zero; } > zeros.vnl
expect 0 "" "$cli" summary zeros.vnl --json
[ "$(jq .points out.txt)" -eq 0 ] || fail "summary of zeros: $(cat out.txt)"

# F: a particle count that reaches the below-resolution flag's bit is refused per line;
# the largest count the record holds reads back as itself.
"$cli" new f.vnl --name F > /dev/null || fail "new"
printf '"12-13-2026 01:20:00",10.0,80.0,1073741824\n"12-13-2026 01:21:00",10.0,80.0,1073741823\n' > big.txt
expect 0 "1 line skipped: 1 with a particle count of 1073741824 or more (line 1)" \
    "$cli" import f.vnl big.txt
[ "$("$cli" info f.vnl --json | jq -c '.records[] | [.count, .belowResolution]')" = \
    "[1073741823,null]" ] || fail "counts read back: $("$cli" info f.vnl --json)"

# H: values at the ends of their types. Record times of -2^63 and 2^63-1 are exported,
# summarised and graphed; a report font of height -2147483648 draws the summary page.
cp w.vnl t.vnl
patch t.vnl $((header + 4)) '\xff\xff\xff\xff\xff\xff\xff\x7f'
patch t.vnl $((header + size + 4)) '\x00\x00\x00\x00\x00\x00\x00\x80'
expect 0 "" "$cli" export t.vnl t.log
expect 0 "" "$cli" summary t.vnl --json
expect 0 "" "$cli" graph t.vnl t.png
printf '[RptFont]\nHeight=-2147483648\nFaceName=DejaVu Sans\n' > profile.ini
expect 0 "" "$cli" summary w.vnl --page page.png
[ -s page.png ] || fail "no summary page"
rm profile.ini

# I: import of a UTF-8 text with a byte-order mark takes its first line; a year with a sign
# is no date.
"$cli" new i.vnl --name I > /dev/null || fail "new"
printf '\xEF\xBB\xBF"12-13-2026 01:20:00",10.0,80.0,20\n"12-13--2026 01:20:00",10.0,80.0,20\n' > bom.txt
expect 0 "1 line skipped: 1 without a readable date (line 2)" "$cli" import i.vnl bom.txt
grep -q "^1 Data Points Imported$" out.txt || fail "BOM import: $(cat out.txt)"
# I: a JPEG cut to its first third is refused, as a cut bitmap is.
"$cli" track test1 test2 --image whole.bmp > /dev/null || fail "result picture"
ffmpeg -loglevel error -i whole.bmp whole.jpg || fail "JPEG"
head -c $(($(stat -c %s whole.jpg) / 3)) whole.jpg > cut.jpg
expect 2 "is cut short" "$cli" track cut.jpg test2
# Cut short with an end marker put after it, it looks whole by its bytes; the decoder knows.
{ head -c $(($(stat -c %s whole.jpg) / 2)) whole.jpg; printf '\xff\xd9'; } > cutend.jpg
expect 2 "is cut short" "$cli" track cutend.jpg test2
expect 0 "" "$cli" track whole.jpg test2
# I: a relative log name that climbs out of the state folder is not followed.
printf '[LOGGER]\nLEVEL=0\nFILENAME=../../escaped.log\n' > profile.ini
expect 0 "" "$cli" measure --out l.vnl --seconds 1 --card 1 --azimuth 0
[ -e escaped.log ] && fail "the log was written outside the state folder"
[ -s state/Ostrane/logger.log ] || fail "no log in the state folder"
rm profile.ini

# E: a settings profile that is not a regular file is refused at once (a FIFO would stall).
mkfifo fifo.ini
expect 2 "is not a regular file" env OSTRANE_PROFILE="$work/fifo.ini" timeout 20 \
    "$cli" info w.vnl
mkdir folder.ini
expect 2 "is not a regular file" env OSTRANE_PROFILE="$work/folder.ini" "$cli" info w.vnl

# B: recordings whose index, frame or video is not a regular file are refused without
# waiting, and an index line of any length is read only up to its limit. A frame that turns
# out to be a FIFO ends the replay with the records logged until then.
"$cli" grab --card 1 --frames 40 --out rec > /dev/null 2>&1 || fail "grab"
expect 0 "" "$cli" measure --replay rec --azimuth 0 --out whole.vnl
whole=$(records whole.vnl)
cp -r rec late
for frame in $(tail -n 20 late/index.txt | cut -d' ' -f2); do
    rm "late/$frame" && mkfifo "late/$frame"
done
expect 1 "is not a regular file" timeout 20 "$cli" measure --replay late --azimuth 0 --out late.vnl
[ "$(records late.vnl)" -ge 1 ] || fail "the records before the FIFO frame were lost"
cp -r rec fifoindex
rm fifoindex/index.txt && mkfifo fifoindex/index.txt
expect 2 "is not a regular file" timeout 20 "$cli" measure --replay fifoindex --azimuth 0 \
    --out x.vnl
ln -s /dev/zero zero.avi
expect 2 "neither a recording folder nor a regular file" timeout 20 \
    "$cli" measure --replay zero.avi --azimuth 0 --out x.vnl
cp -r rec long
{ echo "Ostrane recording 1"; head -c 100000 /dev/zero | tr '\0' 'x'; } > long/index.txt
expect 2 "a line is longer than 4096 characters" "$cli" measure --replay long --azimuth 0 \
    --out x.vnl
# H: a start at the end of 64 bits would overflow the replay's clock: refused.
for start in 9223372036854775807 -9223372036854775808; do
    cp -r rec "s$start"
    sed -i "s/^Start .*/Start $start/" "s$start/index.txt"
    expect 2 "the start is not a number of milliseconds" \
        "$cli" measure --replay "s$start" --azimuth 0 --out x.vnl
done
[ "$whole" -ge 1 ] || fail "the whole recording gave no records"

echo PASS
