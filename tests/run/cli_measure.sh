#!/bin/bash
# Drives ostrane-cli measure end to end on the synthetic scene: refusals of bad input, a short
# run whose printed points are the file's records, Ctrl+C, the failures that keep tracking
# off, and a compass that falls silent during a run. The runs that are interrupted wait for
# what they printed, never for a length of time, so a busy machine only makes them slower.
# Usage: cli_measure.sh OSTRANE_CLI HMR_SIM
set -u
cli=$1
sim=$2
work=$(mktemp -d)
pids=
trap 'kill $pids 2> /dev/null; rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/program-checks.sh"
cd "$work"
export OSTRANE_PROFILE="$work/profile.ini" XDG_STATE_HOME="$work/state"

# The printed points of a --json run (all lines but the last) and the file's records, one
# object per line, for comparison.
printed() { sed '$d' "$1"; }
records() {
    expect_exit 0 "$cli" info "$1" --json
    echo "$out" | sed -n 's/^  \({.*}\),\{0,1\}$/\1/p'
}

# wait_for_line FILE PATTERN WHAT [SKIP]: waits until a line of FILE after its first SKIP
# lines matches the extended PATTERN (the program is still running and printing). Gives up
# after ten minutes: a hang.
wait_for_line() {
    for _ in $(seq 6000); do
        tail -n +$((${4:-0} + 1)) "$1" | grep -Eq "$2" && return 0
        sleep 0.1
    done
    fail "$3: no line like $2 in $(cat "$1")"
}

# Bad options are refused before anything starts.
for bad in "" "--seconds 5" "--out w.vnl --azimuth 360" "--out w.vnl --azimuth 1 --compass x" \
    "--out w.vnl --frame-delay 0" "--out w.vnl --crop 0,0,321,240" "--out w.vnl --bogus" \
    "--out w.vnl --max-delay 20000" "--out w.vnl --auto-delay --max-delay 0"; do
    # shellcheck disable=SC2086 # the options are split on purpose
    expect_exit 2 "$cli" measure $bad
    [ -n "$err" ] || fail "measure $bad refused without a word"
done
[ -e w.vnl ] && fail "a refused run created the file"

# A file that is not a document is refused and left alone.
printf 'not a document' > junk.vnl
expect_exit 2 "$cli" measure --out junk.vnl --seconds 1 --azimuth 0
[ "$(cat junk.vnl)" = "not a document" ] || fail "junk file changed"

# A Maximum Delay below the Capture Delay leaves the automatic delay no room: refused, with
# both figures named, before anything starts.
expect_exit 2 "$cli" measure --out d.vnl --seconds 5 --card 1 --auto-delay --frame-delay 2000 \
    --max-delay 1500
echo "$err" | grep -q "Maximum Delay (1500 ms) is below the Capture Delay (2000 ms)" ||
    fail "max delay below the capture delay: $err"
[ ! -e d.vnl ] || fail "a well was made for a refused run"

# Tracking that cannot start: an unknown card, a compass port that does not exist.
expect_exit 1 "$cli" measure --out w.vnl --seconds 1 --card 5 --azimuth 0
echo "$err" | grep -q "Invalid Video Card Selected !" || fail "card 5 said: $err"
expect_exit 1 "$cli" measure --out w.vnl --seconds 1 --card 1 --compass "$work/no-such-port"
echo "$err" | grep -q "Compass Problem !" || fail "missing compass said: $err"

# A short run: a new file named after itself, the points printed as they are logged. Its
# options reach the run as values: the user's settings are neither changed nor added to.
rm -f w.vnl
printf '[Simulator]\nNoise=2\n' > profile.ini
settings=$(md5sum profile.ini)
expect_exit 0 "$cli" measure --out w.vnl --seconds 5 --card 1 --flow-speed 80 \
    --flow-direction 250 --azimuth 0 --width 2100 --json
cp "$work/stdout" run.txt
[ "$(md5sum profile.ini)" = "$settings" ] || fail "the run changed the settings: $(cat profile.ini)"
tail -1 run.txt | grep -q '^{"points": [1-9][0-9]*, "meanVelocity": [0-9.e+-]*, "meanDirection": [0-9.e+-]*, "notLogged": 0}$' ||
    fail "summary: $(tail -1 run.txt)"
expect_exit 0 "$cli" info w.vnl
echo "$out" | grep -q "^Well Name: w$" || fail "well name"
[ "$(printed run.txt)" = "$(records w.vnl)" ] || fail "printed points differ from the file"

# The well's declination turns the compass bearing to a true one, east positive: with 10 W
# (-10) a borescope at 100 magnetic looks at 90 true, and a flow up the picture logs 90.
expect_exit 0 "$cli" new decl.vnl --name Decl --declination -10
expect_exit 0 "$cli" measure --out decl.vnl --seconds 3 --card 1 --flow-speed 80 \
    --flow-direction 0 --azimuth 100 --json
cp "$work/stdout" decl.txt
printed decl.txt | grep -q '"direction"' || fail "declination: no point logged"
printed decl.txt | grep -v '"direction": \(8[5-9]\|9[0-5]\)[.0-9e+-]*,' &&
    fail "declination -10 at azimuth 100 logged directions away from 90: $(cat decl.txt)"

# A slow flow with the automatic capture delay: its first pairs are below resolution, and the
# points say so in the output, in the file and in the summary.
expect_exit 0 "$cli" measure --out slow.vnl --seconds 5 --card 1 --flow-speed 5 \
    --flow-direction 250 --azimuth 0 --auto-delay --max-delay 20000 --json
