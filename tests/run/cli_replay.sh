#!/bin/bash
# Records a few seconds of the synthetic scene with ostrane-cli grab and measures the
# recording again with measure --replay: the same flow as a live run over the recording, the same
# document every time, a video made of the recording with ffmpeg measuring the same flow, and
# clear refusals of recordings that cannot be read.
# Usage: cli_replay.sh OSTRANE_CLI
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/../support/program-checks.sh"
cd "$work"
export OSTRANE_PROFILE="$work/profile.ini" XDG_STATE_HOME="$work/state"
printf '[Simulator]\nSeed=424242\nFlowSpeed=160\nFlowDirection=250\nParticles=100\n' > profile.ini

# summary FILE KEY: a value of the closing JSON object of a measure --json run.
summary() { tail -n 1 "$1" | jq -r ".$2"; }
# within A B PERCENT: A differs from B by at most PERCENT of B.
within() { awk -v a="$1" -v b="$2" -v p="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= p / 100 * b) }'; }
# same_flow FILE REFERENCE PERCENT WHAT: the mean velocity and direction of two runs agree.
same_flow() {
    local v1 v2 d1 d2
    v1=$(summary "$1" meanVelocity) v2=$(summary "$2" meanVelocity)
    d1=$(summary "$1" meanDirection) d2=$(summary "$2" meanDirection)
    echo "$4: $v1 um/s, $d1 degrees against $v2 um/s, $d2 degrees"
    within "$v1" "$v2" "$3" || fail "$4: velocity $v1 against $v2"
    within "$d1" "$d2" "$3" || fail "$4: direction $d1 against $d2"
}

# Six seconds of the scene recorded; then measured live, the card playing the recording in
# real time, as the window does with the "Source" settings.
expect_exit 0 "$cli" grab --card 1 --frames 180 --out rec
[ "$(sed -n 1p rec/index.txt)" = "Ostrane recording 1" ] || fail "index: $(head -3 rec/index.txt)"
[ "$(ls rec/frame*.bmp | wc -l)" -eq 180 ] || fail "not 180 frame files"
grep -q "^Frames 180$" rec/index.txt || fail "index frame count"
cp profile.ini scene.ini
printf '[Source]\nKind=recording\nFolder=%s\nLoop=0\n' "$work/rec" >> profile.ini
expect_exit 0 "$cli" measure --card 1 --seconds 6 --azimuth 0 --json --out live.vnl
echo "$out" > live.json
cp scene.ini profile.ini

# Two re-analyses: the same document byte for byte, the live run's flow within 2 %.
mkdir one two
expect_exit 0 "$cli" measure --replay rec --azimuth 0 --json --out one/well.vnl
echo "$out" > one.json
echo "$err" | grep -q "frames" && fail "a progress line without a terminal: $err"
expect_exit 0 "$cli" measure --replay rec --azimuth 0 --json --out two/well.vnl
cmp one/well.vnl two/well.vnl || fail "two re-analyses differ"
[ "$(summary one.json points)" -ge 5 ] || fail "too few points: $(cat one.json)"
same_flow one.json live.json 2 "replay against the live run"
# And that is the scene's flow.
printf '{"meanVelocity": 160, "meanDirection": 250}\n' > scene.json
same_flow one.json scene.json 5 "replay against the scene"

# The records carry the times of the recording, from its wall-clock start on, and end within
# the span its frames' stamps cover (longer than six seconds when the machine was busy).
stamp() { sed 's/.*-\([0-9]*\)ms\.bmp$/\1/'; }
span=$((($(ls rec/frame*.bmp | tail -n 1 | stamp) - $(ls rec/frame*.bmp | head -n 1 | stamp)) / 1000))
start=$(($(sed -n 's/^Start //p' rec/index.txt) / 1000))
first=$(sed -n 1p one.json | jq -r .time)
last=$(sed '$d' one.json | tail -n 1 | jq -r .time)
[ "$first" -ge "$start" ] && [ "$last" -le $((start + span + 1)) ] ||
    fail "record times $first..$last, recording started at $start"

# Other settings give another analysis of the same frames.
expect_exit 0 "$cli" measure --replay rec --azimuth 90 --frame-delay 1000 --json --out other.vnl
cmp -s other.vnl one/well.vnl && fail "the settings made no difference"

# A video of the recorded frames, made with ffmpeg at their recorded times, measures the same
# flow within 5 %.
awk 'BEGIN { print "ffconcat version 1.0" }
     /^[0-9]+ frame/ { if (n++) printf "duration %.3f\n", ($1 - last) / 1000
                       printf "file rec/%s\n", $2; last = $1 }
     END { print "duration 0.033" }' rec/index.txt > frames.txt
ffmpeg -loglevel error -f concat -i frames.txt -fps_mode vfr -c:v libx264 -crf 12 \
    -pix_fmt yuv420p rec.mp4 || fail "ffmpeg could not make the video"
expect_exit 0 "$cli" measure --replay rec.mp4 --azimuth 0 --json --out video.vnl
echo "$out" > video.json
same_flow video.json one.json 5 "video against the recording"

# Recordings that cannot be read: a clear message, a refusal, no document.
printf 'not a video\n' > notes.vnl
head -c 5000 /dev/urandom > noise.bin
for bad in missing notes.vnl noise.bin; do
    expect_exit 2 "$cli" measure --replay "$bad" --out bad.vnl
    echo "$err" | grep -q "$bad" || fail "$bad refused with: $err"
done
[ -e bad.vnl ] && fail "an unreadable recording made a document"
expect_exit 2 "$cli" measure --replay rec --seconds 3 --out bad.vnl

# damaged SED-SCRIPT: a copy of the recording whose index the script has changed.
damaged() {
    rm -rf broken && cp -r rec broken && sed -i "$1" broken/index.txt
    expect_exit 2 "$cli" measure --replay broken --out bad.vnl
    echo "$err" | grep -q "index.txt is damaged" || fail "index '$1': $err"
}
damaged '1s/.*/Ostrane recording 9/'
damaged 's/^Frames .*/Frames 500/'
damaged 's/^Frames .*/Frames lots/'
damaged '/^Start/d'
damaged '14s/ .*/ ..\/..\/etc\/passwd/'
damaged '15s/^[0-9]*/1/'
[ -e bad.vnl ] && fail "a damaged index made a document"
# Without its index (a grab cut short) the frames' names tell their order and stamps.
rm broken/index.txt
velocities() {
    expect_exit 0 "$cli" info "$1" --json
    echo "$out" | jq -c '[.records[] | .velocity]'
}
expect_exit 0 "$cli" measure --replay broken --azimuth 0 --out noindex.vnl
[ "$(velocities noindex.vnl)" = "$(velocities one/well.vnl)" ] || fail "without the index"
rm broken/frame*
expect_exit 2 "$cli" measure --replay broken --out bad.vnl
echo "$err" | grep -q "index.txt cannot be read" || fail "no index, no frames: $err"

# Frame files cut short from halfway through on (frames between pairs are never read, so one
# cut file might go unnoticed): the run fails and says which; the records logged before it
# stay in the document.
rm -rf broken && cp -r rec broken
for name in $(sed -n '80,$p' broken/index.txt | cut -d' ' -f2); do
    truncate -s 1000 "broken/$name"
done
expect_exit 1 "$cli" measure --replay broken --azimuth 0 --out cut.vnl
echo "$err" | grep -q "is not a complete bitmap file" || fail "cut frame: $err"
expect_exit 0 "$cli" info cut.vnl --json
[ "$(echo "$out" | jq '.records | length')" -ge 1 ] || fail "records lost: $out"

# SIGTERM in the middle of a long replay (the 180 frames 8000 times over, days of replay):
# the run stops at once, prints its summary, and the file holds whole records, exactly the
# points printed. The time from the signal to the end is printed; only a hang fails.
mkdir long
cp rec/frame*.bmp long/
names=($(sed -n '/^Frames/,$p' rec/index.txt | tail -n +2 | cut -d' ' -f2))
stamp0=$(sed -n '/^Frames/{n;p;q}' rec/index.txt | cut -d' ' -f1)
{ sed -n '1,/^Frames/p' rec/index.txt | sed '$d'; echo "Frames 1440000"
  awk -v s="$stamp0" -v list="${names[*]}" 'BEGIN { n = split(list, f, " ");
      for (i = 0; i < 1440000; ++i) print s + i * 33, f[i % n + 1] }'; } > long/index.txt
"$cli" measure --replay long --azimuth 0 --json --out long.vnl > long.json 2> long.err &
pid=$!
trap 'kill $pid 2> /dev/null; rm -rf "$work"' EXIT
for _ in $(seq 6000); do
    grep -q '"direction"' long.json && break
    sleep 0.1
done
grep -q '"direction"' long.json || fail "the long replay printed no point: $(cat long.err)"
sent=$(date +%s%N)
kill -TERM $pid
for _ in $(seq 600); do
    kill -0 $pid 2> /dev/null || break
    sleep 0.05
done
kill -0 $pid 2> /dev/null && fail "the replay did not end within 30 s of SIGTERM"
wait $pid
code=$?
echo "replay ended $((($(date +%s%N) - sent) / 1000000)) ms after SIGTERM"
check_ended 0 $code long.err "SIGTERM during a replay"
grep -q "measure: stopping" long.err || fail "SIGTERM: $(cat long.err)"
tail -1 long.json | grep -q '^{"points": [1-9]' || fail "SIGTERM: no summary: $(tail -1 long.json)"
expect_exit 0 "$cli" info long.vnl --json
[ "$(echo "$out" | jq -c '.records[]')" = "$(sed '$d' long.json | jq -c .)" ] ||
    fail "SIGTERM: the file's records are not the points printed"
# Whole records: the file is its header (that of a new well of the same name and date) and
# 41 bytes per record, nothing cut short.
count=$(echo "$out" | jq '.records | length')
expect_exit 0 "$cli" new twin.vnl --name "$(echo "$out" | jq -r .wellName)" \
    --date "$(echo "$out" | jq -r .date)"
[ "$(stat -c %s long.vnl)" -eq $(($(stat -c %s twin.vnl) + 41 * count)) ] ||
    fail "SIGTERM: $(stat -c %s long.vnl) bytes are not a header and $count whole records"
echo "PASS"
