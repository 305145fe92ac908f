#!/bin/bash
# Drives ostrane-cli measure end to end on the synthetic scene: refusals of bad input, a short
# run whose printed points are the file's records, Ctrl+C, the failures that keep tracking
# off, and a compass that falls silent during a run.
# Usage: cli_measure.sh OSTRANE_CLI HMR_SIM
set -u
cli=$1
sim=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export OSTRANE_PROFILE="$work/profile.ini" XDG_STATE_HOME="$work/state"
fail() { echo "FAIL: $*"; exit 1; }

# The printed points of a --json run (all lines but the last) and the file's records, one
# object per line, for comparison.
printed() { sed '$d' "$1"; }
records() { "$cli" info "$1" --json | sed -n 's/^  \({.*}\),\{0,1\}$/\1/p'; }

# Bad options are refused before anything starts.
for bad in "" "--seconds 5" "--out w.vnl --azimuth 360" "--out w.vnl --azimuth 1 --compass x" \
    "--out w.vnl --frame-delay 0" "--out w.vnl --crop 0,0,321,240" "--out w.vnl --bogus"; do
    "$cli" measure $bad > /dev/null 2>&1
    [ $? -eq 2 ] || fail "measure $bad was not refused"
done
[ -e w.vnl ] && fail "a refused run created the file"

# A file that is not a document is refused and left alone.
printf 'not a document' > junk.vnl
"$cli" measure --out junk.vnl --seconds 1 --azimuth 0 > /dev/null 2>&1
[ $? -eq 2 ] || fail "junk file taken"
[ "$(cat junk.vnl)" = "not a document" ] || fail "junk file changed"

# Tracking that cannot start: an unknown card, a compass port that does not exist.
err=$("$cli" measure --out w.vnl --seconds 1 --card 5 --azimuth 0 2>&1 > /dev/null)
[ $? -eq 1 ] || fail "card 5 ran"
echo "$err" | grep -q "Invalid Video Card Selected !" || fail "card 5 said: $err"
err=$("$cli" measure --out w.vnl --seconds 1 --card 1 --compass "$work/no-such-port" 2>&1 > /dev/null)
[ $? -eq 1 ] || fail "missing compass port ran"
echo "$err" | grep -q "Compass Problem !" || fail "missing compass said: $err"

# A short run: a new file named after itself, the points printed as they are logged.
rm -f w.vnl
"$cli" measure --out w.vnl --seconds 5 --card 1 --flow-speed 80 --flow-direction 250 \
    --azimuth 0 --json > run.txt 2> run.err || fail "short run: $(cat run.err)"
tail -1 run.txt | grep -q '^{"points": [1-9][0-9]*, "meanVelocity": [0-9.e+-]*, "meanDirection": [0-9.e+-]*}$' ||
    fail "summary: $(tail -1 run.txt)"
"$cli" info w.vnl | grep -q "^Well Name: w$" || fail "well name"
[ "$(printed run.txt)" = "$(records w.vnl)" ] || fail "printed points differ from the file"

# A second run appends to the same file; Ctrl+C ends it with everything logged in the file.
before=$(records w.vnl | wc -l)
"$cli" measure --out w.vnl --seconds 120 --card 2 --azimuth 0 --json > int.txt 2> int.err &
pid=$!
sleep 6
kill -INT $pid
wait $pid
[ $? -eq 0 ] || fail "Ctrl+C: exit code, $(cat int.err)"
tail -1 int.txt | grep -q '^{"points": ' || fail "Ctrl+C: no summary"
[ "$(records w.vnl | sed "1,${before}d")" = "$(printed int.txt)" ] ||
    fail "Ctrl+C: printed points differ from the file"

# The compass falls silent during the run: the borescope's azimuth becomes 0 and the run goes
# on. Heading 90 turns the 250 degree flow to 340 while the compass talks.
"$sim" --heading 90 --silent-after 8 --exit-after 60 > sim.out 2> sim.err &
simpid=$!
for _ in $(seq 50); do [ -s sim.out ] && break; sleep 0.1; done
"$cli" measure --out c.vnl --seconds 14 --card 1 --flow-speed 80 --flow-direction 250 \
    --compass "$(head -1 sim.out)" --json > compass.txt 2> compass.err
code=$?
kill $simpid 2> /dev/null
[ $code -eq 0 ] || fail "silent compass: exit $code, $(cat compass.err)"
printed compass.txt > points.txt
grep -Eq '"direction": 3[34][0-9][.0-9e+-]*,' points.txt || fail "no point turned by the compass"
tail -1 points.txt | grep -Eq '"direction": 2[45][0-9][.0-9e+-]*,' ||
    fail "last point not at azimuth 0: $(tail -1 points.txt)"

echo PASS