cp "$work/stdout" slow.txt
grep -q '"marker": "", "belowResolution": true}$' slow.txt || fail "no point below resolution"
[ "$(printed slow.txt)" = "$(records slow.vnl)" ] || fail "slow: printed points differ from the file"
expect_exit 0 "$cli" summary slow.vnl
echo "$out" | grep -Eq '^Data Points: [1-9][0-9]*  \([1-9][0-9]* points below resolution\)$' ||
    fail "slow summary: $out"
expect_exit 0 "$cli" summary slow.vnl --json
echo "$out" | grep -q '"belowResolution": [1-9]' || fail "slow summary JSON: $out"
# Without the automatic delay, points are marked only by the verdict on their pair: a quarter
# of the scene's particles are bright and read backwards, so now and then a pair is rightly
# ambiguous (the diagnostic log's "Pair below resolution" lines say so). The slow run above
# shows the delay's own marking.

# Further runs append to the same file; Ctrl+C, a closed terminal (SIGHUP) or SIGKILL right
# after a point is printed: every printed point is in the file. Ctrl+C and SIGHUP end the run
# with its summary; after SIGKILL the printed points are the file's last records.
for sig in INT HUP KILL; do
    before=$(records w.vnl | wc -l)
    "$cli" measure --out w.vnl --seconds 600 --card 2 --azimuth 0 --json > int.txt 2> int.err &
    pid=$!
    pids="$pids $pid"
    wait_for_line int.txt '"direction"' "SIG$sig run"
    kill -$sig $pid
    wait $pid 2> /dev/null
    code=$?
    if [ $sig = KILL ]; then
        [ $code -eq 137 ] || fail "SIGKILL: exit code $code"
        grep -q '"direction"' int.txt || fail "SIGKILL: no point printed"
        records w.vnl | sed "1,${before}d" | head -n "$(grep -c '"direction"' int.txt)" > kept.txt
        [ "$(cat kept.txt)" = "$(grep '"direction"' int.txt)" ] ||
            fail "SIGKILL: a printed point is not in the file"
        continue
    fi
    check_ended 0 $code int.err "SIG$sig"
    tail -1 int.txt | grep -q '^{"points": [1-9]' || fail "SIG$sig: no summary of the points"
    [ "$(records w.vnl | sed "1,${before}d")" = "$(printed int.txt)" ] ||
        fail "SIG$sig: printed points differ from the file"
done

# The compass falls silent during the run: no point is logged without a reading, and the
# summary and the diagnostic log count what was left out. Heading 90 turns the 250 degree
# flow to 340; the run waits for the compass's first heading, so its first point is turned
# too (a point at azimuth 0, about 250 degrees, would be a wrong direction in the well).
"$sim" --heading 90 > sim.out 2> sim.err &
simpid=$!
pids="$pids $simpid"
wait_for_line sim.out '^/' "simulator"
"$cli" measure --out c.vnl --seconds 600 --card 1 --flow-speed 80 --flow-direction 250 \
    --compass "$(head -1 sim.out)" --json > compass.txt 2> compass.err &
pid=$!
pids="$pids $pid"
wait_for_line compass.txt '"direction"' "no point with the compass"
head -1 compass.txt | grep -Eq '"direction": 3[34][0-9][.0-9e+-]*,' ||
    fail "the first point is not turned by the compass: $(head -1 compass.txt)"
kill -USR1 $simpid
wait_for_line compass.err 'Point not logged: no compass reading' \
    "nothing said about the silent compass"
kill -INT $pid
wait $pid
check_ended 0 $? compass.err "silent compass"
kill $simpid
wait $simpid
check_ended 0 $? sim.err "simulator"
printed compass.txt | grep -Ev '"direction": 3[34][0-9][.0-9e+-]*,' &&
    fail "a point not turned by the compass was logged"
[ "$(printed compass.txt)" = "$(records c.vnl)" ] || fail "silent compass: printed points differ"
tail -1 compass.txt | grep -Eq '^\{"points": [1-9].*"notLogged": [1-9][0-9]*\}$' ||
    fail "silent compass: summary $(tail -1 compass.txt)"
grep -Eq '^measure: [1-9][0-9]* points not logged: no compass reading$' compass.err ||
    fail "silent compass: $(cat compass.err)"
# A borescope that turns (10 degrees a second: 120 degrees in the run) with hmr-sim --scene
# driving the scene: the scene's flow turns back in the picture, so every point finds the
# true flow of 250 degrees. The turning goes from the profile when the simulator ends.
"$sim" --heading 90 --turn 10 --scene > turn.out 2> turn.err &
simpid=$!
pids="$pids $simpid"
wait_for_line turn.out '^/' "turning simulator"
grep -q '^CompassTurn=10$' "$OSTRANE_PROFILE" || fail "no turning stored: $(cat "$OSTRANE_PROFILE")"
expect_exit 0 "$cli" measure --out turn.vnl --seconds 12 --card 1 --flow-speed 80 \
    --flow-direction 250 --compass "$(head -1 turn.out)" --json
echo "$out" | sed '$d' | grep -q . || fail "turning: no points"
echo "$out" | sed '$d' | grep -Ev '"direction": 2(3[5-9]|4[0-9]|5[0-9]|6[0-5])[.0-9e+-]*,' &&
    fail "turning: a direction away from the true flow"
kill $simpid
wait $simpid
check_ended 0 $? turn.err "turning simulator"
grep -q '^CompassEpoch=$' "$OSTRANE_PROFILE" || fail "the turning stays after the simulator"
echo PASS
