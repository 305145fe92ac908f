#!/bin/bash
# Reproductions of faults and hostile input for ostrane-cli. Each row: the fault, the exit
# code, a text standard error must hold, and what must hold afterwards.
# Usage: cli_faults.sh OSTRANE_CLI HMR_SIM
set -u
cli=$1
sim=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export OSTRANE_PROFILE="$work/profile.ini" XDG_STATE_HOME="$work/state" TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
fail() { echo "FAIL: $*"; exit 1; }

# expect CODE TEXT COMMAND...: runs the command (stdout to out.txt, stderr to err.txt) and
# checks its exit code and that standard error holds TEXT.
expect() {
    local code=$1 text=$2
    shift 2
    "$@" > out.txt 2> err.txt
    local rc=$?
    [ $rc -eq "$code" ] || fail "$*: exit $rc, not $code: $(cat err.txt)"
    grep -qF -- "$text" err.txt || fail "$*: no '$text' in: $(cat err.txt)"
    ! grep -q "Unknown error" err.txt || fail "$*: said Unknown error"
}
# limited KB COMMAND...: the command under a file-size limit of KB kilobytes.
limited() {
    local kb=$1
    shift
    (ulimit -f "$kb" && exec "$@")
}
nothing_left() { [ -z "$(ls -A "$1")" ] || fail "left behind in $1: $(ls -A "$1")"; }

# A well of 400 records to work on.
"$cli" new w.vnl --name W > /dev/null || fail "new"
for i in $(seq 400); do echo "\"12-13-2026 01:20:00\",10.0,80.0,20"; done > many.txt
"$cli" import w.vnl many.txt > /dev/null || fail "import"
cp w.vnl w.before

# Output that cannot be written: a full disk, a file-size limit.
expect 1 "cannot write the output: No space left on device" \
    bash -c "exec '$cli' info w.vnl --json > /dev/full"
expect 1 "cannot write the output: No space left on device" \
    bash -c "exec '$cli' track test1 test2 > /dev/full"
mkdir pics
expect 1 "File too large" limited 1 "$cli" track test1 test2 --image pics/r.png
nothing_left pics
expect 1 "File too large" limited 4 "$cli" export w.vnl out.log
[ ! -e out.log ] || fail "export left a partial log"
cmp -s w.vnl w.before || fail "export changed the well"

# A run whose last records cannot be written (the file-size limit is reached during the run)
# fails at its end and says how many data points are not in the file; the records written
# before stay readable. The well is filled to less than one record below the limit of 1 KB.
"$cli" new f.vnl --name F > /dev/null || fail "new"
echo "\"12-13-2026 01:20:00\",10.0,80.0,20" > one.txt
header=$(stat -c %s f.vnl)
"$cli" import f.vnl one.txt > /dev/null || fail "import one"
record=$(($(stat -c %s f.vnl) - header))
head -n $(((1024 - header) / record - 1)) many.txt > fill.txt
"$cli" import f.vnl fill.txt > /dev/null || fail "import fill"
kept=$("$cli" info f.vnl --json | grep -c '"velocity"')
expect 1 "data points could not be written to f.vnl" \
    limited 1 "$cli" measure --out f.vnl --seconds 3 --card 1 --azimuth 0
grep -q "File too large" err.txt || fail "the failed write was not reported: $(cat err.txt)"
[ "$("$cli" info f.vnl --json | grep -c '"velocity"')" -eq "$kept" ] ||
    fail "the well changed: $("$cli" info f.vnl)"

# Values outside what the Tracking Configuration dialog takes, and a run the timer cannot
# hold, are refused before anything starts.
for bad in "--frame-delay 0" "--frame-delay 100000" "--width -2100" "--width 0" "--height 10000" \
    "--threshold -1" "--min-size 0" "--seconds 2147484" "--seconds 0"; do
    expect 2 "expected, not" "$cli" measure --out n.vnl --azimuth 0 $bad
done
[ ! -e n.vnl ] || fail "a refused run created its well"

# The same values in the profile are replaced by their defaults, with a warning: a negative
# width would mirror the direction (180 degrees for the test pictures).
printf '[Borescope]\nWidth=-2100\n[Metrics]\nFrameDelay=0\n' > profile.ini
expect 0 "WARN: Tracking setting in the profile: Width -2100 lies outside 0 to 9999; 2100 is used" \
    "$cli" track test1 test2 --json
grep -q '"direction": 180,' out.txt || fail "direction with a negative width: $(cat out.txt)"
rm profile.ini

