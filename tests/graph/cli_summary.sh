#!/bin/bash
# ostrane-cli summary on a small well: the figures, the rows that enter, and the refusals.
# Usage: cli_summary.sh OSTRANE_CLI
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/program-checks.sh"
export TZ=America/New_York

expect_exit 0 "$cli" new "$work/w.vnl" --name North --date "Mar 22, 2017" --depth "40 ft"
# A flow toward north (350 and 10 degrees); the point without particles never counts.
printf '"03-22-2017 14:05:33", 350, 2, 5\n"03-22-2017 14:05:40", 180, 90, 0\n"03-22-2017 14:06:01", 10, 4, 5\n' \
    > "$work/in.txt"
expect_exit 0 "$cli" import "$work/w.vnl" "$work/in.txt"

expect_exit 0 "$cli" summary "$work/w.vnl" --json
json=$out
check() {
    got=$(jq -r "$1" <<<"$json")
    [ "$got" = "$2" ] || fail "$1 is $got, not $2 in $json"
}
check '[.points, .firstTime, .lastTime, .unreliable] | @csv' '2,"14:05:33","14:06:01",false'
check '.direction | [.average, .median, .minimum, .maximum, .stdDev] | map(. * 100 | round) | @csv' \
    '0,0,35000,1000,1000'
check '.velocity | [.average, .median, .minimum, .maximum, .stdDev] | @csv' '3,3,2,4,1'
check '.vectorAzimuth * 100 | round' '336'
check '(.resultantLength * 1000 | round), (.rayleighP > 0 and .rayleighP <= 1)' $'985\ntrue'
check 'keys_unsorted | sort | join(",")' \
    'direction,firstTime,lastTime,points,rayleighP,resultantLength,unreliable,vectorAzimuth,vectorVelocity,velocity'

expect_exit 0 "$cli" summary "$work/w.vnl"
text=$out
grep -q '^Data Points: 2$' <<<"$text" || fail "text: $text"
grep -q '^Time: *14:05:33 - 14:06:01$' <<<"$text" || fail "text: $text"
grep -q '^ft/day: *0.85 ' <<<"$text" || fail "ft/day row: $text"

# Metric units put m/day rows in place of the ft/day rows; the rest of the text is the same.
# The profile's "Units" is the default, --units and --factor override it.
expect_exit 0 "$cli" summary "$work/w.vnl" --units metric --factor 2.5
metric=$out
grep -q '^m/day: *0.26 ' <<<"$metric" || fail "m/day row: $metric"
grep -q '^m/day aquifer, factor 2.5: *0.10 ' <<<"$metric" || fail "own factor row: $metric"
[ "$(grep -v 'ft/day' <<<"$text")" = "$(grep -v 'm/day' <<<"$metric")" ] ||
    fail "metric text differs beyond its rows: $metric"
printf '[Summary]\nUnits=metric\n' > "$work/metric.ini"
expect_exit 0 env OSTRANE_PROFILE="$work/metric.ini" "$cli" summary "$work/w.vnl"
grep -q '^m/day aquifer, factor 4: ' <<<"$out" || fail "profile units: $out"
expect_exit 0 env OSTRANE_PROFILE="$work/metric.ini" "$cli" summary "$work/w.vnl" --units US
[ "$out" = "$text" ] || fail "--units US: $out"
expect_exit 2 "$cli" summary "$work/w.vnl" --units SI
expect_exit 2 "$cli" summary "$work/w.vnl" --factor 1

# A header without records: no direction, every figure 0.
expect_exit 0 "$cli" new "$work/empty.vnl" --name Empty
expect_exit 0 "$cli" summary "$work/empty.vnl" --json
json=$out
check '[.points, .unreliable, .velocity.average, .direction.maximum] | @csv' '0,true,0,0'

# Refusals: no file, a file that is not a document, an unknown option.
expect_exit 2 "$cli" summary
head -c 100 "$work/w.vnl" > "$work/cut.vnl"
expect_exit 2 "$cli" summary "$work/cut.vnl"
grep -q "cut.vnl" <<<"$err" || fail "message does not name the file: $err"
expect_exit 2 "$cli" summary "$work/w.vnl" --csv
echo PASS