# Names the reader would refuse are never written.
expect 2 "without control characters" "$cli" new c.vnl --name "$(printf 'a\001b')"
[ ! -e c.vnl ] || fail "new wrote a well with a control character in its name"
expect 0 "" "$cli" measure --out "$(printf 'we\nll.vnl')" --seconds 1 --card 1 --azimuth 0
"$cli" info "$(printf 'we\nll.vnl')" | grep -q '^Well Name: we?ll$' || fail "name from a file name"

# Pictures: the size is taken from the header before anything is decoded; a cut bitmap is
# refused. The bitmap below declares 30000 by 30000 pixels and holds none.
printf 'BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x30\x75\x00\x00\x30\x75\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00' > huge.bmp
expect 2 "is 30000 by 30000 pixels" "$cli" track huge.bmp test2
"$cli" track test1 test2 --image whole.bmp > /dev/null || fail "result picture"
head -c 100000 whole.bmp > cut.bmp
expect 2 "is cut short" "$cli" track cut.bmp test2
mkfifo fifo.bmp
expect 2 "Cannot read the picture" timeout 20 "$cli" track fifo.bmp test2

# The diagnostic log lives in the state folder and never follows a link: a run whose log
# name is a link to another file leaves that file alone and logs to standard error.
printf '[LOGGER]\nLEVEL=0\n' > profile.ini
expect 0 "" "$cli" measure --out l.vnl --seconds 1 --card 1 --azimuth 0
grep -q "Preparing Video" state/Ostrane/logger.log || fail "no log in the state folder"
echo precious > precious.txt
ln -sf "$work/precious.txt" state/Ostrane/logger.log
expect 0 "it is a symbolic link" "$cli" measure --out l.vnl --seconds 1 --card 1 --azimuth 0
[ "$(cat precious.txt)" = precious ] || fail "the log's link target was written"
rm profile.ini

# Every subcommand answers --help.
for command in new info export import upgrade track measure grab compass version; do
    "$cli" $command --help > out.txt 2> err.txt || fail "$command --help: exit $?"
    grep -q "^usage: ostrane-cli $command" out.txt || fail "$command --help: $(cat out.txt)"
done

# measure on a well it cannot write fails before measuring (root writes any file).
if [ "$(id -u)" -ne 0 ]; then
    cp w.before ro.vnl && chmod a-w ro.vnl
    expect 2 "Cannot write the file" "$cli" measure --out ro.vnl --seconds 60 --card 1 --azimuth 0
fi

# Starts the compass simulator with the given options; its port is then in $port.
start_sim() {
    "$sim" "$@" --exit-after 60 > sim.out 2> sim.err &
    simpid=$!
    for _ in $(seq 50); do [ -s sim.out ] && break; sleep 0.1; done
    port=$(head -1 sim.out)
}
# Runs a command in the background until FILE holds a line matching PATTERN, then sends it
# SIGNAL and stops the simulator; the command's exit code is then in $rc.
signal_when() {
    local signal=$1 pattern=$2 file=$3
    shift 3
    "$@" > out.txt 2> err.txt &
    local pid=$!
    for _ in $(seq 100); do grep -q "$pattern" "$file" && break; sleep 0.1; done
    kill "-$signal" $pid
    wait $pid
    rc=$?
    kill $simpid 2> /dev/null
}

# A stop while waiting for the compass (a port that never answers) ends the run cleanly: no
# question for a window, nothing temporary left, exit code 0.
start_sim --silent
signal_when TERM "Waiting for the compass" err.txt \
    "$cli" measure --out s.vnl --seconds 60 --card 1 --compass "$port"
[ $rc -eq 0 ] || fail "SIGTERM while waiting: exit $rc, $(cat err.txt)"
grep -q "measure: stopping" err.txt || fail "SIGTERM while waiting: $(cat err.txt)"
! grep -q "Re-Configure" err.txt || fail "a question on the command line: $(cat err.txt)"
nothing_left "$TMPDIR"

# compass: SIGINT between two lines ends the watch with exit code 0, the lines so far printed.
start_sim
signal_when INT "^t=" out.txt "$cli" compass "$port" --seconds 60
[ $rc -eq 0 ] || fail "compass after SIGINT: exit $rc, $(cat err.txt)"
grep -q "^t=" out.txt || fail "compass printed nothing before SIGINT: $(cat err.txt)"

# A closed standard output ends the run like Ctrl+C: every printed point is in the file.
"$cli" measure --out p.vnl --seconds 60 --card 1 --azimuth 0 --json 2> err.txt | head -1 > first.txt
rc=${PIPESTATUS[0]}
[ $rc -eq 1 ] || fail "closed output: exit $rc, $(cat err.txt)"
grep -q "cannot write the output: Broken pipe" err.txt || fail "closed output: $(cat err.txt)"
"$cli" info p.vnl --json | grep -qF "$(cat first.txt)" || fail "printed point not in the file"
nothing_left "$TMPDIR"

echo PASS
